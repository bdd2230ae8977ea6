// Format: docs/formats.md, section "Marker records".
// Marker records: the text, a NUL, blanks to the end of the record. The
// high-water mark stands at the next free record after a run; a
// start-importing record there carries the number that the conference's
// numbering continues from.
#pragma once

#include <string>
#include <string_view>

#include "common/format/record_format.h"

namespace tw::rbbs {

Record markerRecord(std::string_view text);
bool beginsWith(const Record& record, std::string_view text);
std::string startImportingText(int number);  // "* Start Importing At %i"
// The number of a start-importing record.
int startImportingNumber(const Record& record);

}  // namespace tw::rbbs
