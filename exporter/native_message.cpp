#include "exporter/native_message.h"

#include <algorithm>

#include "common/base/text_fields.h"
#include "common/format/address_line.h"
#include "common/format/message_header_record.h"
#include "common/format/stored_message.h"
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

// What a tosser or reader takes for structure at the start of a line: the
// first line of a packed message beginning "AREA:" makes it echomail of
// that area, an echo line beginning "SEEN-BY:" names nodes that need not
// get it, a line beginning 0x01 is a control line; a NUL ends the text.
constexpr std::string_view kAreaWord = "AREA:";
constexpr std::string_view kSeenByWord = "SEEN-BY:";
constexpr std::uint8_t kControlLineMark = 0x01;
constexpr char kControlLineStandIn = '@';
// Crashmail reads a long line in pieces of 198 bytes and takes each piece
// for a line of its own.
constexpr std::size_t kTosserLinePiece = 198;

// A header text of the RBBS record: every byte of its field. The board pads
// with blanks; a NUL or a control byte in it is the caller's, and is no end.
std::string recordText(const rbbs::Record& header, std::size_t offset, std::size_t width) {
    const auto* begin = header.data() + offset;
    return std::string(begin, begin + width);
}

bool beginsCaseBlind(std::span<const std::uint8_t> text, std::size_t at, std::size_t end,
                     std::string_view word) {
    if (end - at < word.size()) return false;
    for (std::size_t k = 0; k < word.size(); ++k) {
        if (toUpperAscii(text[at + k]) != static_cast<std::uint8_t>(word[k])) return false;
    }
    return true;
}

// The body of a post from text[begin] to text[end] as it goes out, each
// 0xE3 as CR LF. Nothing of a board text is structure to the network, the
// sysop's posts included (the node's control lines are the exporter's
// alone): every 0x01 goes out as '@' and every NUL as a blank, wherever they
// stand, since a reader that splits lines at LF or into pieces sees a line
// begin inside a board line. A line that would be read as an AREA or
// SEEN-BY line gets a blank in front: one that begins "AREA:" before the
// first CR (after an LF too: readers ignore LF), and in echo areas one that
// begins "SEEN-BY:" at any line start or piece of a long line. Letter case
// does not count. Nothing else changes.
Bytes outgoingBody(std::span<const std::uint8_t> text, std::size_t begin, std::size_t end,
                   bool echo) {
    Bytes body;
    std::size_t column = 0;  // bytes written since the last CR or LF
    bool firstLine = true;   // no CR written yet
    for (std::size_t i = begin; i < end; ++i) {
        const std::uint8_t c = text[i];
        if (c == rbbs::kLineEnd) {
            body += "\r\n";
            column = 0;
            firstLine = false;
            continue;
        }
        if (column % kTosserLinePiece == 0 &&
            ((firstLine && column == 0 && beginsCaseBlind(text, i, end, kAreaWord)) ||
             (echo && beginsCaseBlind(text, i, end, kSeenByWord)))) {
            body += ' ';
            ++column;
        }
        if (c == kControlLineMark) {
            body += kControlLineStandIn;
        } else if (c == 0) {
            body += ' ';
        } else {
            body += static_cast<char>(c);
        }
        if (c == '\r') {
            column = 0;
            firstLine = false;
        } else if (c == '\n') {
            column = 0;
        } else {
            ++column;
        }
    }
    return body;
}

// A file attach makes the tosser send a file of this host, a crash makes the
// node call any node: only the sysop may ask.
std::optional<rbbs::AddressLine> messageAddressLine(const rbbs::Record& header,
                                                    std::string_view line,
                                                    const PostSettings& settings) {
    return rbbs::readAddressLine(line, fromSysop(header, settings.sysopUserName));
}

// Where a post goes and with which attributes: echo mail and netmail
// without an address line to the own node, netmail with one where it says.
struct PostAddressing {
    fido::Address destination;
    std::uint16_t attributes = 0;
    std::optional<std::string> subject;  // the address line's file list: the subject
    std::size_t bodyStart = 0;           // behind the address line
    bool attachRefused = false;
    bool crashRefused = false;
    bool addressRefused = false;
};

