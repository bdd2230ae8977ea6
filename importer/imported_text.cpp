#include "importer/imported_text.h"

#include <cstdint>

#include "common/format/imported_text_marks.h"
#include "common/format/message_format.h"
#include "common/format/record_format.h"
#include "importer/netmail_addresses.h"

namespace tw::importer {

namespace {

constexpr char kLineEnd = static_cast<char>(rbbs::kLineEnd);
constexpr char kControl = static_cast<char>(fido::kControlByte);
constexpr char kBlank = ' ';

// Lines of the RBBS text are broken by the word wrap once they hold this many
// characters.
constexpr int kWrapColumn = 80;

// A 0xE3 of the stored text (the code page 437 letter pi) would end a line
// on the board, which cannot show the letter at all. Without option U it is
// escaped, so that a rescan gives it back; with option U, which keeps
// nothing for a rescan, the caller reads this in its place rather than the
// escape's two control bytes.
constexpr char kLineEndStandIn = '?';

// CR and LF end a line; 0x8D, the soft carriage return, only in mail that
// names no set in which it is a character.
bool isLineEndByte(std::uint8_t c, const TextOptions& options) {
    return c == fido::kCarriageReturn || c == fido::kLineFeed ||
           (c == fido::kSoftCarriageReturn && options.softCarriageReturns);
}

// The length of the line end that begins at text[start]: the line-end byte
// and the line-end bytes right behind it that have not yet occurred in the
// run. A line feed counts as having occurred only when it began the run, so
// CR LF, CR LF LF, 0x8D CR LF and LF CR are one line end each, while CR CR
// and LF LF are two.
std::size_t lineEndLength(std::string_view text, std::size_t start, const TextOptions& options) {
    bool seenCr = false, seenSoft = false, seenLf = false;
    auto occurred = [&](std::uint8_t c) {
        if (c == fido::kCarriageReturn) return seenCr;
        if (c == fido::kSoftCarriageReturn) return seenSoft;
        return seenLf;
    };
    auto mark = [&](std::uint8_t c, bool first) {
        if (c == fido::kCarriageReturn) seenCr = true;
        if (c == fido::kSoftCarriageReturn) seenSoft = true;
        if (c == fido::kLineFeed && first) seenLf = true;
    };
    mark(static_cast<std::uint8_t>(text[start]), true);
    std::size_t end = start + 1;
    while (end < text.size()) {
        const auto c = static_cast<std::uint8_t>(text[end]);
        if (!isLineEndByte(c, options) || occurred(c)) break;
        mark(c, false);
        ++end;
    }
    return end - start;
}

struct BodyState {
    std::size_t bodyStart = 0;
    int column = 0;
    bool dropping = false;  // option U: inside a control line
};

// The first byte of the current output line: behind the latest 0xE3, but
// never before the body.
std::size_t lineStart(const Bytes& out, const BodyState& state) {
    const std::size_t lastEnd = out.rfind(kLineEnd);
    if (lastEnd == Bytes::npos || lastEnd + 1 < state.bodyStart) return state.bodyStart;
    return lastEnd + 1;
}

// Breaks the current output line before a character is written at column 80
// or beyond: right behind the blank in front of the last word, so that the
// blank stays at the end of the broken line. A line without such a blank is
// broken behind its run of non-blank characters, that is in front of the
// character that would be its 81st (or in front of the character to come
// when the line holds nothing but blanks).
void wrapLine(Bytes& out, BodyState& state) {
    const std::size_t start = lineStart(out, state);
    std::size_t p = out.size();  // one past the byte looked at
    while (p > start && out[p - 1] == kBlank) --p;
    const std::size_t wordEnd = p;
    while (p > start && out[p - 1] != kBlank) --p;
    std::size_t breakAt;
    if (p > start) {
        breakAt = p;  // right behind the blank
    } else if (wordEnd > start) {
        breakAt = wordEnd;
    } else {
        breakAt = out.size();
    }
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(breakAt), kLineEnd);
    state.column = static_cast<int>(out.size() - breakAt - 1);
}

// A line end of the body, or (final) the line-end bytes at the very end of
// the text, none or many, which end its last line.
void appendLineEnd(Bytes& out, BodyState& state, std::string_view run, bool optionU, bool final) {
    if (!optionU) {
        if (final) {
            rbbs::appendFinalLineEndGroup(out, state.bodyStart, run);
        } else {
            rbbs::appendLineEndGroup(out, state.bodyStart, run);
        }
    } else {
        while (out.size() > state.bodyStart + 1 && out.back() == kBlank) out.pop_back();
        if (!state.dropping) out += kLineEnd;
        state.dropping = false;
    }
    state.column = 0;
}

}  // namespace

bool buildImportedText(Bytes& out, const fido::StoredMessageHeader& headerCopy,
                       std::string_view storedText, const TextOptions& options, std::size_t limit) {
    if (!options.optionU) rbbs::appendHeaderCopyLine(out, headerCopy);
    if (options.netmail) {
        const NetmailAddresses addresses = netmailAddresses(headerCopy, storedText);
        rbbs::appendInformationBlock(out, headerCopy, addressText(addresses.origin),
                                     addressText(addresses.destination));
    }
    if (out.size() > limit) return false;

    // The line-end bytes at the end of the text make its one last line end.
    std::size_t bodyEnd = storedText.size();
    while (bodyEnd > 0 &&
           isLineEndByte(static_cast<std::uint8_t>(storedText[bodyEnd - 1]), options))
        --bodyEnd;

    BodyState state;
    state.bodyStart = out.size();
    std::size_t i = 0;
    while (i < bodyEnd) {
        const auto c = static_cast<std::uint8_t>(storedText[i]);
        if (isLineEndByte(c, options)) {
            const std::size_t length = lineEndLength(storedText, i, options);
            appendLineEnd(out, state, storedText.substr(i, length), options.optionU, false);
            i += length;
        } else if (c == fido::kControlByte) {
            if (!options.optionU) {
                rbbs::appendDoubledMarkByte(out);
            } else if (out.size() == state.bodyStart || out.back() == kLineEnd) {
                state.dropping = true;
            } else if (!state.dropping) {
                out += kControl;
            }
            ++i;
        } else {
            if (!state.dropping) {
                if (state.column >= kWrapColumn && c != kBlank) wrapLine(out, state);
                if (c != rbbs::kLineEnd) {
                    out += static_cast<char>(c);
                } else if (!options.optionU) {
                    rbbs::appendEscapedLineEnd(out);
                } else {
                    out += kLineEndStandIn;
                }
                ++state.column;
            }
            ++i;
        }
        if (out.size() > limit) return false;
    }
    appendLineEnd(out, state, storedText.substr(bodyEnd), options.optionU, true);
    return out.size() <= limit;
}

}  // namespace tw::importer
