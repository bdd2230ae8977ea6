// Format: docs/formats.md, section "The RBBS users file".
// The RBBS users file: 128-byte user records numbered from 1; record n
// starts at byte (n - 1) * 128. Each user's record is placed by a hash of
// the user's name, and a lookup probes a fixed sequence of records from
// there. This file holds the whole format (record layout, hash, probe
// sequence, what a users file is) as pure functions; the importer's
// lookup and twdump's users dump both run on them, reading the records
// themselves.
//
//   offset  width  field
//        0     31  user name, upper case, blank padded; 31 blanks: empty slot
//       57      1  flags; bit 0x02 is "mail waiting"
//
// Every other byte belongs to the board and is written back unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/bytes.h"

namespace tw::rbbs {

inline constexpr std::size_t kUserRecordSize = 128;
inline constexpr std::size_t kUserName = 0;
inline constexpr std::size_t kUserNameWidth = 31;
inline constexpr std::size_t kUserFlags = 57;
inline constexpr std::uint8_t kMailWaiting = 0x02;
static_assert(kUserName + kUserNameWidth <= kUserFlags && kUserFlags < kUserRecordSize);

// A lookup probes at most this many records.
inline constexpr int kMaxUserProbes = 25;

// The byte offset of record r (1-based) in the file.
std::int64_t userRecordOffset(int r);

// N, the records a lookup can reach: the whole records of a file of that
// length, at most 32767 (record numbers are 16-bit signed).
int userRecordCount(std::int64_t fileLength);

// Names that are looked up at all: 1 to 31 characters. Any other name is
// never found, and the importer leaves the caller's text as it was.
bool isLookupName(std::string_view name);

// The hash of a name in a file of recordCount records (N): step, hash and
// first record, computed as the board does (character codes as signed
// bytes, 16-bit step and hash, the probe sum kept in 32 bits so that it
// never wraps near the top of the 16-bit range), and the records a lookup
// probes in order while none of them ends it (at most 25). A record number
// below 1 ends the sequence and is kept in stoppedAt. lookedUp is false,
// and nothing is probed, when isLookupName fails or N is below 1 (no
// record to hash into). The name is taken as given; callers upper-case it.
struct UserHash {
    bool lookedUp = false;
    int step = 0;
    int hash = 0;
    int firstRecord = 0;
    std::vector<int> probes;
    std::optional<int> stoppedAt;
};
UserHash userHash(std::string_view upperName, int recordCount);

enum class SlotVerdict {
    Other,      // another user, or bytes that are neither: the lookup goes on
    EmptySlot,  // 31 blanks: the name is not in the file
    Match,      // the search key: found
};
// What a record's name field (its first 31 bytes; fewer when the record
// could not be read whole, which never matches) says to a lookup of key.
SlotVerdict slotVerdict(std::string_view nameField, std::string_view key);

// The first bytes of record r (1-based), as many as the caller could read
// of them; a lookup asks for the 31 bytes of the name field.
using UserNameReader = std::function<Bytes(int r)>;

struct UserProbe {
    int record = 0;
    Bytes nameField;
    SlotVerdict verdict = SlotVerdict::Other;
};
struct UserLookup {
    UserHash hash;
    std::vector<UserProbe> probes;  // in order; an EmptySlot or Match ends them
    int found = 0;                  // the record of the name, or 0
};
// The lookup of an upper-cased name in a file of recordCount records: the
// probes of userHash, each read through readName, until an empty slot, a
// match, a record below 1 or the 25th probe ends it.
UserLookup lookUpUser(std::string_view upperName, int recordCount, const UserNameReader& readName);

// The flags byte of a user record with the mail-waiting bit set; the other
// bits are kept.
std::uint8_t withMailWaiting(std::uint8_t flags);
bool hasMailWaiting(std::uint8_t flags);

// Recognising a users file, so that a file named by mistake (a messages
// file, a text file, random bytes) is refused before anything is written.
// A users file holds at least one record and a whole number of them, and
// every record is a user record: its name field is an empty slot (31
// blanks) or a name, which begins with a byte other than a blank and holds
// no control byte (0x00 to 0x1F, 0x7F). The board writes names and empty
// slots only. A messages file fails at record 1, whose checkpoint begins
// with a blank and a number (so do public header records); a text file has
// line ends (and is rarely a whole number of records); random bytes have
// control bytes.

// Why a file of that length is no users file ("empty", "300 bytes, not a
// whole number of 128-byte records"), or nothing.
std::optional<std::string> usersFileLengthFault(std::int64_t fileLength);

bool isUserRecord(std::span<const std::uint8_t> record);

// Why record r is no user record ("record 3 holds no user name"), or
// nothing. A record shorter than the name field is none.
std::optional<std::string> userRecordFault(int r, std::span<const std::uint8_t> record);

// Reads count whole user records from record first on; none when the file
// could not be read.
using UserRecordsReader = std::function<std::optional<Bytes>(int first, int count)>;
struct UsersFileCheck {
    std::optional<std::string> fault;  // why the file is no users file
    bool unreadable = false;           // a read failed: nothing is known
};
// The one test of the records of a users file, for every program that reads
// or writes one: records 1 to recordCount, read in blocks, each a user
// record. The file's length is usersFileLengthFault's to judge.
UsersFileCheck checkUserRecords(int recordCount, const UserRecordsReader& read);

}  // namespace tw::rbbs
