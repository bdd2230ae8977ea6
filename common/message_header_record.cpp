/*
 * Reads single facts of a message out of its header record and writes its record count back. The
 * functions work on a record in memory and touch no file, so a changed record still has to be
 * written by the caller.
 */
#include "common/message_header_record.h"

#include <algorithm>
#include <string>

#include "common/bytes.h"
#include "common/record_fields.h"

namespace tw::rbbs {

std::int16_t messageNumber(const Record& record) { return numberFrom(record, kHeaderNumber); }

// A blank or damaged count becomes 1, so a walk that steps by this value moves on by at least the
// header itself.
std::int16_t recordCount(const Record& record) {
    const std::int16_t count = numberFrom(record, kHeaderRecordCount);
    return count < 1 ? std::int16_t{1} : count;
}

bool isImported(const Record& record) { return record[kHeaderImportMark] == kImportMark; }
bool isPrivate(const Record& record) { return record[kHeaderStatus] == kPrivateStatus; }
bool isActive(const Record& record) { return record[kHeaderActivity] == kActive; }

void setRecordCount(Record& record, int count) {
    const std::string text = numberText(count);
    if (text.size() <= kHeaderRecordCountWidth) {
        putField(record, kHeaderRecordCount, kHeaderRecordCountWidth, count);
        return;
    }
    // putField would let a longer text run past the field into the bytes at offset 120. Cutting
    // keeps the leading digits: 12345 is stored as 1234.
    const std::string digits = std::to_string(count);
    blankField(record.data() + kHeaderRecordCount, kHeaderRecordCountWidth);
    std::copy_n(digits.begin(), std::min(digits.size(), kHeaderRecordCountWidth),
                record.begin() + kHeaderRecordCount);
}

}  // namespace tw::rbbs
