// Format: docs/formats.md, section "Text records".
// The text of a board message: the bytes of the text records behind its
// header record, lines ended by 0xE3, the last record blank padded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tw::rbbs {

// The length of an RBBS text without the blanks, 0xE3 and NUL bytes at its end.
std::size_t textLength(std::span<const std::uint8_t> text);

}  // namespace tw::rbbs
