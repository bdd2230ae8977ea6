// twdump users: where a name hashes in the RBBS users file and what each
// probe of the importer's lookup finds.
#include <algorithm>

#include "common/bytes.h"
#include "common/record_format.h"
#include "importer/users_file.h"
#include "inspector/inspect.h"
#include "inspector/render.h"

namespace tw::inspector {

namespace {

using importer::kUserName;
using importer::kUserNameWidth;
using importer::kUserRecordSize;

// Character codes of the hash are signed bytes.
int code(std::string_view name, std::size_t i) { return static_cast<std::int8_t>(name[i]); }

enum class Verdict { Other, EmptySlot, Match };

struct Probe {
    int record = 0;
    std::string name;  // the record's name field, trailing blanks dropped
    Verdict verdict = Verdict::Other;
};

struct Report {
    std::size_t fileBytes = 0;
    int recordCount = 0;
    std::string name;  // upper-cased
    UserHash hash;
    std::vector<Probe> probes;
    int found = 0;
    std::uint8_t flags = 0;
};

Report inspect(std::span<const std::uint8_t> image, std::string_view name) {
    if (image.size() < kUserRecordSize) {
        throw InspectError("not an RBBS users file: " + std::to_string(image.size()) +
                           " bytes hold no record of 128 bytes");
    }
    Report report;
    report.fileBytes = image.size();
    // Record numbers are 16-bit signed: records beyond 32767 cannot be reached.
    report.recordCount = static_cast<int>(
        std::min<std::size_t>(image.size() / kUserRecordSize, rbbs::kMaxRecordNumber));
    report.name = upperAscii(name);
    report.hash = userHash(report.name, report.recordCount);

    std::string key = report.name;
    key.resize(kUserNameWidth, ' ');
    for (int r : report.hash.probes) {
        const auto record =
            image.subspan(static_cast<std::size_t>(r - 1) * kUserRecordSize, kUserRecordSize);
        const std::string_view field = asChars(record.subspan(kUserName, kUserNameWidth));
        Probe probe{r, paddedText(record, kUserName, kUserNameWidth), Verdict::Other};
        if (field == std::string(kUserNameWidth, ' '))
            probe.verdict = Verdict::EmptySlot;
        else if (field == key)
            probe.verdict = Verdict::Match;
        report.probes.push_back(probe);
        if (probe.verdict == Verdict::Match) {
            report.found = r;
            report.flags = record[importer::kUserFlags];
        }
        if (probe.verdict != Verdict::Other) break;
    }
    return report;
}

const char* verdictName(Verdict verdict) {
    switch (verdict) {
        case Verdict::Other:
            return "other";
        case Verdict::EmptySlot:
            return "empty";
        case Verdict::Match:
            return "match";
    }
    return "";
}

std::string hexByte(std::uint8_t value) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    return std::string("0x") + kDigits[value >> 4] + kDigits[value & 0x0F];
}

bool mailWaiting(const Report& report) { return (report.flags & importer::kMailWaiting) != 0; }

bool endedEarly(const Report& report) {
    return !report.probes.empty() && report.probes.back().verdict != Verdict::Other;
}

std::string plainReport(const Report& report) {
    const std::size_t rest = report.fileBytes % kUserRecordSize;
    std::string out = "RBBS users file: " + std::to_string(report.fileBytes) + " bytes, " +
                      std::to_string(report.recordCount) + " records (N)";
    if (rest != 0) out += " and a partial record of " + std::to_string(rest) + " bytes";
    out += "\n";
    out +=
        "name " + quoted(report.name) + ", " + std::to_string(report.name.size()) + " characters\n";
    const UserHash& h = report.hash;
    if (!h.lookedUp) {
        out += "not looked up (an empty name, more than 31 characters, or no record): not found\n";
        return out;
    }
    out += "step " + std::to_string(h.step) + ", hash " + std::to_string(h.hash) +
           ", first record " + std::to_string(h.firstRecord) + "\n";
    out += "probes:\n";
    for (std::size_t i = 0; i < report.probes.size(); ++i) {
        const Probe& p = report.probes[i];
        out += "  " + std::to_string(i + 1) + ". record " + std::to_string(p.record) + ": ";
        if (p.verdict == Verdict::EmptySlot)
            out += "empty slot";
        else
            out += quoted(p.name) + (p.verdict == Verdict::Match ? " (match)" : "");
        out += "\n";
    }
    if (!endedEarly(report) && h.stoppedAt) {
        out += "  record " + std::to_string(*h.stoppedAt) + ": not a record number\n";
    }
    if (report.found != 0) {
        out += "found at record " + std::to_string(report.found) + ", flags byte " +
               hexByte(report.flags) + ", mail waiting " + (mailWaiting(report) ? "set" : "clear") +
               "\n";
    } else {
        out += "not found\n";
    }
    return out;
}

std::string jsonReport(const Report& report) {
    const UserHash& h = report.hash;
    std::vector<std::string> probes;
    for (const Probe& p : report.probes) {
        probes.push_back(jsonObject({{"record", std::to_string(p.record)},
                                     {"name", jsonString(p.name)},
                                     {"verdict", jsonString(verdictName(p.verdict))}}));
    }
    const bool found = report.found != 0;
    return jsonObject({
        {"fileBytes", std::to_string(report.fileBytes)},
        {"records", std::to_string(report.recordCount)},
        {"name", jsonString(report.name)},
        {"lookedUp", jsonBool(h.lookedUp)},
        {"step", std::to_string(h.step)},
        {"hash", std::to_string(h.hash)},
        {"firstRecord", std::to_string(h.firstRecord)},
        {"probes", jsonArray(probes)},
        {"stoppedAt", !endedEarly(report) && h.stoppedAt ? std::to_string(*h.stoppedAt) : "null"},
        {"found", found ? std::to_string(report.found) : "null"},
        {"flags", found ? std::to_string(report.flags) : "null"},
        {"mailWaiting", found ? jsonBool(mailWaiting(report)) : "null"},
    });
}

}  // namespace

UserHash userHash(std::string_view upperName, int recordCount) {
    UserHash h;
    const std::size_t len = upperName.size();
    if (len == 0 || len > kUserNameWidth || recordCount < 1) return h;
    h.lookedUp = true;
    const int n = recordCount;
    h.step = wrap16(wrap16((len > 1 ? code(upperName, 1) : 0) * 10 + 7) % n);
    const std::size_t middle = (len + 1) / 2 - 1;  // the ceil(len / 2)-th character
    h.hash =
        wrap16(100 * code(upperName, 0) + 10 * code(upperName, middle) + code(upperName, len - 1));
    h.firstRecord = h.hash % n + 1;  // a negative hash gives a record below 1
    int r = h.firstRecord;
    for (int i = 0; i < importer::kMaxProbes; ++i) {
        if (r < 1) {
            h.stoppedAt = r;
            break;
        }
        h.probes.push_back(r);
        r += h.step;  // 32 bits: near the top of the 16-bit range the sum must not wrap
        if (r > n) r -= n;
    }
    return h;
}

std::string dumpUserLookup(std::span<const std::uint8_t> image, std::string_view name, bool json) {
    const Report report = inspect(image, name);
    return json ? jsonReport(report) : plainReport(report);
}

}  // namespace tw::inspector
