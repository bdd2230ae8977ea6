// The message header record of the messages file (layout in
// record_format.h): the fields that the programs and twdump read from it.
#pragma once

#include <cstdint>

#include "common/record_format.h"

namespace tw::rbbs {

std::int16_t messageNumber(const Record& record);  // from offset 1; 0: no header
std::int16_t recordCount(const Record& record);    // from offset 116; below 1 is 1
bool isImported(const Record& record);             // ';' at offset 63
bool isPrivate(const Record& record);              // '*' at offset 0
bool isActive(const Record& record);               // 0xE1 at offset 115

// Writes count into the record-count field: the putField form when it fits
// the four characters, else the bare digits cut to the field (a count is at
// most 9999 where this is used).
void setRecordCount(Record& record, int count);

}  // namespace tw::rbbs
