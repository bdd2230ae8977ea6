// The message header record of the messages file (layout in
// record_format.h): the fields that the programs and twdump read from it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "common/bytes.h"
#include "common/record_format.h"

namespace tw::rbbs {

// The name under which the board's sysop posts and is written to besides
// the sysop's name in the users file.
inline constexpr std::string_view kSysopAlias = "SYSOP";

std::int16_t messageNumber(const Record& record);  // from offset 1; 0: no header
std::int16_t recordCount(const Record& record);    // from offset 116; below 1 is 1
bool isImported(const Record& record);             // ';' at offset 63
bool isPrivate(const Record& record);              // '*' at offset 0
bool isActive(const Record& record);               // 0xE1 at offset 115

// How a record count is written. The programs write it as every other
// number of theirs, with a leading blank; the board itself writes the bare
// digits from the field's first byte. Both read back the same.
enum class RecordCountForm { Program, Board };

// The one writer of the record-count field (offset 116, four characters):
// in the program form the putField text when it fits the field, else the
// bare digits; in the board form the bare digits, blank padded. Nothing is
// written outside the field: a count above 9999 is cut to its first four
// digits (every writer keeps counts at most 9999).
void setRecordCount(std::span<std::uint8_t, kRecordSize> record, int count,
                    RecordCountForm form = RecordCountForm::Program);
// The same, into the header record at the front of a message's bytes
// (at least one record long).
void setRecordCount(Bytes& message, int count, RecordCountForm form = RecordCountForm::Program);

}  // namespace tw::rbbs
