/*
 * Reads a written FidoNet address from left to right, cutting off each part at its separator and
 * handing it to readPart for blanks and range. The first part that fails ends the whole parse, so
 * no half-filled address is returned.
 */
#include "common/format/fido_address.h"

#include "common/base/bytes.h"

namespace tw::fido {

namespace {

constexpr char kZoneSeparator = ':';
constexpr char kNetSeparator = '/';
constexpr char kPointSeparator = '.';
constexpr std::string_view kBlanks = " \t";

// One part: digits with blanks around them, at least `lowest`.
std::optional<std::int16_t> readPart(std::string_view text, int lowest) {
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return std::nullopt;
    text = text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
    const auto value = readDigits(text, kHighestAddressPart);
    if (!value || *value < lowest) return std::nullopt;
    return static_cast<std::int16_t>(*value);
}

}  // namespace

std::optional<WrittenAddress> parseAddress(std::string_view text) {
    WrittenAddress written;
    // The zone is cut off first, so the search for the slash sees only what follows the colon.
    // "2:100/20.5" leaves "100/20.5", then "20.5".
    if (const auto colon = text.find(kZoneSeparator); colon != std::string_view::npos) {
        const auto zone = readPart(text.substr(0, colon), 1);
        if (!zone) return std::nullopt;
        written.address.zone = *zone;
        written.zoneWritten = true;
        text.remove_prefix(colon + 1);
    }
    const auto slash = text.find(kNetSeparator);
    if (slash == std::string_view::npos) return std::nullopt;
    const auto net = readPart(text.substr(0, slash), 1);
    if (!net) return std::nullopt;
    written.address.net = *net;
    text.remove_prefix(slash + 1);
    const auto dot = text.find(kPointSeparator);
    // Without a dot, dot is npos and substr takes all the remaining text as the node.
    const auto node = readPart(text.substr(0, dot), 0);
    if (!node) return std::nullopt;
    written.address.node = *node;
    if (dot != std::string_view::npos) {
        // A second dot stays in this text, where readPart refuses it.
        const auto point = readPart(text.substr(dot + 1), 0);
        if (!point) return std::nullopt;
        written.address.point = *point;
        written.pointWritten = true;
    }
    return written;
}

}  // namespace tw::fido
