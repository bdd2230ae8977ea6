/*
 * Reads and writes decimal numbers at a given offset of a record.
 */
#include "common/format/record_fields.h"

#include <algorithm>
#include <span>
#include <string>

#include "common/base/bytes.h"

namespace tw::rbbs {

std::int16_t numberFrom(const Record& record, std::size_t offset) {
    return wrap16(readNumber(std::span<const std::uint8_t>(record).subspan(offset)));
}

void putField(Record& record, std::size_t offset, std::size_t width, int value) {
    // Both limits stop at the record's end, so offset must not exceed kRecordSize, or the unsigned
    // subtraction wraps. Digits wider than the field run on into the next.
    blankField(record.data() + offset, std::min(width, kRecordSize - offset));
    const std::string text = numberText(value);
    std::copy_n(text.begin(), std::min(text.size(), kRecordSize - offset), record.begin() + offset);
}

}  // namespace tw::rbbs
