// The stored message of a post: an RBBS message entered on the board.
//
// The 190-byte FidoNet header comes from the RBBS header record: names and
// subject in FidoNet form, the date as 'dd Mon yy  hh:mm:ss', the own node
// address. In netmail areas the first text line may be the address line: the
// destination [zone:]net/node[.point] and flag words such as " crash" or " attach:" (a file
// attach and a crash only for the sysop's own posts: they make the node send
// a file, or call a node directly). The body is the RBBS text with each 0xE3
// line end written as CR LF and nothing in it that the network reads as
// structure (no 0x01, no NUL, no AREA or SEEN-BY line), then one more CR LF,
// the trailer and a NUL.
//
// Everything here is a pure function over bytes: the caller reads the
// records and the ORIGIN file (the trailer) and writes the result.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/base/bytes.h"
#include "common/format/address_line.h"
#include "common/format/fido_address.h"
#include "common/format/message_format.h"
#include "common/format/message_text.h"
#include "common/format/record_format.h"

namespace tw::exporter {

struct PostSettings {
    bool netmail = false;       // option M
    bool keepPrivate = false;   // option K: a private echo post keeps its Private bit
    bool localNetmail = false;  // option L: netmail carries the Local bit too
    bool controlLines = false;  // option I: INTL in all netmail, MSGID, TZUTC, CHRS
    fido::Address own;          // the node's address in the area
    std::string sysopName;
    std::string sysopUserName;  // the sysop's name in the users file
};

// A month number outside 1 to 12 is written as "Jan", so the field always
// holds a month name a reader can parse.
inline constexpr std::string_view kFallbackMonth = "Jan";

// The 20 bytes of the date field: day, month name, year, two blanks, the
// eight time characters with ':' as the sixth and "00" for seconds that are
// not two digits, and a NUL.
std::array<std::uint8_t, fido::kDateWidth> dateField(const rbbs::Record& header);

// The local date and time at which the board dated the post: month, day
// and year (a two-digit year 69 to 99 in the 1900s, else in the 2000s) and
// hours, minutes and seconds (none written: 0). None when a field is not
// digits or out of range.
std::optional<std::tm> postLocalTime(const rbbs::Record& header);

// True when the from name of an RBBS header record is the sysop's: the name
// in the users file (empty: none) or "SYSOP". Compared as the board compares
// names: without leading and trailing blanks, letters in capitals. A control
// byte or NUL anywhere in the field makes it a caller's ("SYSOP\r" and
// "JANE DOE\0X" are not the sysop).
bool fromSysop(const rbbs::Record& header, std::string_view sysopUserName);

// The file list of a netmail post's honoured attach, as written, when it
// becomes the subject (no " request:" follows); none otherwise. The caller
// looks the files up on the host and hands the names it found to
// buildNativeMessage.
std::optional<std::string> attachedFiles(const rbbs::Record& header,
                                         std::span<const std::uint8_t> text,
                                         const PostSettings& settings);

// A built stored message and what the build noticed.
struct BuiltMessage {
    Bytes bytes;                  // header, body, trailer and the terminating NUL
    bool attachRefused = false;   // a caller's " attach:": sent as plain netmail
    bool crashRefused = false;    // a caller's " crash": sent routed as usual
    bool addressRefused = false;  // addressOutOfRange: the post stays on the board
};

// The whole stored message of a post, terminating NUL included. `text` is
// every byte of the text records; `length` is its textLength (bytes behind
// it are not body, but an address line may end there). The body begins with the
// netmail's INTL line (another zone, or any zone with controlLines) and TOPT
// line (a point), then `identity` (identityLines in an area with option I,
// else empty). `trailer` is what buildTrailer gives for the area.
// `attachNames` is the subject of an attach: the host's names of the files
// that attachedFiles listed (none: the list as written). The to name is the
// sysop's name for a name beginning with "sysop" only in echo mail and in
// netmail to the own address: another node's sysop keeps his to name. The
// result may be longer than the exporter's output buffer; the caller decides.
BuiltMessage buildNativeMessage(const rbbs::Record& header, std::span<const std::uint8_t> text,
                                std::size_t length, const PostSettings& settings,
                                std::string_view identity, std::string_view trailer,
                                const std::optional<std::string>& attachNames = std::nullopt);

}  // namespace tw::exporter
