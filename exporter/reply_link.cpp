#include "exporter/reply_link.h"

#include <algorithm>

#include "common/base/bytes.h"
#include "common/base/text_fields.h"
#include "common/format/imported_text_marks.h"
#include "common/format/message_format.h"
#include "common/format/stored_message.h"

namespace tw::exporter {

namespace {

constexpr std::string_view kAllName = "ALL";
// Both in capitals: the comparison has made the subject so.
constexpr std::string_view kReplyPrefixes[] = {"RE:", "(R)"};
constexpr std::string_view kMsgidKeyword = "MSGID:";
constexpr std::size_t kSerialDigits = 8;
constexpr char kQuote = '"';

// A header text of the RBBS record: its bytes up to the first NUL.
std::string_view recordText(const rbbs::Record& header, std::size_t offset, std::size_t width) {
    const auto* begin = reinterpret_cast<const char*>(header.data()) + offset;
    return std::string_view(begin, std::find(begin, begin + width, '\0') - begin);
}

// From name and subject in one key; a NUL never stands in a compared text.
std::string indexKey(std::string_view name, std::string_view subject) {
    return comparableName(name) + '\0' + comparableSubject(subject);
}

bool isPrintable(char c) { return c >= ' ' && c <= '~'; }

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool wellFormedAddress(std::string_view address) {
    if (address.empty()) return false;
    if (address.front() != kQuote) {
        return std::all_of(address.begin(), address.end(),
                           [](char c) { return isPrintable(c) && c != ' ' && c != kQuote; });
    }
    // "...", a quote inside written twice.
    if (address.size() < 2 || address.back() != kQuote) return false;
    const std::string_view inside = address.substr(1, address.size() - 2);
    for (std::size_t i = 0; i < inside.size(); ++i) {
        if (!isPrintable(inside[i])) return false;
        if (inside[i] == kQuote) {
            if (i + 1 >= inside.size() || inside[i + 1] != kQuote) return false;
            ++i;
        }
    }
    return true;
}

}  // namespace

std::string comparableName(std::string_view name) {
    std::string text(name);
    text::trimText(text);
    return upperAscii(text);
}

std::string comparableSubject(std::string_view subject) {
    std::string text = comparableName(subject);
    for (const std::string_view prefix : kReplyPrefixes) {
        if (text.starts_with(prefix)) {
            text.erase(0, prefix.size());
            text::trimText(text);
            break;
        }
    }
    return text;
}

void noteImported(ReplyIndex& index, const rbbs::Record& header, int record, int count) {
    // The board's reply holds the from name in its to field.
    const std::string_view from = recordText(header, rbbs::kHeaderFrom, rbbs::kHeaderFromWidth)
                                      .substr(0, rbbs::kHeaderToWidth);
    index.newest[indexKey(from, recordText(header, rbbs::kHeaderSubject,
                                           rbbs::kHeaderSubjectWidth))] = {record, count};
}

std::optional<OriginalMessage> findOriginal(const ReplyIndex& index, const rbbs::Record& post) {
    const std::string_view to = recordText(post, rbbs::kHeaderTo, rbbs::kHeaderToWidth);
    if (comparableName(to) == kAllName || index.newest.empty()) return std::nullopt;
    const auto found = index.newest.find(
        indexKey(to, recordText(post, rbbs::kHeaderSubject, rbbs::kHeaderSubjectWidth)));
    if (found == index.newest.end()) return std::nullopt;
    return found->second;
}

std::optional<std::string> keptMsgid(std::span<const std::uint8_t> text, std::size_t length) {
    // Only the header-copy line opens the text with the mark byte: with
    // option U the importer drops a control line at the start.
    if (text.empty() || text.front() != rbbs::kMarkByte) return std::nullopt;
    const rbbs::ReceivedMessage received = rbbs::decodeImportedText(text, length);
    const std::string_view body = received.text;
    for (std::optional<std::size_t> at = fido::nextControlLine(body); at;
         at = fido::nextControlLine(body, *at + 1)) {
        if (!body.substr(*at + 1).starts_with(kMsgidKeyword)) continue;
        const std::size_t begin = *at + 1 + kMsgidKeyword.size();
        const std::size_t end = std::min(body.find_first_of("\r\n", begin), body.size());
        std::string value(body.substr(begin, end - begin));
        text::trimText(value);
        // The first MSGID line counts, well formed or not.
        if (!wellFormedMsgid(value)) return std::nullopt;
        return value;
    }
    return std::nullopt;
}

bool wellFormedMsgid(std::string_view value) {
    if (value.size() > kMaxMsgidLength) return false;
    const std::size_t blank = value.rfind(' ');
    if (blank == std::string_view::npos) return false;
    const std::string_view serial = value.substr(blank + 1);
    return serial.size() == kSerialDigits &&
           std::all_of(serial.begin(), serial.end(), isHexDigit) &&
           wellFormedAddress(value.substr(0, blank));
}

}  // namespace tw::exporter
