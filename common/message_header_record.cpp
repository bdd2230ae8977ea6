/*
 * Decodes single fields of a message's header record on each call, keeping no state, and rewrites
 * its record count in place.
 */
#include "common/message_header_record.h"

#include <algorithm>
#include <string>

#include "common/bytes.h"
#include "common/record_fields.h"

namespace tw::rbbs {

std::int16_t messageNumber(const Record& record) { return numberFrom(record, kHeaderNumber); }

std::int16_t recordCount(const Record& record) {
    const std::int16_t count = numberFrom(record, kHeaderRecordCount);
    // Zero or a negative count reads as 1.
    return count < 1 ? std::int16_t{1} : count;
}

bool isImported(const Record& record) { return record[kHeaderImportMark] == kImportMark; }
bool isPrivate(const Record& record) { return record[kHeaderStatus] == kPrivateStatus; }
bool isActive(const Record& record) { return record[kHeaderActivity] == kActive; }

void setRecordCount(std::span<std::uint8_t, kRecordSize> record, int count, RecordCountForm form) {
    std::string text = numberText(count);
    // Text too wide for the field falls back to bare decimal digits.
    if (form == RecordCountForm::Board || text.size() > kHeaderRecordCountWidth) text = std::to_string(count);
    std::uint8_t* field = record.data() + kHeaderRecordCount;
    // Blanked first, so a shorter count leaves no old digits behind.
    blankField(field, kHeaderRecordCountWidth);
    // Digits beyond the field width are cut off, never written into the next field.
    std::copy_n(text.begin(), std::min(text.size(), kHeaderRecordCountWidth), field);
}

void setRecordCount(Bytes& message, int count, RecordCountForm form) {
    // The message must already hold at least kRecordSize bytes; nothing checks this here.
    setRecordCount(std::span<std::uint8_t, kRecordSize>(reinterpret_cast<std::uint8_t*>(message.data()), kRecordSize),
                   count, form);
}

}  // namespace tw::rbbs
