/*
 * Turns the message files of one directory into a list of flagged entries, then answers questions
 * about that list and trims the files it names. scanDirectory collects and orders the numbers, and
 * flagFromHeader reads each file's header to set the flags, using the origin and destination tests
 * further down. The counting, holding, stale-mail and trimming functions work from those flags
 * alone and don't open the files again, so they need a finished scan and the count it returned. An
 * importFlag of 0 keeps an entry out of both the flagged count and the trim.
 */
#include "importer/directory_scan.h"

#include <algorithm>

#include "common/base/bytes.h"
#include "common/base/fatal.h"
#include "common/host/host_file.h"
#include "common/run/configuration.h"
#include "common/run/console.h"
#include "importer/netmail_addresses.h"

namespace tw::importer {

namespace {

// Does not return, so callers use the length or the bytes read right after the check without a
// branch of their own.
[[noreturn]] void failRead(const std::string& name, std::string_view reason) {
    fail(fido::unreadableMessageText(name, reason));
}

// The text of a netmail message, for its addressing control lines: up to
// its first NUL, and no further than any text that the import takes (a
// longer one is too large to import in any case).
constexpr std::int64_t kScannedTextLimit = std::int64_t{1} << 20;

std::string scannedText(host::File& file, const std::string& name) {
    const std::int64_t length = host::fileLength(file);
    if (length < 0) failRead(name, {});
    // A file that has become shorter than its header since the header was read gives length 0
    // here, not a negative size for the string.
    const std::int64_t textLength = std::max<std::int64_t>(length - fido::kHeaderSize, 0);
    // A file of 690 bytes gives a buffer of 500 behind its 190-byte header; a text of 2 MiB is
    // read only up to 1048576 bytes.
    std::string text(
        static_cast<std::size_t>(std::min<std::int64_t>(textLength, kScannedTextLimit)), '\0');
    const host::ReadResult got = host::readAt(file, fido::kHeaderSize, text.data(), text.size());
    if (got.failed) failRead(name, got.reason);
    // A read may give fewer bytes than asked for; this drops the unread filler at the end.
    text.resize(got.count);
    const std::size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    return text;
}

// The flags of a listed message from its header. A file too short to hold
// a header is not read past its end; without option F it stays flagged, so
// that the import names it. Under option F a file that is no stored message
// is named here, since with flag 0 the import never looks at it (and the
// trim never deletes it).
void flagFromHeader(const std::string& prefix, NewMessageEntry& entry, const ScanOptions& options) {
    const std::string name = fido::storedMessageName(prefix, entry.number);
    host::File file;
    if (host::Outcome opened = host::openFile(file, name, host::OpenMode::ReadBinary); !opened)
        fail(console::withReason(
            console::format("\nError: Can't Open Fido Message File %s\n", name.c_str()),
            opened.reason));
    fido::StoredMessageHeader header;
    const host::ReadResult got = host::readAt(file, 0, header.bytes.data(), header.bytes.size());
    if (got.failed) failRead(name, got.reason);
    if (got.count < header.bytes.size()) {
        if (options.keepMessages) entry.importFlag = 0;
        return;
    }
    if (options.keepMessages) {
        if (const auto fault = fido::storedMessageFault(header)) {
            console::print(notAStoredMessageWarning(name, *fault));
            entry.importFlag = 0;
            return;
        }
    }
    // Unsent own mail is tested first, so the other-node test sees only what is left. The text is
    // read from disk only for netmail from another node, since && stops before scannedText in
    // every other case.
    if (isOwnUnsent(header, options.own, options.netmail)) {
        entry.importFlag = 0;
        entry.waitsForTosser = true;
        // The time may be absent; staleOwnMail then passes the entry over, while waitsForTosser
        // still holds later mail back.
        entry.fileTime = host::modificationTime(file);
    } else if (options.netmail && !isFromThisNode(header, options.own) &&
               !isForThisNode(header, scannedText(file, name), options.own)) {
        entry.importFlag = 0;
        entry.forOtherNode = true;
    }
    // Not an else branch: an own file attach that is still unsent gets waitsForTosser above and
    // ownFileAttach here. firstHeldNumber looks at both, so such an entry doesn't stop the import.
    if (options.keepMessages && isOwnFileAttach(header, options.own)) {
        entry.importFlag = 0;
        entry.ownFileAttach = true;
    }
}

}  // namespace

std::string notAStoredMessageWarning(const std::string& name, const std::string& fault) {
    return console::format(
        "\nWarning: Fido Message File %s Is Not a Stored Message (%s)... Skipped\n", name.c_str(),
        fault.c_str());
}

void removeStoredMessage(const std::string& name) {
    if (const host::RemoveResult removed = host::removeFile(name);
        removed.status == host::RemoveStatus::NotRemovable)
        console::print(console::withReason(
            console::format("\nWarning: Can't Delete Fido Message File %s\n", name.c_str()),
            removed.reason));
}

// Builds the name back from the number and compares: "012.MSG" gives 12, which gives "12.MSG", no
// match. Only the file's name is raised to upper case, so the test relies on storedMessageName
// writing its ending in capitals.
bool isOwnName(std::string_view fileName, int number) {
    return upperAscii(fileName) == fido::storedMessageName("", number);
}

namespace {

// A zone field of 0 is a header that keeps no zone, as FTS-0001 allows.
bool zoneIsOwn(std::int16_t zone, const fido::Address& own) {
    return zone == 0 || zone == own.zone;
}

}  // namespace

// Net, node and point must be equal; only the zone has a value that matches regardless. With an
// own zone of 2, a header zone of 0 or 2 passes and 1 fails.
bool isFromThisNode(const fido::StoredMessageHeader& header, const fido::Address& own) {
    return fido::headerWord(header, fido::kOrigNet) == own.net &&
           fido::headerWord(header, fido::kOrigNode) == own.node &&
           zoneIsOwn(fido::headerWord(header, fido::kOrigZone), own) &&
           fido::headerWord(header, fido::kOrigPoint) == own.point;
}

bool isOwnFileAttach(const fido::StoredMessageHeader& header, const fido::Address& own) {
    constexpr std::uint16_t kOwnAttach = fido::kKillSent | fido::kFileAttached;
    // Comparing with the whole mask demands both bits; a nonzero test would also accept mail that
    // has just one of them.
    return isFromThisNode(header, own) && (fido::attributeWord(header) & kOwnAttach) == kOwnAttach;
}

bool isOwnUnsent(const fido::StoredMessageHeader& header, const fido::Address& own, bool netmail) {
    if (!isFromThisNode(header, own) || (fido::attributeWord(header) & fido::kSent) != 0)
        return false;
    const bool toThisNode = fido::headerWord(header, fido::kDestNet) == own.net &&
                            fido::headerWord(header, fido::kDestNode) == own.node &&
                            zoneIsOwn(fido::headerWord(header, fido::kDestZone), own) &&
                            fido::headerWord(header, fido::kDestPoint) == own.point;
    // The destination matters in a netmail area only. Elsewhere own unsent mail waits for the
    // tosser even when it is addressed to this node.
    return !(netmail && toThisNode);
}

int scanDirectory(const std::string& directory, const ScanOptions& options, NewMessageList& list) {
    const std::string prefix = fido::directoryPrefix(directory);

    NewMessageList found;
    for (const std::string& name : fido::listStoredMessages(directory)) {
        const std::int16_t n = fido::storedNumberOfName(name);
        // Numbers below 1 are dropped, and 1 itself unless the area counts 1.MSG as a message.
        if (n < 1 || (n == 1 && !options.firstIsMessage)) continue;
        if (!isOwnName(name, n)) continue;
        found.push_back(NewMessageEntry{n, 1});
    }
    // Sorting has to come before the erase, because std::unique removes only neighbouring
    // duplicates: 5, 3, 5 becomes 3, 5, 5 and then 3, 5. The later functions also rely on the
    // ascending order to find the lowest number first.
    std::stable_sort(
        found.begin(), found.end(),
        [](const NewMessageEntry& a, const NewMessageEntry& b) { return a.number < b.number; });
    // The same name in two letter cases (a case-sensitive host) is one message.
    found.erase(std::unique(found.begin(), found.end(),
                            [](const NewMessageEntry& a, const NewMessageEntry& b) {
                                return a.number == b.number;
                            }),
                found.end());
    // The cut comes before any header is read, so files beyond it are not opened, and entries that
    // end up with flag 0 take up places in the 2000 too.
    if (found.size() > kNewMessageListCapacity) found.resize(kNewMessageListCapacity);

    for (NewMessageEntry& entry : found) flagFromHeader(prefix, entry, options);
    // The list grows but never shrinks. After a scan that finds fewer messages than the list has
    // room for, the entries behind the returned count are left over, so every reader must be given
    // that count.
    if (list.size() < found.size()) list.resize(found.size());
    std::copy(found.begin(), found.end(), list.begin());
    return static_cast<int>(found.size());
}

int flaggedCount(const NewMessageList& list, int count) {
    // Keeps the end iterator within the list: a negative count looks at nothing, and a count of 5
    // over 3 entries looks at 3.
    const auto end = list.begin() +
                     std::clamp<std::ptrdiff_t>(count, 0, static_cast<std::ptrdiff_t>(list.size()));
    return static_cast<int>(std::count_if(
        list.begin(), end, [](const NewMessageEntry& e) { return e.importFlag != 0; }));
}

int otherNodesCount(const NewMessageList& list, int count) {
    const auto end = list.begin() +
                     std::clamp<std::ptrdiff_t>(count, 0, static_cast<std::ptrdiff_t>(list.size()));
    return static_cast<int>(
        std::count_if(list.begin(), end, [](const NewMessageEntry& e) { return e.forOtherNode; }));
}

std::string otherNodesWarning(int count) {
    return console::format("\nWarning: %i Fido Message%s for Other Nodes... Left for the Tosser\n",
                           count, count > 1 ? "s" : "");
}

int firstHeldNumber(const NewMessageList& list, int count, int highest) {
    const auto end = list.begin() +
                     std::clamp<std::ptrdiff_t>(count, 0, static_cast<std::ptrdiff_t>(list.size()));
    // The first match is the lowest because the list is ascending. With messages 7 and 12 waiting
    // and highest at 7, the result is 12.
    const auto held = std::find_if(list.begin(), end, [highest](const NewMessageEntry& e) {
        return e.waitsForTosser && !e.ownFileAttach && e.number > highest;
    });
    // kNoneHeld is one more than the largest 16-bit entry number, so a test for numbers below the
    // held one lets every entry through when nothing is held.
    return held == end ? kNoneHeld : held->number;
}

StaleMail staleOwnMail(const NewMessageList& list, int count, std::time_t now) {
    const auto end = list.begin() +
                     std::clamp<std::ptrdiff_t>(count, 0, static_cast<std::ptrdiff_t>(list.size()));
    StaleMail stale;
    std::time_t oldest = 0;
    for (auto it = list.begin(); it != end; ++it) {
        if (!it->waitsForTosser || !it->fileTime) continue;
        const std::time_t age = now - *it->fileTime;
        // An age of exactly one day is still fresh. A file time ahead of now gives a negative age
        // and ends here as well.
        if (age <= kUnsentGraceSeconds) continue;
        ++stale.count;
        oldest = std::max(oldest, age);
    }
    // Whole days, rounded down: 200000 seconds give 2. A counted message is older than one day, so
    // the result is 0 only when none was counted.
    stale.oldestDays = static_cast<int>(oldest / kUnsentGraceSeconds);
    return stale;
}

std::string staleMailWarning(const std::string& areaName, const StaleMail& stale) {
    // Returning an empty string lets a caller append the result without asking first whether there
    // is stale mail.
    if (stale.count == 0) return {};
    const char* days = stale.oldestDays == 1 ? "" : "s";
    if (stale.count == 1) {
        return console::format(
            "\nWarning: 1 Message Written Here Waits Unsent in Area %s for %i Day%s: the Tosser "
            "Has Not Scanned It\n",
            areaName.c_str(), stale.oldestDays, days);
    }
    return console::format(
        "\nWarning: %i Messages Written Here Wait Unsent in Area %s, the Oldest for %i Day%s: the "
        "Tosser Has Not Scanned Them\n",
        stale.count, areaName.c_str(), stale.oldestDays, days);
}

int eliminateOldMessages(const std::string& directory, int maxMessages, const NewMessageList& list,
                         int count) {
    const std::string prefix = fido::directoryPrefix(directory);
    const auto end = list.begin() +
                     std::clamp<std::ptrdiff_t>(count, 0, static_cast<std::ptrdiff_t>(list.size()));
    // Only flagged entries count towards the limit. With 12 flagged, 3 unflagged and a maximum of
    // 10, the excess is 2, and the unflagged ones are neither counted nor deleted.
    const int listed = static_cast<int>(std::count_if(
        list.begin(), end, [](const NewMessageEntry& e) { return e.importFlag != 0; }));
    if (listed <= maxMessages) return 0;
    const int excess = listed - maxMessages;
    int left = excess;
    // Ascending order makes the lowest numbers go first. The list is not changed, so the entries
    // of deleted files stay in it with their flag set.
    for (auto it = list.begin(); it != end && left > 0; ++it) {
        if (it->importFlag == 0) continue;
        removeStoredMessage(fido::storedMessageName(prefix, it->number));
        --left;
    }
    // The number of messages picked for deletion; one that could not be removed has had its
    // warning and is still included.
    return excess;
}

}  // namespace tw::importer
