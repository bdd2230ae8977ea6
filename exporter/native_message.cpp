#include "exporter/native_message.h"

#include <algorithm>

#include "common/configuration.h"
#include "common/stored_message.h"
#include "exporter/control_lines.h"
#include "exporter/name_subject.h"

namespace tw::exporter {

namespace {

constexpr std::size_t kMonthWidth = 2;
constexpr std::size_t kDayWidth = 2;
constexpr std::size_t kYearWidth = 2;
constexpr std::size_t kMonthNameWidth = 3;
constexpr std::size_t kTimeSeparator = 5;  // the sixth time character becomes ':'
constexpr std::size_t kTimeSeconds = 6;    // the seconds: the last two time characters
constexpr std::size_t kSecondsWidth = 2;

constexpr std::string_view kAttachWord = " attach:";
constexpr std::string_view kRequestWord = " request:";

// The name under which the sysop may post besides the users-file name.
constexpr std::string_view kSysopUserName = "SYSOP";

struct FlagWord {
    std::string_view word;
    std::uint16_t bits;
};
constexpr FlagWord kFlagWords[] = {
    {" crash", fido::kCrash},
    {" kill", fido::kKillSent},
    {" private", fido::kPrivate},
    {" pvt", fido::kPrivate},
    {" receipt", fido::kReturnReceiptRequest},
    {" rcpt", fido::kReturnReceiptRequest},
    {" rrq", fido::kReturnReceiptRequest},
};

// A header text of the RBBS record: its bytes up to the first NUL.
std::string recordText(const rbbs::Record& header, std::size_t offset, std::size_t width) {
    const auto* begin = header.data() + offset;
    const auto* end = std::find(begin, begin + width, std::uint8_t{0});
    return std::string(begin, end);
}

// The text after a file-list word, trimmed, or none when the word is absent.
std::optional<std::string> fileList(std::string_view line, std::string_view word) {
    const auto at = line.find(word);
    if (at == std::string_view::npos) return std::nullopt;
    std::string rest(line.substr(at + word.size()));
    config::trimText(rest);
    return rest;
}

// The address of an address line runs from the first non-blank to the next
// blank or the end of the line; the strict reader refuses anything else in it.
std::string_view addressToken(std::string_view line) {
    const std::size_t start = std::min(line.find_first_not_of(' '), line.size());
    return line.substr(start, line.find(' ', start) - start);
}

// [digits:]digits/digits[.digits], whatever the numbers' values.
bool writtenAsAddress(std::string_view token) {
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

std::array<std::uint8_t, fido::kDateWidth> dateField(const rbbs::Record& header) {
    std::array<std::uint8_t, fido::kDateWidth> field{};
    const int month = readNumber(std::span<const std::uint8_t>(
        header.data() + rbbs::kHeaderMonth, kMonthWidth));
    const std::string_view name =
        (month >= 1 && month <= 12)
            ? fido::kMonthNames.substr(static_cast<std::size_t>(month - 1) * kMonthNameWidth,
                                       kMonthNameWidth)
            : kFallbackMonth;

    std::size_t at = 0;
    auto put = [&](const std::uint8_t* from, std::size_t count) {
        std::copy(from, from + count, field.begin() + static_cast<std::ptrdiff_t>(at));
        at += count;
    };
    auto putText = [&](std::string_view text) {
        put(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    };
    put(header.data() + rbbs::kHeaderDay, kDayWidth);
    putText(" ");
    putText(name);
    putText(" ");
    put(header.data() + rbbs::kHeaderYear, kYearWidth);
    putText("  ");
    const std::size_t time = at;
    put(header.data() + rbbs::kHeaderTime, rbbs::kHeaderTimeWidth);
    field[time + kTimeSeparator] = ':';
    // A board time without seconds ("22:46") gives "00": readers parse the
    // field as numbers, and blanks are none.
    const auto seconds = field.begin() + static_cast<std::ptrdiff_t>(time + kTimeSeconds);
    const auto isDigit = [](std::uint8_t c) { return c >= '0' && c <= '9'; };
    if (!std::all_of(seconds, seconds + kSecondsWidth, isDigit)) {
        std::fill(seconds, seconds + kSecondsWidth, std::uint8_t{'0'});
    }
    static_assert(kDayWidth + 1 + kMonthNameWidth + 1 + kYearWidth + 2 + rbbs::kHeaderTimeWidth + 1 ==
                  fido::kDateWidth);
    return field;  // the twentieth byte stays NUL
}

bool fromSysop(const rbbs::Record& header, std::string_view sysopUserName) {
    std::string from = recordText(header, rbbs::kHeaderFrom, rbbs::kHeaderFromWidth);
    config::trimText(from);
    from = upperAscii(from);
    if (from == kSysopUserName) return true;
    std::string sysop(sysopUserName);
    config::trimText(sysop);
    return !sysop.empty() && from == upperAscii(sysop);
}

std::optional<AddressLine> readAddressLine(std::string_view raw, bool mayAttach) {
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
    if (auto files = fileList(line, kAttachWord)) {
        if (mayAttach) {
            result.attributes |= fido::kFileAttached | fido::kLocal;
            result.subject = std::move(files);
        } else {
            result.attachRefused = true;
        }
    }
    if (auto files = fileList(line, kRequestWord)) {
        result.attributes |= fido::kFileRequest | fido::kLocal;
        result.subject = std::move(files);
    }
    return result;
}

bool addressOutOfRange(std::string_view line) {
    const std::string_view token = addressToken(line);
    return writtenAsAddress(token) && !fido::parseAddress(token);
}

NativeMessage buildNativeMessage(const rbbs::Record& header, std::span<const std::uint8_t> text,
                                 std::size_t length, const NativeSettings& settings,
                                 std::string_view identity, std::string_view trailer) {
    length = std::min(length, text.size());
    NativeMessage result;
    fido::StoredMessageHeader out;  // all zero

    std::string from = recordText(header, rbbs::kHeaderFrom, rbbs::kHeaderFromWidth);
    std::string to = recordText(header, rbbs::kHeaderTo, rbbs::kHeaderToWidth);
    normaliseName(from, settings.sysopName, NameField::From);
    normaliseName(to, settings.sysopName, NameField::To);
    // setHeaderText cuts to the field: at most 35 characters and the NUL.
    fido::setHeaderText(out, fido::kFrom, fido::kFromWidth, from);
    fido::setHeaderText(out, fido::kTo, fido::kToWidth, to);

    std::string subject = recordText(header, rbbs::kHeaderSubject, rbbs::kHeaderSubjectWidth);
    config::trimText(subject);
    normaliseSubject(subject);

    const auto date = dateField(header);
    std::copy(date.begin(), date.end(), out.bytes.begin() + fido::kDate);

    const fido::Address& own = settings.own;
    fido::Address destination{own.zone, own.net, own.node, 0};

    std::uint16_t attributes = 0;
    // Netmail keeps the board's private status whatever the options: the
    // tosser's sent copy comes back onto the board, and without the bit every
    // caller could read it there.
    if (header[rbbs::kHeaderStatus] == rbbs::kPrivateStatus &&
        (settings.netmail || settings.keepPrivate)) {
        attributes |= fido::kPrivate;
    }
    if (!settings.netmail || settings.localNetmail) attributes |= fido::kLocal;

    std::size_t bodyStart = 0;
    if (settings.netmail) {
        // The address line ends at the first 0xE3 anywhere in the text, so a
        // message that holds nothing but its address line is still addressed.
        // A first line that is no address is body, and the message goes to
        // the own node.
        const auto end = std::find(text.begin(), text.end(), rbbs::kLineEnd);
        if (end != text.end()) {
            const auto lineLength = static_cast<std::size_t>(end - text.begin());
            const std::string_view firstLine(reinterpret_cast<const char*>(text.data()),
                                             lineLength);
            // A file attach makes the tosser send a file of this host: only
            // the sysop may ask for that.
            const std::optional<AddressLine> address =
                readAddressLine(firstLine, fromSysop(header, settings.sysopUserName));
            result.addressRefused = !address && addressOutOfRange(firstLine);
            if (address) {
                result.attachRefused = address->attachRefused;
                destination = {address->zone.value_or(own.zone), address->net, address->node,
                               address->point};
                attributes |= address->attributes;
                if (address->subject) subject = *address->subject;
                bodyStart = lineLength + 1;
            }
        }
    }
    fido::setHeaderText(out, fido::kSubject, fido::kSubjectWidth, subject);
    fido::setHeaderWord(out, fido::kDestZone, destination.zone);
    fido::setHeaderWord(out, fido::kDestNet, destination.net);
    fido::setHeaderWord(out, fido::kDestNode, destination.node);
    fido::setHeaderWord(out, fido::kDestPoint, destination.point);
    fido::setHeaderWord(out, fido::kOrigZone, own.zone);
    fido::setHeaderWord(out, fido::kOrigNet, own.net);
    fido::setHeaderWord(out, fido::kOrigNode, own.node);
    fido::setHeaderWord(out, fido::kAttribute, static_cast<std::int16_t>(attributes));

    Bytes& message = result.bytes;
    message.assign(out.bytes.begin(), out.bytes.end());
    if (settings.netmail) {
        // Tossers route netmail by INTL, never by the header's zone.
        if (settings.controlLines || destination.zone != own.zone) {
            message += intlLine(destination, own);
        }
        if (destination.point != 0) message += toptLine(destination.point);
    }
    message += identity;
    for (std::size_t i = bodyStart; i < length; ++i) {
        if (text[i] == rbbs::kLineEnd) {
            message += "\r\n";
        } else {
            message += static_cast<char>(text[i]);
        }
    }
    message += "\r\n";
    message += trailer;
    message += '\0';
    return result;
}

}  // namespace tw::exporter
