/*
 * Builds marker records and recognises them by their opening text. startImportingNumber reads at a
 * fixed offset without checking the text, so beginsWith has to settle first what the record is.
 */
#include "common/format/marker_record.h"

#include <algorithm>
#include <span>

#include "common/base/bytes.h"
#include "common/base/console_text.h"

namespace tw::rbbs {

Record markerRecord(std::string_view text) {
    Record record;
    record.fill(' ');
    // One byte is kept for the NUL: a text of 200 bytes is cut to 127, with the NUL at offset 127.
    const std::size_t n = std::min(text.size(), kRecordSize - 1);
    std::copy_n(text.begin(), n, record.begin());
    record[n] = 0;
    return record;
}

bool beginsWith(const Record& record, std::string_view text) {
    return text.size() <= kRecordSize &&
           std::equal(text.begin(), text.end(), record.begin(),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

std::string startImportingText(int number) {
    return console::format("%s %i", std::string(kStartImporting).c_str(), number);
}

int startImportingNumber(const Record& record) {
    return readNumber(std::span<const std::uint8_t>(record).subspan(kStartImportingNumber));
}

}  // namespace tw::rbbs
