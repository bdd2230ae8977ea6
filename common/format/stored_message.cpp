/*
 * Finds the stored Fido messages of a directory and gives access to their headers, which stay raw
 * bytes and are read or changed in place by offset. decodeStoredMessageHeader checks only the
 * length; storedMessageFault is the separate check that the text fields are terminated.
 */
#include "common/format/stored_message.h"

#include <algorithm>

#include "common/base/bytes.h"
#include "common/base/console_text.h"
#include "common/base/dos_directory.h"
#include "common/base/fatal.h"
#include "common/host/host_file.h"

namespace tw::fido {

std::string directoryPrefix(std::string_view directory) {
    std::string prefix(directory);
    dos::appendDirSeparator(prefix);
    return prefix;
}

std::string unreadableMessageText(std::string_view name, std::string_view reason) {
    return console::withReason(
        console::format("\nError: Can't Read Fido Message File %s\n", std::string(name).c_str()),
        reason);
}

std::vector<std::string> listStoredMessages(std::string_view directory) {
    std::string refusal;
    std::vector<std::string> names =
        host::listFiles(directoryPrefix(directory), kStoredMessageMask, &refusal);
    // A directory that cannot be listed is fatal, so it is never mistaken for one without
    // messages.
    if (!refusal.empty()) {
        fail(console::withReason(console::format("\nError: Can't List Fido Message Directory %s\n",
                                                 std::string(directory).c_str()),
                                 refusal));
    }
    return names;
}

std::optional<std::size_t> nextControlLine(std::string_view text, std::size_t from) {
    const auto endsLine = [](char c) {
        const auto b = static_cast<std::uint8_t>(c);
        return b == kCarriageReturn || b == kLineFeed;
    };
    for (std::size_t p = text.find(static_cast<char>(kControlByte), from);
         p != std::string_view::npos; p = text.find(static_cast<char>(kControlByte), p + 1)) {
        // A control byte counts only at the start of a line, judged by the byte before it even
        // when that lies before from. In the bytes a, control, b, carriage return, control, a
        // search from 0 passes over position 1 and returns 4.
        if (p == 0 || endsLine(text[p - 1])) return p;
    }
    return std::nullopt;
}

std::optional<StoredMessageHeader> decodeStoredMessageHeader(std::string_view bytes) {
    // Bytes beyond the header are ignored; fewer than a whole header give no result.
    if (bytes.size() < kHeaderSize) return std::nullopt;
    StoredMessageHeader header;
    std::copy_n(bytes.begin(), kHeaderSize, header.bytes.begin());
    return header;
}

std::optional<std::string> storedMessageFault(const StoredMessageHeader& header) {
    struct Text {
        std::string_view name;
        std::size_t offset;
        std::size_t width;
    };
    for (const Text& text : {Text{"from", kFrom, kFromWidth}, Text{"to", kTo, kToWidth},
                             Text{"subject", kSubject, kSubjectWidth}}) {
        const auto begin = header.bytes.begin() + static_cast<std::ptrdiff_t>(text.offset);
        // A search that reaches the field's end found no NUL. The first such field, in the order
        // from, to, subject, is the one reported.
        if (std::find(begin, begin + static_cast<std::ptrdiff_t>(text.width), std::uint8_t{0}) ==
            begin + static_cast<std::ptrdiff_t>(text.width)) {
            return "the " + std::string(text.name) + " field holds no NUL";
        }
    }
    return std::nullopt;
}

std::string headerText(const StoredMessageHeader& header, std::size_t offset, std::size_t width) {
    const auto begin = header.bytes.begin() + static_cast<std::ptrdiff_t>(offset);
    const auto end = begin + static_cast<std::ptrdiff_t>(width);
    // Without a NUL the whole width is returned, so the read never runs into the next field.
    return std::string(begin, std::find(begin, end, std::uint8_t{0}));
}

void setHeaderText(StoredMessageHeader& header, std::size_t offset, std::size_t width,
                   std::string_view text) {
    if (width == 0) return;
    // One byte is kept for the NUL: in a field of width 8 a text of 10 characters keeps 7, with
    // the NUL at offset + 7. Bytes behind the NUL keep their old values.
    const std::size_t n = std::min(text.size(), width - 1);
    std::copy_n(text.begin(), n, header.bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    header.bytes[offset + n] = 0;
}

std::int16_t headerWord(const StoredMessageHeader& header, std::size_t offset) {
    return readLe16(header.bytes.data() + offset);
}

void setHeaderWord(StoredMessageHeader& header, std::size_t offset, std::int16_t value) {
    writeLe16(header.bytes.data() + offset, value);
}

std::uint16_t attributeWord(const StoredMessageHeader& header) {
    // The cast keeps the top bit from making the value negative: a word of -32768 comes back as
    // 32768.
    return static_cast<std::uint16_t>(headerWord(header, kAttribute));
}

std::int16_t storedNumberOfName(std::string_view fileName) { return wrap16(readNumber(fileName)); }

std::string storedMessageName(std::string_view prefix, int number) {
    // The number gets no leading zeros, so 12 gives "12.MSG". The prefix is used as it is and must
    // already end in a separator, as directoryPrefix provides.
    return std::string(prefix) + console::format("%u.MSG", static_cast<unsigned>(number));
}

}  // namespace tw::fido
