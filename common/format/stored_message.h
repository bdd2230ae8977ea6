// Format: docs/formats.md, section "The FidoNet stored message (`*.MSG`)".
// A FidoNet stored message (layout in message_format.h) and its file name.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/format/message_format.h"

namespace tw::fido {

// The 190 header bytes exactly as they stand in the file.
struct StoredMessageHeader {
    std::array<std::uint8_t, kHeaderSize> bytes{};
};

// The header of a stored message from its first 190 bytes; none when
// there are fewer (a file too short to be a stored message).
std::optional<StoredMessageHeader> decodeStoredMessageHeader(std::string_view bytes);

// Recognising a stored message, so that a file that only bears the name
// (random bytes, a text file, another program's file) is never imported or
// deleted as a message: each of the header's texts from, to and subject
// ends with a NUL within its field, as FTS-0001 has every mail program
// write them. Why the header is none ("the from field holds no NUL"), or
// nothing when it is one.
std::optional<std::string> storedMessageFault(const StoredMessageHeader& header);

// A header text field up to its first NUL (the whole field when it has none).
std::string headerText(const StoredMessageHeader& header, std::size_t offset, std::size_t width);
// Writes text and a NUL into a field, cutting the text to width - 1 bytes.
void setHeaderText(StoredMessageHeader& header, std::size_t offset, std::size_t width,
                   std::string_view text);
std::int16_t headerWord(const StoredMessageHeader& header, std::size_t offset);
void setHeaderWord(StoredMessageHeader& header, std::size_t offset, std::int16_t value);
std::uint16_t attributeWord(const StoredMessageHeader& header);

// Where the next control line of a stored message's text begins at or
// behind from: a 0x01 at the text's start or right behind a CR or LF (the
// only line ends before the text's character set is known). None when
// there is none.
std::optional<std::size_t> nextControlLine(std::string_view text, std::size_t from = 0);

// The names of the stored messages of a directory.
inline constexpr std::string_view kStoredMessageMask = "*.MSG";

// The number a file name stands for: its leading digits (readNumber),
// taken as a 16-bit value. "12.MSG" gives 12, "ABC.MSG" 0.
std::int16_t storedNumberOfName(std::string_view fileName);

// "%s%u.MSG": the directory prefix (from appendDirSeparator) and the number.
std::string storedMessageName(std::string_view prefix, int number);

// The prefix that storedMessageName takes for an area's directory as the
// configuration names it ("" for the current directory).
std::string directoryPrefix(std::string_view directory);

// "\nError: Can't Read Fido Message File %s\n" with the host's reason: a
// stored message that could not be read is never taken for a shorter one.
std::string unreadableMessageText(std::string_view name, std::string_view reason);

// The names of the stored messages of an area's directory (as the
// configuration names it), in name order. A directory that cannot be read
// is never taken for an empty one: fatal, "\nError: Can't List Fido Message
// Directory %s\n" with the host's reason.
std::vector<std::string> listStoredMessages(std::string_view directory);

}  // namespace tw::fido
