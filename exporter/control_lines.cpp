#include "exporter/control_lines.h"

#include <cstdlib>

#include "common/console.h"
#include "common/host_file.h"

namespace tw::exporter {

namespace {

constexpr long kSecondsPerMinute = 60;
constexpr long kMinutesPerHour = 60;

std::string zoneNetNode(const fido::Address& address) {
    return console::format("%i:%i/%i", address.zone, address.net, address.node);
}

}  // namespace

std::string intlLine(const fido::Address& destination, const fido::Address& origin) {
    return "\x01INTL " + zoneNetNode(destination) + " " + zoneNetNode(origin) + "\r\n";
}

std::string toptLine(std::int16_t point) { return console::format("\x01TOPT %i\r\n", point); }

std::string msgidLine(const fido::Address& origin, std::uint32_t serial) {
    return console::format("\x01MSGID: %s %08x\r\n", zoneNetNode(origin).c_str(),
                           static_cast<unsigned>(serial));
}

std::string replyLine(std::string_view msgid) {
    return "\x01REPLY: " + std::string(msgid) + "\r\n";
}

std::string tzutcLine(long offsetSeconds) {
    // Whole minutes toward zero: an offset of seconds only is "0000".
    const long minutes = offsetSeconds / kSecondsPerMinute;
    const long magnitude = std::labs(minutes);
    return console::format("\x01TZUTC: %s%02li%02li\r\n", minutes < 0 ? "-" : "",
                           magnitude / kMinutesPerHour, magnitude % kMinutesPerHour);
}

long utcOffsetSeconds(std::time_t when) { return host::utcOffsetSeconds(when); }

std::string identityLines(const fido::Address& origin, std::uint32_t serial, long offsetSeconds,
                          std::string_view replyTo) {
    std::string lines = msgidLine(origin, serial);
    if (!replyTo.empty()) lines += replyLine(replyTo);
    return lines + tzutcLine(offsetSeconds) + std::string(kChrsLine);
}

}  // namespace tw::exporter
