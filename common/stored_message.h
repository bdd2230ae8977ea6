// A FidoNet stored message (layout in message_format.h) and its file name.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/message_format.h"

namespace tw::fido {

// The 190 header bytes exactly as they stand in the file.
struct StoredMessageHeader {
    std::array<std::uint8_t, kHeaderSize> bytes{};
};

// A header text field up to its first NUL (the whole field when it has none).
std::string headerText(const StoredMessageHeader& header, std::size_t offset, std::size_t width);
// Writes text and a NUL into a field, cutting the text to width - 1 bytes.
void setHeaderText(StoredMessageHeader& header, std::size_t offset, std::size_t width,
                   std::string_view text);
std::int16_t headerWord(const StoredMessageHeader& header, std::size_t offset);
void setHeaderWord(StoredMessageHeader& header, std::size_t offset, std::int16_t value);
std::uint16_t attributeWord(const StoredMessageHeader& header);

// "%s%u.MSG": the directory prefix (from appendDirSeparator) and the number.
std::string storedMessageName(std::string_view prefix, int number);

}  // namespace tw::fido
