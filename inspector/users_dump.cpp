// twdump users: where a name hashes in the RBBS users file and what each
// probe of the importer's lookup finds.
#include "common/base/bytes.h"
#include "common/format/users_record.h"
#include "inspector/inspect.h"
#include "inspector/render.h"

namespace tw::inspector {

namespace {

using rbbs::kUserRecordSize;
using rbbs::SlotVerdict;
using rbbs::UserHash;

// Looks one name up in the image of a users file and reports the course of that lookup as plain
// text or JSON. inspect() checks the image, runs the lookup through callbacks that read from the
// image, and gathers the results in a Report. The two report writers work from that Report alone
// and never touch the image. A name that is not found is an ordinary report, whereas an image that
// is too short or has a fault ends in an InspectError.
struct Probe {
    int record = 0;
    std::string name;  // the record's name field, trailing blanks dropped
    SlotVerdict verdict = SlotVerdict::Other;
};

// A found of 0 means that no record matched, and flags then keeps its 0 without having been read.
// The probes stand in the order in which the lookup made them.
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
    report.recordCount = rbbs::userRecordCount(static_cast<std::int64_t>(image.size()));
    // What the importer refuses as no users file; a partial record at the
    // end is shown instead, marked.
    const rbbs::UsersFileCheck check = rbbs::checkUserRecords(
        report.recordCount, [&](int first, int count) -> std::optional<Bytes> {
            // Hands over a run of records starting at first as one block. The image is in memory,
            // so this reader never returns an empty optional.
            return Bytes(
                asChars(image.subspan(static_cast<std::size_t>(rbbs::userRecordOffset(first)),
                                      static_cast<std::size_t>(count) * kUserRecordSize)));
        });
    if (check.fault) throw InspectError("not an RBBS users file: " + *check.fault);
    // The lookup and both reports use the upper-cased name, so "john doe" is searched and shown as
    // "JOHN DOE".
    report.name = upperAscii(name);
    // Every probe lies within the N whole records of the image.
    const auto record = [&](int r) {
        return image.subspan(static_cast<std::size_t>(rbbs::userRecordOffset(r)), kUserRecordSize);
    };
    // The lookup sees the name field at its full width, padding included. The names kept for the
    // report are read again below, without their trailing blanks.
    const rbbs::UserLookup lookup = rbbs::lookUpUser(report.name, report.recordCount, [&](int r) {
        return Bytes(asChars(record(r).subspan(rbbs::kUserName, rbbs::kUserNameWidth)));
    });
    report.hash = lookup.hash;
    for (const rbbs::UserProbe& p : lookup.probes) {
        report.probes.push_back(
            {p.record, paddedText(record(p.record), rbbs::kUserName, rbbs::kUserNameWidth),
             p.verdict});
    }
    report.found = lookup.found;
    // Guarded because 0 stands for no record and must not be turned into an offset.
    if (report.found != 0) report.flags = record(report.found)[rbbs::kUserFlags];
    return report;
}

// Only the JSON report uses these words; plainReport has its own wording for the verdicts.
const char* verdictName(SlotVerdict verdict) {
    switch (verdict) {
        case SlotVerdict::Other:
            return "other";
        case SlotVerdict::EmptySlot:
            return "empty";
        case SlotVerdict::Match:
            return "match";
    }
    return "";
}

// The high half of a byte needs no mask after the shift: 0x5A gives 5 and then A.
std::string hexByte(std::uint8_t value) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    return std::string("0x") + kDigits[value >> 4] + kDigits[value & 0x0F];
}

bool mailWaiting(const Report& report) { return rbbs::hasMailWaiting(report.flags); }

// True when the last probe met an empty slot or a match. It is false when there were no probes or
// the last one held another name; only then do the reports show stoppedAt.
bool endedEarly(const Report& report) {
    return !report.probes.empty() && report.probes.back().verdict != SlotVerdict::Other;
}

std::string plainReport(const Report& report) {
    // With records of 128 bytes, a file of 300 bytes leaves a rest of 44 after two whole records.
    const std::size_t rest = report.fileBytes % kUserRecordSize;
    std::string out = "RBBS users file: " + std::to_string(report.fileBytes) + " bytes, " +
                      std::to_string(report.recordCount) + " records (N)";
    if (rest != 0) {
        out += " and a partial record of " + std::to_string(rest) +
               " bytes (not a whole number of records: twimport refuses the file)";
    }
    out += "\n";
    out +=
        "name " + quoted(report.name) + ", " + std::to_string(report.name.size()) + " characters\n";
    const UserHash& h = report.hash;
    // Returns before the hash line and the probes. The JSON report keeps its step, hash and
    // firstRecord members in this case, next to a lookedUp of false.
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
        if (p.verdict == SlotVerdict::EmptySlot)
            out += "empty slot";
        else
            out += quoted(p.name) + (p.verdict == SlotVerdict::Match ? " (match)" : "");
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

// The set of members is the same for each report: what does not apply becomes null, so a missing
// user has null for found, flags and mailWaiting. The flags are a decimal number here, not hex as
// in the plain report.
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

std::string dumpUserLookup(std::span<const std::uint8_t> image, std::string_view name, bool json) {
    const Report report = inspect(image, name);
    return json ? jsonReport(report) : plainReport(report);
}

}  // namespace tw::inspector
