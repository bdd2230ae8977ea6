// Format: docs/formats.md, section "The RBBS messages file".
// The decimal-text fields of RBBS messages-file records, read and written
// the way the board reads and writes them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/format/record_format.h"

namespace tw::rbbs {

// A number read from offset to the end of the record: the field's width
// does not stop the reading, the blank behind every written field does.
std::int16_t numberFrom(const Record& record, std::size_t offset);

// Writes value into a field: blankField, then putNumber. The number may be
// wider than its field (the board's rule), never wider than what is left of
// the record.
void putField(Record& record, std::size_t offset, std::size_t width, int value);

}  // namespace tw::rbbs
