/*
 * Formats the control lines of outgoing messages as complete text, line end included, and leaves
 * it to the caller to place them. Addresses go through one helper that writes zone, net and node
 * without the point. The Via line works out its UTC date by integer arithmetic, while the offset
 * from UTC is asked of the host.
 */
#include "exporter/control_lines.h"

#include <cstdlib>

#include "common/host/host_file.h"
#include "common/run/console.h"
#include "common/run/version.h"

namespace tw::exporter {

namespace {

constexpr long kSecondsPerMinute = 60;
constexpr long kMinutesPerHour = 60;

std::string zoneNetNode(const fido::Address& address) {
    return console::format("%i:%i/%i", address.zone, address.net, address.node);
}

constexpr std::int64_t kSecondsPerDay = 86400;

struct CivilDate {
    std::int64_t year = 0;
    unsigned month = 0;  // 1 to 12
    unsigned day = 0;    // 1 to 31
};

// The proleptic Gregorian date of a day counted from 1970-01-01, without the
// C library's gmtime (which is not the same function on every host).
CivilDate civilFromDays(std::int64_t days) {
    days += 719468;  // from 0000-03-01, so that a leap day ends its year
    // An era is 400 years, or 146097 days. Division truncates toward zero, so negative days are
    // shifted first to round down: day -1 falls in era -1 as its day 146096.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<std::uint64_t>(days - era * 146097);
    // Takes out the leap days so that dividing by 365 gives 0 to 399: the era's last day, 146096,
    // becomes 145999 and gives year 399.
    const std::uint64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::uint64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Five months from March on span 153 days. Day 31 gives month 1, April, and the next line
    // makes it day 1.
    const std::uint64_t shiftedMonth = (5 * dayOfYear + 2) / 153;  // 0 is March
    CivilDate date;
    date.day = static_cast<unsigned>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    date.month = static_cast<unsigned>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    // The counted year begins in March, so January and February belong to the next calendar year.
    date.year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (date.month <= 2 ? 1 : 0);
    return date;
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
    // The sign is written once, apart from the digits: -16200 seconds are -270 minutes and give
    // "-0430".
    const long magnitude = std::labs(minutes);
    return console::format("\x01TZUTC: %s%02li%02li\r\n", minutes < 0 ? "-" : "",
                           magnitude / kMinutesPerHour, magnitude % kMinutesPerHour);
}

std::string viaLine(const fido::Address& own, std::time_t when) {
    const auto seconds = static_cast<std::int64_t>(when);
    std::int64_t days = seconds / kSecondsPerDay;
    std::int64_t ofDay = seconds % kSecondsPerDay;
    // Before 1970 the remainder is negative: -1 second becomes day -1 at second 86399, or
    // 23:59:59.
    if (ofDay < 0) {
        ofDay += kSecondsPerDay;
        --days;
    }
    const CivilDate date = civilFromDays(days);
    const auto secondsOfDay = static_cast<long>(ofDay);
    return console::format("\x01Via %s @%04d%02u%02u.%02ld%02ld%02ld.UTC Tidewick %s\r\n",
                           zoneNetNode(own).c_str(), static_cast<int>(date.year), date.month,
                           date.day, secondsOfDay / 3600, secondsOfDay / 60 % 60, secondsOfDay % 60,
                           kVersionText);
}

long utcOffsetSeconds(std::time_t when) { return host::utcOffsetSeconds(when); }

std::string identityLines(const fido::Address& origin, std::uint32_t serial, long offsetSeconds,
                          std::string_view replyTo) {
    std::string lines = msgidLine(origin, serial);
    if (!replyTo.empty()) lines += replyLine(replyTo);
    return lines + tzutcLine(offsetSeconds) + std::string(kChrsLine);
}

}  // namespace tw::exporter
