// Format: docs/formats.md, section "The FidoNet stored message (`*.MSG`)", "Header".
// Layout of a FidoNet stored message (FTS-0001 *.MSG): a 190-byte header,
// then the text. Header texts end with a NUL inside their field; numbers are
// 16-bit little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tw::fido {

// The decoder of imported texts reads the header copy back by this count, so another value would
// put it out of step with copies already stored.
inline constexpr std::size_t kHeaderSize = 190;

// Each width includes the closing NUL, so a 36-byte name field holds at most 35 characters.
inline constexpr std::size_t kFrom = 0;
inline constexpr std::size_t kFromWidth = 36;
inline constexpr std::size_t kTo = 36;
inline constexpr std::size_t kToWidth = 36;
inline constexpr std::size_t kSubject = 72;
inline constexpr std::size_t kSubjectWidth = 72;
inline constexpr std::size_t kDate = 144;
inline constexpr std::size_t kDateWidth = 20;
inline constexpr std::size_t kTimesRead = 164;
// The order of destination and origin is not the same throughout: nodes, zones and points put the
// destination first, but the nets put the origin first.
inline constexpr std::size_t kDestNode = 166;
inline constexpr std::size_t kOrigNode = 168;
inline constexpr std::size_t kCost = 170;
inline constexpr std::size_t kOrigNet = 172;
inline constexpr std::size_t kDestNet = 174;
inline constexpr std::size_t kDestZone = 176;
inline constexpr std::size_t kOrigZone = 178;
inline constexpr std::size_t kDestPoint = 180;
inline constexpr std::size_t kOrigPoint = 182;
inline constexpr std::size_t kReplyTo = 184;
// Bits combine in this word: a local message with a file attached holds 0x0110, stored as the
// bytes 0x10 0x01.
inline constexpr std::size_t kAttribute = 186;
inline constexpr std::size_t kNextReply = 188;
inline constexpr std::size_t kWordWidth = 2;
// These checks tie each text field to the end of the one before it, so a changed width fails to
// compile until the offsets behind it follow.
static_assert(kFrom + kFromWidth == kTo);
static_assert(kTo + kToWidth == kSubject);
static_assert(kSubject + kSubjectWidth == kDate);
static_assert(kDate + kDateWidth == kTimesRead);
// Twelve words from 164 reach 188. Only the two ends are checked, so a wrong offset between them
// would still compile.
static_assert(kTimesRead + 12 * kWordWidth == kNextReply);
static_assert(kNextReply + kWordWidth == kHeaderSize);

// Attribute word bits.
inline constexpr std::uint16_t kPrivate = 0x0001;
inline constexpr std::uint16_t kCrash = 0x0002;
inline constexpr std::uint16_t kReceived = 0x0004;
inline constexpr std::uint16_t kSent = 0x0008;
inline constexpr std::uint16_t kFileAttached = 0x0010;
inline constexpr std::uint16_t kInTransit = 0x0020;
inline constexpr std::uint16_t kOrphan = 0x0040;
inline constexpr std::uint16_t kKillSent = 0x0080;
inline constexpr std::uint16_t kLocal = 0x0100;
inline constexpr std::uint16_t kHoldForPickup = 0x0200;
inline constexpr std::uint16_t kReserved = 0x0400;
inline constexpr std::uint16_t kFileRequest = 0x0800;
inline constexpr std::uint16_t kReturnReceiptRequest = 0x1000;
inline constexpr std::uint16_t kIsReturnReceipt = 0x2000;
inline constexpr std::uint16_t kAuditRequest = 0x4000;
// The top bit of the word: it needs an unsigned type, as a signed 16-bit value would turn
// negative.
inline constexpr std::uint16_t kFileUpdateRequest = 0x8000;

// Three letters a month with nothing between them, so month m from 1 to 12 begins at (m - 1) * 3;
// March is at 6.
inline constexpr std::string_view kMonthNames = "JanFebMarAprMayJunJulAugSepOctNovDec";

// kMarkByte takes its value from here, so a change would also alter the marks in imported texts.
inline constexpr std::uint8_t kControlByte = 0x01;  // begins a control (kludge) line
inline constexpr std::uint8_t kCarriageReturn = 0x0D;
inline constexpr std::uint8_t kLineFeed = 0x0A;
// A carriage return with the high bit set.
inline constexpr std::uint8_t kSoftCarriageReturn = 0x8D;

}  // namespace tw::fido
