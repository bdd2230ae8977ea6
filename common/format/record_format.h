// Format: docs/formats.md, section "The RBBS messages file".
// Layout of the RBBS messages file: 128-byte records numbered from 1.
// Record 1 is the checkpoint record; from the first header record on the file
// holds the messages, each a header record followed by its text records.
// Every number in a record is decimal text. Bytes that no constant below
// names belong to the board and pass through unchanged.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tw::rbbs {

inline constexpr std::size_t kRecordSize = 128;
using Record = std::array<std::uint8_t, kRecordSize>;

// Record numbers are 16-bit signed; this is the highest that exists.
inline constexpr int kMaxRecordNumber = 32767;

// The byte position of record n (numbered from 1), in 64 bits: n never
// wraps. The position of record n + 1 is the length of a file of n records.
inline constexpr std::int64_t recordOffset(long long n) {
    return (static_cast<std::int64_t>(n) - 1) * static_cast<std::int64_t>(kRecordSize);
}

// Checkpoint record (record 1).
inline constexpr std::size_t kCheckpointHighest = 0;
inline constexpr std::size_t kCheckpointHighestWidth = 8;
inline constexpr std::size_t kCheckpointFirstHeader = 67;
inline constexpr std::size_t kCheckpointFirstHeaderWidth = 7;
inline constexpr std::size_t kCheckpointNextFree = 74;
inline constexpr std::size_t kCheckpointNextFreeWidth = 7;
inline constexpr std::size_t kCheckpointLastRecord = 81;
inline constexpr std::size_t kCheckpointLastRecordWidth = 7;
inline constexpr std::size_t kCheckpointCapacity = 88;
inline constexpr std::size_t kCheckpointCapacityWidth = 7;
static_assert(kCheckpointFirstHeader + kCheckpointFirstHeaderWidth == kCheckpointNextFree);
static_assert(kCheckpointNextFree + kCheckpointNextFreeWidth == kCheckpointLastRecord);
static_assert(kCheckpointLastRecord + kCheckpointLastRecordWidth == kCheckpointCapacity);
static_assert(kCheckpointCapacity + kCheckpointCapacityWidth <= kRecordSize);

// Message header record.
inline constexpr std::size_t kHeaderStatus = 0;  // ' ' public, '*' private
inline constexpr std::size_t kHeaderStatusWidth = 1;
inline constexpr std::size_t kHeaderNumber = 1;
inline constexpr std::size_t kHeaderNumberWidth = 4;
inline constexpr std::size_t kHeaderFrom = 5;
inline constexpr std::size_t kHeaderFromWidth = 31;
inline constexpr std::size_t kHeaderTo = 36;
inline constexpr std::size_t kHeaderToWidth = 22;
inline constexpr std::size_t kHeaderTime = 58;  // hh:mm, or hh:mm;ss from the importer
inline constexpr std::size_t kHeaderTimeWidth = 8;
inline constexpr std::size_t kHeaderImportMark = 63;  // ';' inside the time
inline constexpr std::size_t kHeaderGap = 66;
inline constexpr std::size_t kHeaderGapWidth = 1;
inline constexpr std::size_t kHeaderDate = 67;  // mm-dd-yy
inline constexpr std::size_t kHeaderDateWidth = 8;
inline constexpr std::size_t kHeaderMonth = 67;
inline constexpr std::size_t kHeaderDay = 70;
inline constexpr std::size_t kHeaderYear = 73;
inline constexpr std::size_t kHeaderSubject = 75;
inline constexpr std::size_t kHeaderSubjectWidth = 25;
inline constexpr std::size_t kHeaderPassword = 100;
inline constexpr std::size_t kHeaderPasswordWidth = 15;
inline constexpr std::size_t kHeaderActivity = 115;
inline constexpr std::size_t kHeaderActivityWidth = 1;
inline constexpr std::size_t kHeaderRecordCount = 116;
inline constexpr std::size_t kHeaderRecordCountWidth = 4;
inline constexpr std::size_t kHeaderZero = 120;
inline constexpr std::size_t kHeaderZeroWidth = 2;
inline constexpr std::size_t kHeaderTail = 122;
inline constexpr std::size_t kHeaderTailWidth = 6;
// The message number and the record count are four characters each: no
// message is numbered, and none is counted, above this.
inline constexpr int kMostFourDigits = 9999;
static_assert(kHeaderNumberWidth == 4 && kHeaderRecordCountWidth == 4);
static_assert(kHeaderStatus + kHeaderStatusWidth == kHeaderNumber);
static_assert(kHeaderNumber + kHeaderNumberWidth == kHeaderFrom);
static_assert(kHeaderFrom + kHeaderFromWidth == kHeaderTo);
static_assert(kHeaderTo + kHeaderToWidth == kHeaderTime);
static_assert(kHeaderTime + kHeaderTimeWidth + kHeaderGapWidth == kHeaderDate);
static_assert(kHeaderDate + kHeaderDateWidth == kHeaderSubject);
static_assert(kHeaderSubject + kHeaderSubjectWidth == kHeaderPassword);
static_assert(kHeaderPassword + kHeaderPasswordWidth == kHeaderActivity);
static_assert(kHeaderActivity + kHeaderActivityWidth == kHeaderRecordCount);
static_assert(kHeaderRecordCount + kHeaderRecordCountWidth == kHeaderZero);
static_assert(kHeaderZero + kHeaderZeroWidth + kHeaderTailWidth == kRecordSize);

inline constexpr std::uint8_t kActive = 0xE1;
inline constexpr std::uint8_t kKilled = 0xE2;
inline constexpr std::uint8_t kImportMark = ';';
inline constexpr std::uint8_t kPrivateStatus = '*';

// RBBS message lines end with this byte.
inline constexpr std::uint8_t kLineEnd = 0xE3;

inline constexpr std::string_view kPrivatePassword = "^JJLU^";
inline constexpr std::string_view kPublicPassword = "^LSXJ^";

// Marker records: the text, a NUL, blanks to the end of the record.
inline constexpr std::string_view kHighWaterMark = "* Tidewick High Water Mark";
inline constexpr std::string_view kStartImporting = "* Start Importing At";
inline constexpr std::size_t kStartImportingNumber = 20;  // where the number is read

}  // namespace tw::rbbs