PostAddressing postAddressing(const rbbs::Record& header, std::span<const std::uint8_t> text,
                              const PostSettings& settings,
                              const std::optional<std::string>& attachNames) {
    const fido::Address& own = settings.own;
    PostAddressing result;
    result.destination = {own.zone, own.net, own.node, 0};
    // Netmail keeps the board's private status whatever the options: the
    // tosser's sent copy comes back onto the board, and without the bit every
    // caller could read it there.
    if (rbbs::isPrivate(header) && (settings.netmail || settings.keepPrivate)) {
        result.attributes |= fido::kPrivate;
    }
    if (!settings.netmail || settings.localNetmail) result.attributes |= fido::kLocal;
    if (!settings.netmail) return result;

    // A first line that is no address is body, and the post goes to the
    // own node.
    const std::optional<std::string_view> line = rbbs::firstLine(text);
    if (!line) return result;
    const std::optional<rbbs::AddressLine> address = messageAddressLine(header, *line, settings);
    result.addressRefused = !address && rbbs::addressOutOfRange(*line);
    if (!address) return result;
    result.attachRefused = address->attachRefused;
    result.crashRefused = address->crashRefused;
    result.destination = {address->zone.value_or(own.zone), address->net, address->node,
                          address->point};
    result.attributes |= address->attributes;
    if (address->subject) {
        result.subject = address->attachSubject && attachNames ? *attachNames : *address->subject;
    }
    result.bodyStart = line->size() + 1;
    return result;
}

// The names and subject of the stored message's header.
struct PostNames {
    std::string from;
    std::string to;
    std::string subject;
};

PostNames postNames(const rbbs::Record& header, const PostSettings& settings,
                    const PostAddressing& addressing) {
    PostNames names;
    names.from = recordText(header, rbbs::kHeaderFrom, rbbs::kHeaderFromWidth);
    normaliseName(names.from, settings.sysopName, NameField::From);
    // The sysop of another node is no user of this board: his to name stays.
    const fido::Address& own = settings.own;
    const bool forThisNode = !settings.netmail || addressing.destination ==
                                                      fido::Address{own.zone, own.net, own.node, 0};
    names.to = recordText(header, rbbs::kHeaderTo, rbbs::kHeaderToWidth);
    normaliseName(names.to, settings.sysopName,
                  forThisNode ? NameField::To : NameField::ToOtherNode);
    if (addressing.subject) {
        names.subject = *addressing.subject;
    } else {
        names.subject = recordText(header, rbbs::kHeaderSubject, rbbs::kHeaderSubjectWidth);
        blankControlBytes(names.subject);
        text::trimText(names.subject);
        normaliseSubject(names.subject);
    }
    return names;
}

// The 190 header bytes. setHeaderText cuts each text to its field, NUL
// included (the from name: at most 35 characters and the NUL).
fido::StoredMessageHeader storedHeader(const rbbs::Record& header, const PostNames& names,
                                       const PostAddressing& addressing, const fido::Address& own) {
    fido::StoredMessageHeader out;  // all zero
    fido::setHeaderText(out, fido::kFrom, fido::kFromWidth, names.from);
    fido::setHeaderText(out, fido::kTo, fido::kToWidth, names.to);
    fido::setHeaderText(out, fido::kSubject, fido::kSubjectWidth, names.subject);
    const auto date = dateField(header);
    std::copy(date.begin(), date.end(), out.bytes.begin() + fido::kDate);
    const fido::Address& destination = addressing.destination;
    fido::setHeaderWord(out, fido::kDestZone, destination.zone);
    fido::setHeaderWord(out, fido::kDestNet, destination.net);
    fido::setHeaderWord(out, fido::kDestNode, destination.node);
    fido::setHeaderWord(out, fido::kDestPoint, destination.point);
    fido::setHeaderWord(out, fido::kOrigZone, own.zone);
    fido::setHeaderWord(out, fido::kOrigNet, own.net);
    fido::setHeaderWord(out, fido::kOrigNode, own.node);
    fido::setHeaderWord(out, fido::kAttribute, static_cast<std::int16_t>(addressing.attributes));
    return out;
}

// The control lines that route netmail, in front of the body: tossers route
// netmail by INTL, never by the header's zone, and reach a point by TOPT.
std::string routingLines(const fido::Address& destination, const PostSettings& settings) {
    std::string lines;
    if (!settings.netmail) return lines;
    if (settings.controlLines || destination.zone != settings.own.zone) {
        lines += intlLine(destination, settings.own);
    }
    if (destination.point != 0) lines += toptLine(destination.point);
    return lines;
}

}  // namespace

