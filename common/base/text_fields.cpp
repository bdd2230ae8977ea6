/*
 * Cuts up text in memory: trimming changes the caller's string, splitting returns copies, and
 * editedText returns a view that is valid only as long as the caller's buffer.
 */
#include "common/base/text_fields.h"

#include <algorithm>

namespace tw::text {

namespace {

// Written by Windows editors in front of a UTF-8 text.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// Ctrl-Z: where DOS text mode ends a file.
constexpr char kEndOfFile = '\x1A';

}  // namespace

std::string& trimText(std::string& text) {
    // In an all-blank text the search finds nothing, and min turns npos into the size, so
    // everything is erased.
    text.erase(0, std::min(text.find_first_not_of(' '), text.size()));
    const auto last = text.find_last_not_of(" \r\n");
    text.erase(last == std::string::npos ? 0 : last + 1);
    return text;
}

std::vector<std::string> splitFields(std::string_view text, char separator) {
    std::vector<std::string> fields;
    if (text.empty()) return fields;
    std::size_t start = 0;
    while (true) {
        const auto next = text.find(separator, start);
        if (next == std::string_view::npos) {
            fields.emplace_back(text.substr(start));
            return fields;
        }
        // Neighbouring separators give an empty field: "a,,b" has three fields.
        fields.emplace_back(text.substr(start, next - start));
        start = next + 1;
    }
}

std::string_view editedText(std::string_view textModeContent) {
    if (textModeContent.starts_with(kByteOrderMark)) {
        textModeContent.remove_prefix(kByteOrderMark.size());
    }
    // Without a Ctrl-Z, find gives npos and substr keeps the whole rest.
    return textModeContent.substr(0, textModeContent.find(kEndOfFile));
}

}  // namespace tw::text
