/*
 * Reads and writes the 128-byte message header record in place, at the fixed offsets of
 * record_format.h. encodeHeaderRecord builds a complete, active record except for its record
 * count, which setRecordCount fills in afterwards. The functions keep no state between calls;
 * setActive, setKilled and clearImportMark touch at most one byte of a record.
 */
#include "common/format/message_header_record.h"

#include <algorithm>
#include <string>

#include "common/base/bytes.h"
#include "common/format/record_fields.h"

namespace tw::rbbs {

namespace {

// Text blank padded to its field, cut to the field.
void putText(Record& record, std::size_t offset, std::size_t width, std::string_view text) {
    std::uint8_t* field = record.data() + offset;
    blankField(field, width);
    std::copy_n(text.begin(), std::min(text.size(), width), field);
}

}  // namespace

std::int16_t messageNumber(const Record& record) { return numberFrom(record, kHeaderNumber); }

std::int16_t recordCount(const Record& record) {
    const std::int16_t count = numberFrom(record, kHeaderRecordCount);
    // A count of 0 or less becomes 1, so a caller that steps by it still gets past the header
    // itself.
    return count < 1 ? std::int16_t{1} : count;
}

bool isImported(const Record& record) { return record[kHeaderImportMark] == kImportMark; }
bool isPrivate(const Record& record) { return record[kHeaderStatus] == kPrivateStatus; }
bool isActive(const Record& record) { return record[kHeaderActivity] == kActive; }

void setActive(Record& record) { record[kHeaderActivity] = kActive; }
void setKilled(Record& record) { record[kHeaderActivity] = kKilled; }

void clearImportMark(Record& record) {
    // A time of "12:34;56" becomes "12:34:56": offset 63 is the sixth byte of the time field,
    // which starts at 58.
    if (isImported(record)) record[kHeaderImportMark] = ':';
}

Record encodeHeaderRecord(const HeaderFields& fields) {
    Record record;
    record.fill(' ');
    record[kHeaderStatus] = fields.isPrivate ? kPrivateStatus : ' ';
    putText(record, kHeaderNumber, kHeaderNumberWidth, std::to_string(fields.number));
    putText(record, kHeaderFrom, kHeaderFromWidth, fields.from);
    putText(record, kHeaderTo, kHeaderToWidth, fields.to);
    // The import mark lies inside this text, so the caller's time alone decides whether isImported
    // holds for the record.
    putText(record, kHeaderTime, kHeaderTimeWidth, fields.time);
    putText(record, kHeaderDate, kHeaderDateWidth, fields.date);
    putText(record, kHeaderSubject, kHeaderSubjectWidth, fields.subject);
    putText(record, kHeaderPassword, kHeaderPasswordWidth, fields.password);
    setActive(record);
    std::fill_n(record.begin() + kHeaderZero, kHeaderZeroWidth, std::uint8_t{0});
    return record;
}

void setRecordCount(std::span<std::uint8_t, kRecordSize> record, int count, RecordCountForm form) {
    std::string text = numberText(count);
    // numberText puts a blank before the digits: 12 is stored as " 12", but 1234 would take five
    // characters and so goes in as bare digits.
    if (form == RecordCountForm::Board || text.size() > kHeaderRecordCountWidth)
        text = std::to_string(count);
    std::uint8_t* field = record.data() + kHeaderRecordCount;
    blankField(field, kHeaderRecordCountWidth);
    std::copy_n(text.begin(), std::min(text.size(), kHeaderRecordCountWidth), field);
}

void setRecordCount(Bytes& message, int count, RecordCountForm form) {
    setRecordCount(std::span<std::uint8_t, kRecordSize>(
                       reinterpret_cast<std::uint8_t*>(message.data()), kRecordSize),
                   count, form);
}

}  // namespace tw::rbbs