std::array<std::uint8_t, fido::kDateWidth> dateField(const rbbs::Record& header) {
    std::array<std::uint8_t, fido::kDateWidth> field{};
    const int month =
        readNumber(std::span<const std::uint8_t>(header.data() + rbbs::kHeaderMonth, kMonthWidth));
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
    static_assert(kDayWidth + 1 + kMonthNameWidth + 1 + kYearWidth + 2 + rbbs::kHeaderTimeWidth +
                      1 ==
                  fido::kDateWidth);
    return field;  // the twentieth byte stays NUL
}

std::optional<std::tm> postLocalTime(const rbbs::Record& header) {
    // A two-digit number of the record, or none.
    const auto twoDigits = [&header](std::size_t offset) -> std::optional<int> {
        const std::uint8_t tens = header[offset];
        const std::uint8_t ones = header[offset + 1];
        if (tens < '0' || tens > '9' || ones < '0' || ones > '9') return std::nullopt;
        return (tens - '0') * 10 + (ones - '0');
    };
    const auto month = twoDigits(rbbs::kHeaderMonth);
    const auto day = twoDigits(rbbs::kHeaderDay);
    const auto year = twoDigits(rbbs::kHeaderYear);
    const auto hours = twoDigits(rbbs::kHeaderTime);
    const auto minutes = twoDigits(rbbs::kHeaderTime + 3);
    const int seconds = twoDigits(rbbs::kHeaderTime + kTimeSeconds).value_or(0);
    if (!month || !day || !year || !hours || !minutes) return std::nullopt;
    if (*month < 1 || *month > 12 || *day < 1 || *day > 31 || *hours > 23 || *minutes > 59 ||
        seconds > 59)
        return std::nullopt;
    constexpr int kFirstYearOf1900s = 69;
    std::tm local{};
    local.tm_year = *year >= kFirstYearOf1900s ? *year : *year + 100;  // years since 1900
    local.tm_mon = *month - 1;
    local.tm_mday = *day;
    local.tm_hour = *hours;
    local.tm_min = *minutes;
    local.tm_sec = seconds;
    local.tm_isdst = -1;  // the zone's rules decide whether summer time was in force
    return local;
}

bool fromSysop(const rbbs::Record& header, std::string_view sysopUserName) {
    std::string from = recordText(header, rbbs::kHeaderFrom, rbbs::kHeaderFromWidth);
    if (std::any_of(from.begin(), from.end(),
                    [](char c) { return isControlByte(static_cast<std::uint8_t>(c)); })) {
        return false;
    }
    text::trimText(from);  // blanks alone: no CR or LF is left in it
    from = upperAscii(from);
    if (from == rbbs::kSysopAlias) return true;
    std::string sysop(sysopUserName);
    text::trimText(sysop);
    return !sysop.empty() && from == upperAscii(sysop);
}

std::optional<std::string> attachedFiles(const rbbs::Record& header,
                                         std::span<const std::uint8_t> text,
                                         const PostSettings& settings) {
    if (!settings.netmail) return std::nullopt;
    const std::optional<std::string_view> line = rbbs::firstLine(text);
    if (!line) return std::nullopt;
    const std::optional<rbbs::AddressLine> address = messageAddressLine(header, *line, settings);
    if (!address || !address->attachSubject) return std::nullopt;
    return address->subject;
}

BuiltMessage buildNativeMessage(const rbbs::Record& header, std::span<const std::uint8_t> text,
                                std::size_t length, const PostSettings& settings,
                                std::string_view identity, std::string_view trailer,
                                const std::optional<std::string>& attachNames) {
    length = std::min(length, text.size());
    const PostAddressing addressing = postAddressing(header, text, settings, attachNames);
    const fido::StoredMessageHeader out =
        storedHeader(header, postNames(header, settings, addressing), addressing, settings.own);

    BuiltMessage result;
    result.attachRefused = addressing.attachRefused;
    result.crashRefused = addressing.crashRefused;
    result.addressRefused = addressing.addressRefused;
    Bytes& message = result.bytes;
    message.assign(out.bytes.begin(), out.bytes.end());
    message += routingLines(addressing.destination, settings);
    message += identity;
    message +=
        outgoingBody(text, std::min(addressing.bodyStart, length), length, !settings.netmail);
    message += "\r\n";
    message += trailer;
    message += '\0';
    return result;
}

}  // namespace tw::exporter
