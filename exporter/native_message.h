// The stored message of a native RBBS message, one entered on the board.
//
// The 190-byte FidoNet header comes from the RBBS header record: names and
// subject in FidoNet form, the date as 'dd Mon yy  hh:mm:ss', the own node
// address. In netmail areas the first text line is the address line: the
// destination net/node and flag words such as " crash" or " attach:". The
// body is the RBBS text with each 0xE3 line end written as CR LF, then one
// more CR LF, the trailer and a NUL.
//
// Everything here is a pure function over bytes: the caller reads the
// records and the ORIGIN file (the trailer) and writes the result.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/bytes.h"
#include "common/message_format.h"
#include "common/record_format.h"

namespace tw::exporter {

struct NativeSettings {
    bool netmail = false;       // option M
    bool keepPrivate = false;   // option K: a private message keeps its Private bit
    bool localNetmail = false;  // option L: netmail carries the Local bit too
    std::int16_t zone = 1;
    std::int16_t net = 0;
    std::int16_t node = 0;
    std::string sysopName;
};

// The length of an RBBS text without the blanks, 0xE3 and NUL bytes at its end.
std::size_t textLength(std::span<const std::uint8_t> text);

// A month number outside 1 to 12 is written as "Jan", so the field always
// holds a month name a reader can parse.
inline constexpr std::string_view kFallbackMonth = "Jan";

// The 20 bytes of the date field: day, month name, year, two blanks, the
// eight time characters with ':' as the sixth, and a NUL.
std::array<std::uint8_t, fido::kDateWidth> dateField(const rbbs::Record& header);

// What the address line of a netmail message says.
struct AddressLine {
    bool hasAddress = false;  // the line holds a '/'
    std::int16_t net = 0;
    std::int16_t node = 0;
    std::uint16_t attributes = 0;
    std::optional<std::string> subject;  // the file list after " attach:" or " request:"
};

// Reads an address line (the bytes before the first 0xE3). Flag words are
// matched in the lowercased line, each with its leading blank.
AddressLine readAddressLine(std::string_view line);

// The whole stored message, terminating NUL included. `text` is every byte
// of the text records; `length` is its textLength (bytes behind it are not
// body, but an address line may end there). `trailer` is what buildTrailer
// gives for the area. The result may be longer than the exporter's output
// buffer; the caller decides.
Bytes buildNativeMessage(const rbbs::Record& header, std::span<const std::uint8_t> text,
                         std::size_t length, const NativeSettings& settings,
                         std::string_view trailer);

}  // namespace tw::exporter
