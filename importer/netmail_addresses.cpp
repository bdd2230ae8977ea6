/*
 * Works out where a netmail message comes from and goes to, and whether that destination is this
 * node. The addresses start from the binary header fields, and control lines in the message text
 * then override them: INTL replaces zone, net and node of both ends, FMPT and TOPT the points. A
 * control line that is absent or does not parse leaves the earlier values standing. The ownership
 * test builds on the same merged result, so both views of a message agree.
 */
#include "importer/netmail_addresses.h"

#include <optional>

#include "common/base/bytes.h"
#include "common/format/message_format.h"
#include "common/format/stored_message.h"
#include "common/run/console.h"

namespace tw::importer {

namespace {

constexpr std::string_view kIntlKeyword = "INTL ";
constexpr std::string_view kFmptKeyword = "FMPT ";
constexpr std::string_view kToptKeyword = "TOPT ";
constexpr std::string_view kBlanks = " \t";

bool endsLine(char c) {
    const auto b = static_cast<std::uint8_t>(c);
    return b == fido::kCarriageReturn || b == fido::kLineFeed;
}

// What follows the keyword on the first control line that begins with it,
// up to the line's end; none when there is no such line.
std::optional<std::string_view> controlLineArgument(std::string_view text,
                                                    std::string_view keyword) {
    // Each search resumes one past the control character just found, otherwise the same line would
    // be found again. Only the first line with the keyword counts: when its argument is malformed,
    // no later one is tried.
    for (std::optional<std::size_t> at = fido::nextControlLine(text); at;
         at = fido::nextControlLine(text, *at + 1)) {
        const std::string_view rest = text.substr(*at + 1);
        if (!rest.starts_with(keyword)) continue;
        std::size_t end = keyword.size();
        while (end < rest.size() && !endsLine(rest[end])) ++end;
        return rest.substr(keyword.size(), end - keyword.size());
    }
    return std::nullopt;
}

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kBlanks);
    // Text of blanks alone gives an empty view; without this test substr would throw on npos.
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// "zone:net/node zone:net/node": both with their zones, nothing else.
std::optional<std::pair<fido::Address, fido::Address>> readIntl(std::string_view argument) {
    argument = trimmed(argument);
    const std::size_t gap = argument.find_first_of(kBlanks);
    if (gap == std::string_view::npos) return std::nullopt;
    const auto destination = fido::parseAddress(argument.substr(0, gap));
    const auto origin = fido::parseAddress(argument.substr(gap));
    // One address without a zone, or with a point, rejects the whole line, so the two ends never
    // come from different sources.
    if (!destination || !origin || !destination->zoneWritten || !origin->zoneWritten ||
        destination->pointWritten || origin->pointWritten) {
        return std::nullopt;
    }
    return std::pair{destination->address, origin->address};
}

std::optional<std::int16_t> readPoint(std::string_view text, std::string_view keyword) {
    const auto argument = controlLineArgument(text, keyword);
    if (!argument) return std::nullopt;
    const auto point = readDigits(trimmed(*argument), fido::kHighestAddressPart);
    if (!point) return std::nullopt;
    return static_cast<std::int16_t>(*point);
}

fido::Address headerAddress(const fido::StoredMessageHeader& header, std::size_t zone,
                            std::size_t net, std::size_t node, std::size_t point) {
    return fido::Address{fido::headerWord(header, zone), fido::headerWord(header, net),
                         fido::headerWord(header, node), fido::headerWord(header, point)};
}

}  // namespace

NetmailAddresses netmailAddresses(const fido::StoredMessageHeader& header, std::string_view text) {
    NetmailAddresses result;
    result.origin =
        headerAddress(header, fido::kOrigZone, fido::kOrigNet, fido::kOrigNode, fido::kOrigPoint);
    result.destination =
        headerAddress(header, fido::kDestZone, fido::kDestNet, fido::kDestNode, fido::kDestPoint);
    if (const auto argument = controlLineArgument(text, kIntlKeyword)) {
        if (const auto intl = readIntl(*argument)) {
            result.intl = true;
            // INTL carries no points, so the header's points are saved before the whole address is
            // overwritten and then put back.
            const std::int16_t destinationPoint = result.destination.point;
            const std::int16_t originPoint = result.origin.point;
            result.destination = intl->first;
            result.destination.point = destinationPoint;
            result.origin = intl->second;
            result.origin.point = originPoint;
        }
    }
    if (const auto point = readPoint(text, kFmptKeyword)) result.origin.point = *point;
    if (const auto point = readPoint(text, kToptKeyword)) result.destination.point = *point;
    return result;
}

// Zone and point are left out when 0: zone 2, net 280, node 5, point 0 gives "2:280/5", and the
// same with zone 0 and point 3 gives "280/5.3".
std::string addressText(const fido::Address& a) {
    std::string text = a.zone != 0 ? console::format("%i:%i/%i", a.zone, a.net, a.node)
                                   : console::format("%i/%i", a.net, a.node);
    if (a.point != 0) text += console::format(".%i", a.point);
    return text;
}

bool isForThisNode(const fido::StoredMessageHeader& header, std::string_view text,
                   const fido::Address& own) {
    const NetmailAddresses addresses = netmailAddresses(header, text);
    const fido::Address noNode{0, 0, 0, 0};
    // A header with no destination at all and no usable INTL line counts as ours. The raw header
    // is tested, not the merged address, so a TOPT line alone does not change this.
    if (!addresses.intl && headerAddress(header, fido::kDestZone, fido::kDestNet, fido::kDestNode,
                                         fido::kDestPoint) == noNode) {
        return true;
    }
    const fido::Address& to = addresses.destination;
    // A destination zone of 0 matches whatever our zone is, but the point must be equal: for own
    // address 2:280/5, a message to 280/5 is ours and one to 2:280/5.3 is not.
    return to.net == own.net && to.node == own.node && (to.zone == 0 || to.zone == own.zone) &&
           to.point == own.point;
}

}  // namespace tw::importer
