/*
 * Turns a user's name into a list of record numbers and judges what is read there, leaving file
 * access to the caller's functions. userHash works out the whole probe list from the name and the
 * record count alone; lookUpUser then reads along that list, and slotVerdict decides after each
 * read whether to go on. The check of a whole file is a separate path: checkUserRecords reads
 * blocks and hands each record to userRecordFault, which relies on isUserRecord.
 */
#include "common/format/users_record.h"

#include <algorithm>

#include "common/format/record_format.h"

namespace tw::rbbs {

namespace {

// The board's hash takes character codes as signed 8-bit values.
int signedCode(std::string_view name, std::size_t i) {
    // Byte 0x84 counts as -124 whether or not the compiler's char is signed.
    return static_cast<std::int8_t>(static_cast<std::uint8_t>(name[i]));
}

const std::string& emptySlot() {
    static const std::string kEmptySlot(kUserNameWidth, ' ');
    return kEmptySlot;
}

}  // namespace

std::int64_t userRecordOffset(int r) {
    return static_cast<std::int64_t>(r - 1) * static_cast<std::int64_t>(kUserRecordSize);
}

int userRecordCount(std::int64_t fileLength) {
    // A partial record at the end is not counted: 300 bytes give 2 records.
    const std::int64_t records =
        fileLength > 0 ? fileLength / static_cast<std::int64_t>(kUserRecordSize) : 0;
    return static_cast<int>(std::min<std::int64_t>(records, kMaxRecordNumber));
}

bool isLookupName(std::string_view name) { return !name.empty() && name.size() <= kUserNameWidth; }

UserHash userHash(std::string_view upperName, int recordCount) {
    UserHash h;
    const std::size_t len = upperName.size();
    // Keeps the divisions by n and the index len - 1 below valid.
    if (!isLookupName(upperName) || recordCount < 1) return h;
    h.lookedUp = true;
    const int n = recordCount;
    h.step = wrap16(wrap16((len > 1 ? signedCode(upperName, 1) : 0) * 10 + 7) % n);
    const std::size_t middle = (len + 1) / 2 - 1;  // the ceil(len / 2)-th character
    // "BOB" with n = 100: hash 6600 + 790 + 66 = 7456, first record 57, step 797 % 100 = 97, so
    // the probes run 57, 54, 51.
    h.hash = wrap16(100 * signedCode(upperName, 0) + 10 * signedCode(upperName, middle) +
                    signedCode(upperName, len - 1));
    // The remainder keeps the sign of the hash, so a negative hash gives a
    // record number below 1, where the lookup ends.
    h.firstRecord = h.hash % n + 1;
    int r = h.firstRecord;
    for (int i = 0; i < kMaxUserProbes; ++i) {
        if (r < 1) {
            h.stoppedAt = r;
            break;
        }
        h.probes.push_back(r);
        r += h.step;
        // One subtraction is enough, since r is at most n and the step is below n. A negative step
        // can take r below 1, which the next pass catches.
        if (r > n) r -= n;
    }
    return h;
}

SlotVerdict slotVerdict(std::string_view nameField, std::string_view key) {
    // Tested before the match, so a key of blanks alone ends at an empty slot and is never found.
    if (nameField == emptySlot()) return SlotVerdict::EmptySlot;
    if (nameField.size() == kUserNameWidth && nameField == key) return SlotVerdict::Match;
    return SlotVerdict::Other;
}

UserLookup lookUpUser(std::string_view upperName, int recordCount, const UserNameReader& readName) {
    UserLookup lookup;
    lookup.hash = userHash(upperName, recordCount);
    std::string key(upperName);
    // Pads the key to the full field, so "BOB" does not match "BOBBY". A longer name would be cut
    // here, but it has no probes.
    key.resize(kUserNameWidth, ' ');
    for (const int r : lookup.hash.probes) {
        UserProbe probe{r, readName(r), SlotVerdict::Other};
        probe.verdict = slotVerdict(probe.nameField, key);
        lookup.probes.push_back(probe);
        if (probe.verdict == SlotVerdict::Match) lookup.found = r;
        if (probe.verdict != SlotVerdict::Other) break;
    }
    return lookup;
}

std::uint8_t withMailWaiting(std::uint8_t flags) {
    return static_cast<std::uint8_t>(flags | kMailWaiting);
}

bool hasMailWaiting(std::uint8_t flags) { return (flags & kMailWaiting) != 0; }

std::optional<std::string> usersFileLengthFault(std::int64_t fileLength) {
    if (fileLength <= 0) return std::string("empty");
    if (fileLength % static_cast<std::int64_t>(kUserRecordSize) != 0) {
        return std::to_string(fileLength) + " bytes, not a whole number of 128-byte records";
    }
    return std::nullopt;
}

bool isUserRecord(std::span<const std::uint8_t> record) {
    if (record.size() < kUserName + kUserNameWidth) return false;
    const std::span<const std::uint8_t> name = record.subspan(kUserName, kUserNameWidth);
    const bool empty =
        std::all_of(name.begin(), name.end(), [](std::uint8_t c) { return c == ' '; });
    // Must come before the test of the first byte, which would refuse an empty slot.
    if (empty) return true;
    if (name.front() == ' ') return false;
    return std::none_of(name.begin(), name.end(), isControlByte);
}

std::optional<std::string> userRecordFault(int r, std::span<const std::uint8_t> record) {
    if (isUserRecord(record)) return std::nullopt;
    return "record " + std::to_string(r) + " holds no user name";
}

namespace {
// Records read at a time when a file is checked.
constexpr int kCheckBlockRecords = 64;
}  // namespace

UsersFileCheck checkUserRecords(int recordCount, const UserRecordsReader& read) {
    UsersFileCheck check;
    // With recordCount below 1 nothing is read and no fault is reported, so the length has to be
    // judged separately.
    for (int first = 1; first <= recordCount; first += kCheckBlockRecords) {
        const int count = std::min(kCheckBlockRecords, recordCount - first + 1);
        const std::optional<Bytes> block = read(first, count);
        // A short block counts as a failed read. fault stays empty then, so callers must look at
        // unreadable too.
        if (!block || block->size() != static_cast<std::size_t>(count) * kUserRecordSize) {
            check.unreadable = true;
            return check;
        }
        const auto bytes = std::span<const std::uint8_t>(
            reinterpret_cast<const std::uint8_t*>(block->data()), block->size());
        for (int i = 0; i < count; ++i) {
            check.fault = userRecordFault(
                first + i,
                bytes.subspan(static_cast<std::size_t>(i) * kUserRecordSize, kUserRecordSize));
            if (check.fault) return check;
        }
    }
    return check;
}

}  // namespace tw::rbbs
