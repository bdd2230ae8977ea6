/*
 * Reads the destination and flag words from the first line of a netmail text. firstLine cuts the
 * line out, and readAddressLine returns its contents, or none when the line is body.
 * addressOutOfRange then separates ordinary body from an address with impossible numbers; both
 * take the same token, so they agree on where the address ends. Words reserved for the sysop do
 * not make a caller's line fail: they are left out and reported in the result.
 */
#include "common/format/address_line.h"

#include <algorithm>

#include "common/base/bytes.h"
#include "common/base/text_fields.h"
#include "common/format/fido_address.h"
#include "common/format/message_format.h"
#include "common/format/record_format.h"

namespace tw::rbbs {

namespace {

constexpr std::string_view kAttachWord = " attach:";
constexpr std::string_view kRequestWord = " request:";

struct FlagWord {
    std::string_view word;
    std::uint16_t bits;
};
// Several spellings share one bit. The leading blank keeps a word from matching in the middle of
// another.
constexpr FlagWord kFlagWords[] = {
    {" crash", fido::kCrash},
    {" kill", fido::kKillSent},
    {" private", fido::kPrivate},
    {" pvt", fido::kPrivate},
    {" receipt", fido::kReturnReceiptRequest},
    {" rcpt", fido::kReturnReceiptRequest},
    {" rrq", fido::kReturnReceiptRequest},
};

// The text after a file-list word, trimmed, or none when the word is absent;
// `at` is where the word stands when the caller knows it.
std::optional<std::string> fileList(std::string_view line, std::string_view word,
                                    std::size_t at = std::string_view::npos) {
    if (at == std::string_view::npos) at = line.find(word);
    if (at == std::string_view::npos) return std::nullopt;
    // The list runs to the end of the line, so any words written after it are part of it.
    std::string rest(line.substr(at + word.size()));
    // Done before the trim, so that a control byte at either end becomes a blank and is trimmed
    // away too.
    blankControlBytes(rest);
    text::trimText(rest);
    return rest;
}

// The address of an address line runs from the first non-blank to the next
// blank or the end of the line; the strict reader refuses anything else in it.
std::string_view addressToken(std::string_view line) {
    const std::size_t start = std::min(line.find_first_not_of(' '), line.size());
    // Without a following blank the count is larger than what is left, and substr stops at the
    // end. An all-blank line gives an empty token.
    return line.substr(start, line.find(' ', start) - start);
}

// [digits:]digits/digits[.digits], whatever the numbers' values.
bool writtenAsAddress(std::string_view token) {
    // Both helpers eat from the front of token, so the checks below must run in the written order.
    // "2:5020/100.1" is used up piece by piece and leaves nothing; any remainder means it is no
    // address.
    const auto digits = [&token]() {
        const std::size_t count = std::min(token.find_first_not_of("0123456789"), token.size());
        token.remove_prefix(count);
        return count > 0;
    };
    const auto separator = [&token](char c) {
        if (token.empty() || token.front() != c) return false;
        token.remove_prefix(1);
        return true;
    };
    if (!digits()) return false;
    if (separator(':') && !digits()) return false;
    if (!separator('/') || !digits()) return false;
    if (separator('.') && !digits()) return false;
    return token.empty();
}

}  // namespace

// The result points into text and must not outlive it.
std::optional<std::string_view> firstLine(std::span<const std::uint8_t> text) {
    const auto end = std::find(text.begin(), text.end(), kLineEnd);
    if (end == text.end()) return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(text.data()),
                            static_cast<std::size_t>(end - text.begin()));
}

std::optional<AddressLine> readAddressLine(std::string_view raw, bool sysop) {
    const std::string line = lowerAscii(raw);
    const std::string_view token = addressToken(line);
    if (token.find('\t') != std::string_view::npos) return std::nullopt;
    const std::optional<fido::WrittenAddress> written = fido::parseAddress(token);
    if (!written) return std::nullopt;

    AddressLine result;
    if (written->zoneWritten) result.zone = written->address.zone;
    result.net = written->address.net;
    result.node = written->address.node;
    result.point = written->address.point;

    for (const FlagWord& flag : kFlagWords) {
        if (line.find(flag.word) != std::string::npos) result.attributes |= flag.bits;
    }
    // Taken back after the loop, so the flag table need not know who wrote the line.
    if (!sysop && (result.attributes & fido::kCrash) != 0) {
        result.attributes &= static_cast<std::uint16_t>(~fido::kCrash);
        result.crashRefused = true;
    }
    // Lowercasing keeps every position, so the attach's file list is taken
    // from the line as written.
    if (fileList(line, kAttachWord)) {
        if (sysop) {
            result.attributes |= fido::kFileAttached | fido::kLocal;
            result.subject = fileList(raw, kAttachWord, line.find(kAttachWord));
            result.attachSubject = true;
        } else {
            result.attachRefused = true;
        }
    }
    // Comes after the attach on purpose of order: when a line has both words, the request's list
    // replaces the subject, while the sysop's attach bit stays set.
    if (auto files = fileList(line, kRequestWord)) {
        result.attributes |= fido::kFileRequest | fido::kLocal;
        result.subject = std::move(files);
        result.attachSubject = false;
    }
    return result;
}

bool addressOutOfRange(std::string_view line) {
    const std::string_view token = addressToken(line);
    // "1/40000" has the right form but is refused by the parser, so it is reported; "hello" fails
    // the first test and is plain body.
    return writtenAsAddress(token) && !fido::parseAddress(token);
}

}  // namespace tw::rbbs
