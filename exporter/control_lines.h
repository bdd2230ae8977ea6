// The control lines (kludges) that open the body of an outgoing message.
//
// Netmail to another zone carries INTL (FTS-4001), netmail to a point TOPT;
// in an area with option I every message also carries MSGID (FTS-0009),
// TZUTC (FTS-4008) and CHRS (FTS-5003), and netmail INTL even within one
// zone and a Via line (FTS-4009) at its end; a caller's reply whose
// original kept its MSGID also carries REPLY (FTS-0009). Each line is 0x01,
// the kludge, CR LF.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "common/format/fido_address.h"

namespace tw::exporter {

// The board's text is code page 437.
inline constexpr std::string_view kChrsLine =
    "\x01"
    "CHRS: CP437 2\r\n";

// "\x01INTL <dest zone>:<net>/<node> <orig zone>:<net>/<node>" CR LF; points
// are not part of it.
std::string intlLine(const fido::Address& destination, const fido::Address& origin);
// "\x01TOPT <point>" CR LF.
std::string toptLine(std::int16_t point);
// "\x01MSGID: <zone>:<net>/<node> <serial>" CR LF, the serial as eight
// lower-case hexadecimal digits.
std::string msgidLine(const fido::Address& origin, std::uint32_t serial);
// "\x01REPLY: <msgid>" CR LF, msgid as wellFormedMsgid (reply_link.h) has
// found it, so that it holds no line end and no control byte.
std::string replyLine(std::string_view msgid);
// "\x01TZUTC: <offset>" CR LF: hours and minutes, a minus sign for offsets
// west of UTC and no sign otherwise ("0100", "-0500", "0000").
std::string tzutcLine(long offsetSeconds);

// The host's offset from UTC at `when`, east positive, as the C library's
// local time gives it (so TZ counts).
long utcOffsetSeconds(std::time_t when);

// "\x01Via <zone>:<net>/<node> @YYYYMMDD.HHMMSS.UTC Tidewick <version>" CR LF
// (FTS-4009): the moment `when` in UTC.
std::string viaLine(const fido::Address& own, std::time_t when);

// MSGID, REPLY (when replyTo, the original's MSGID, is not empty), TZUTC
// and CHRS, in that order: what option I puts behind any INTL and TOPT lines.
std::string identityLines(const fido::Address& origin, std::uint32_t serial, long offsetSeconds,
                          std::string_view replyTo = {});

}  // namespace tw::exporter
