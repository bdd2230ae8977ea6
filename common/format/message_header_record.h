// Format: docs/formats.md, section "Message header record".
// The message header record of the messages file (layout in
// record_format.h): the fields that the programs and twdump read from it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "common/base/bytes.h"
#include "common/format/record_format.h"

namespace tw::rbbs {

// The name under which the board's sysop posts and is written to besides
// the sysop's name in the users file.
inline constexpr std::string_view kSysopAlias = "SYSOP";

std::int16_t messageNumber(const Record& record);  // from offset 1; 0: no header
std::int16_t recordCount(const Record& record);    // from offset 116; below 1 is 1
bool isImported(const Record& record);             // ';' at offset 63
bool isPrivate(const Record& record);              // '*' at offset 0
bool isActive(const Record& record);               // 0xE1 at offset 115

// The activity byte: active (on the board, and for twexport to send when it
// is a caller's post) or killed (the message has left the chain's messages).
void setActive(Record& record);  // 0xE1 at offset 115
void setKilled(Record& record);  // 0xE2 at offset 115
// The import mark gives way to the time's ':' at offset 63, so that the
// record is no imported message (which a later run would revive); a record
// without the mark stays as it is.
void clearImportMark(Record& record);

// The fields of a header record as a message is put on the board, by the
// importer or by a caller. Texts are written from the field's first byte,
// blank padded; a longer text is cut to its field.
struct HeaderFields {
    int number = 0;          // 1 to 9999: the digits from offset 1
    bool isPrivate = false;  // the status byte '*', else a blank
    std::string_view from;
    std::string_view to;
    // The board's "hh:mm:ss"; the importer's "hh:mm;ss" carries the import
    // mark at offset 63.
    std::string_view time;
    std::string_view date;  // mm-dd-yy
    std::string_view subject;
    std::string_view password;  // the importer's; a caller's post has none
};

// The one encoder of a header record: the fields above, the activity byte
// 0xE1, zero bytes at 120 and 121 and blanks everywhere else. The record
// count is left blank: setRecordCount writes it, in the writer's form, once
// the message's records are counted. REQUIRES: number 1 to 9999.
Record encodeHeaderRecord(const HeaderFields& fields);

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
