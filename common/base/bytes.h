// Small helpers for the two number encodings of the files we work on:
// 16-bit little-endian integers (stored-message headers) and decimal text
// (RBBS records).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tw {

using Bytes = std::string;  // byte buffers; std::string keeps them simple to compare and print

// REQUIRES: p points at two readable bytes.
inline std::int16_t readLe16(const std::uint8_t* p) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0]) |
                                     static_cast<std::uint16_t>(p[1]) << 8);
}

// REQUIRES: p points at two writable bytes.
inline void writeLe16(std::uint8_t* p, std::int16_t value) {
    const auto v = static_cast<std::uint16_t>(value);
    p[0] = static_cast<std::uint8_t>(v & 0xFF);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

// A 16-bit signed integer as the DOS programs held it: larger values wrap.
inline std::int16_t wrap16(long long value) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF));
}

// Reads a number by the string-to-integer rule the board relies on: leading
// white space is skipped, an optional sign is accepted, digits are read up to
// the first byte that is not a digit, and no digits read as 0. Reading stops
// at the end of the span, never beyond it. The result saturates far outside
// the 16-bit range instead of overflowing.
int readNumber(std::span<const std::uint8_t> text);
int readNumber(std::string_view text);

// Reads a number written in decimal digits only, as the configuration file
// and FidoNet addresses are read: none when the text is empty, holds any
// byte but 0 to 9 (a blank or a sign too), or stands for more than highest.
// Leading zeros are allowed.
std::optional<int> readDigits(std::string_view text, int highest);

// Fills width bytes with blanks.
void blankField(std::uint8_t* field, std::size_t width);

// The text that putNumber writes: " 57" for 57, " 0" for 0, "-3" for -3.
std::string numberText(int value);

// Writes numberText(value) at field, without a terminating NUL. The caller
// has blanked the field first. REQUIRES: room for numberText(value).size() bytes.
void putNumber(std::uint8_t* field, int value);

// Letters A to Z and a to z only; every other byte is left alone.
inline std::uint8_t toUpperAscii(std::uint8_t c) {
    return (c >= 'a' && c <= 'z') ? static_cast<std::uint8_t>(c - 'a' + 'A') : c;
}
inline std::uint8_t toLowerAscii(std::uint8_t c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<std::uint8_t>(c - 'A' + 'a') : c;
}
std::string upperAscii(std::string_view text);
std::string lowerAscii(std::string_view text);

// The ASCII control bytes: 0x00 to 0x1F and 0x7F.
inline bool isControlByte(std::uint8_t c) { return c < 0x20 || c == 0x7F; }
// Every control byte and NUL as a blank: a name or subject written into a
// stored-message header ends at its first NUL, and a line end or 0x01 in it
// reaches packets and mail readers as it stands.
void blankControlBytes(std::string& text);

}  // namespace tw
