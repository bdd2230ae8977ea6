#include "common/format/imported_text_marks.h"

#include <algorithm>

namespace tw::rbbs {

namespace {

constexpr char kMark = static_cast<char>(kMarkByte);
constexpr char kEnd = static_cast<char>(kLineEnd);
constexpr char kBlank = ' ';
constexpr char kTextEnd = '\0';  // ends a stored message's text

struct FlagWord {
    std::uint16_t bit;
    const char* word;
};
// In the order the block lists them. Private is no word: it shows in the
// header record's status byte and password.
constexpr FlagWord kFlagWords[] = {
    {fido::kCrash, "Crash "},
    {fido::kKillSent, "Kill "},
    {fido::kFileAttached, "w/File "},
    {fido::kFileRequest, "FileReq "},
    {fido::kReturnReceiptRequest, "RcptReq "},
    {fido::kFileUpdateRequest, "UpdtReq "},
    {fido::kIsReturnReceipt, "Rcpt "},
    {fido::kInTransit, "Fwd "},
};
constexpr std::string_view kNoFlags = "<None>";
constexpr std::string_view kDestinationLine = "Destination Address ... ";
constexpr std::string_view kFlagsLine = "Message Flags ......... ";

bool escapedInHeaderCopy(std::uint8_t c) { return c == kLineEnd || c == kMarkByte; }

// What follows a mark byte in the body for a 0xE3 of the received text.
constexpr std::uint8_t kEscapedLineEnd = kLineEnd ^ kEscapeMask;

void appendEscaped(Bytes& out, std::uint8_t c) {
    out += kMark;
    out += static_cast<char>(c ^ kEscapeMask);
}

// Decoding: each step reads one mark from text[at] on and returns the
// position behind it.

std::size_t decodeHeaderCopyLine(std::span<const std::uint8_t> text,
                                 fido::StoredMessageHeader& header) {
    std::size_t at = 1;  // past the 0x01 that opens the line
    for (std::size_t i = 0; i < fido::kHeaderSize && at < text.size(); ++i) {
        if (text[at] == kMarkByte) {
            if (at + 1 >= text.size()) break;  // an escape with nothing behind it
            header.bytes[i] = static_cast<std::uint8_t>(text[at + 1] ^ kEscapeMask);
            at += 2;
        } else {
            header.bytes[i] = text[at];
            at += 1;
        }
    }
    return at + 1;  // the 0xE3 that ends the line
}

std::size_t passInformationBlock(std::span<const std::uint8_t> text, std::size_t at) {
    if (at >= text.size()) return at;
    const std::string_view rest(reinterpret_cast<const char*>(text.data()) + at, text.size() - at);
    if (!rest.starts_with(kInformationBlockMark)) return at;
    // The end of the flags line and the empty line behind it.
    for (std::size_t i = at; i + 1 < text.size(); ++i) {
        if (text[i] == kLineEnd && text[i + 1] == kLineEnd) return i + 2;
    }
    return text.size();
}

Bytes decodeBody(std::span<const std::uint8_t> text, std::size_t at, std::size_t length) {
    Bytes body;
    while (at < length) {
        const std::uint8_t c = text[at];
        if (c == kMarkByte) {
            if (at + 1 < length && text[at + 1] == kMarkByte) {
                body += kMark;  // a doubled 0x01
                at += 2;
            } else if (at + 1 < length && text[at + 1] == kEscapedLineEnd) {
                body += kEnd;  // a 0xE3 of the received text
                at += 2;
            } else {
                at += 1;  // the 0x01 that opens a line-end group
            }
        } else {
            // A 0xE3 ends a line on the board only: a line-end group's, or
            // the word wrap's.
            if (c != kLineEnd) body += static_cast<char>(c);
            at += 1;
        }
    }
    return body;
}

}  // namespace

void appendHeaderCopyLine(Bytes& out, const fido::StoredMessageHeader& header) {
    out += kMark;
    for (const std::uint8_t c : header.bytes) {
        if (escapedInHeaderCopy(c)) {
            appendEscaped(out, c);
        } else {
            out += static_cast<char>(c);
        }
    }
    out += kEnd;
}

void appendInformationBlock(Bytes& out, const fido::StoredMessageHeader& header,
                            std::string_view origin, std::string_view destination) {
    out += kInformationBlockMark;
    out += kBlank;
    out += origin;
    out += kEnd;
    out += kDestinationLine;
    out += destination;
    out += kEnd;
    out += kFlagsLine;
    const std::uint16_t attribute = fido::attributeWord(header);
    bool any = false;
    for (const FlagWord& flag : kFlagWords) {
        if ((attribute & flag.bit) != 0) {
            out += flag.word;
            any = true;
        }
    }
    if (!any) out += kNoFlags;
    out += kEnd;
    out += kEnd;
}

void appendLineEndGroup(Bytes& out, std::size_t bodyStart, std::string_view lineEnd) {
    std::size_t blanks = 0;
    while (out.size() - blanks > bodyStart && out[out.size() - blanks - 1] == kBlank) ++blanks;
    out.resize(out.size() - blanks);
    out += kEnd;
    out += kMark;
    out.append(blanks, kBlank);
    out.append(lineEnd);
    out += kEnd;
}

void appendFinalLineEndGroup(Bytes& out, std::size_t bodyStart, std::string_view lineEnd) {
    Bytes ending(lineEnd);
    ending += kTextEnd;
    appendLineEndGroup(out, bodyStart, ending);
}

bool isLineEndGroup(std::string_view line) {
    if (line.empty() || line.front() != kMark) return false;
    line.remove_prefix(1);
    if (line.ends_with(kTextEnd)) line.remove_suffix(1);
    return std::all_of(line.begin(), line.end(), [](char c) {
        return c == kBlank || c == '\r' || c == '\n' || static_cast<std::uint8_t>(c) == 0x8D;
    });
}

void appendDoubledMarkByte(Bytes& out) {
    out += kMark;
    out += kMark;
}

void appendEscapedLineEnd(Bytes& out) { appendEscaped(out, kLineEnd); }

ReceivedMessage decodeImportedText(std::span<const std::uint8_t> text, std::size_t length) {
    length = std::min(length, text.size());
    ReceivedMessage message;
    std::size_t at = decodeHeaderCopyLine(text, message.header);
    at = passInformationBlock(text, at);
    message.text = decodeBody(text, at, length);
    message.ended = !message.text.empty() && message.text.back() == kTextEnd;
    return message;
}

std::size_t importedTextLength(std::span<const std::uint8_t> text) {
    std::size_t length = text.size();
    while (length > 0 && (text[length - 1] == kBlank || text[length - 1] == kTextEnd)) --length;
    return length;
}

}  // namespace tw::rbbs
