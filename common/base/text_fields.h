// Text helpers shared by every part of the programs: trimming, splitting
// into fields, and the text a sysop edits.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tw::text {

// Leading blanks and trailing blanks, CR and LF removed, in place.
std::string& trimText(std::string& text);
// The fields between separators; an empty text has none, a text without
// the separator one.
std::vector<std::string> splitFields(std::string_view text, char separator);

// The text of a file that a sysop edits (the configuration file, an area's
// ORIGIN file), from its text-mode content: without a UTF-8 byte-order mark
// at its very start, which Windows editors write, and up to a Ctrl-Z, where
// DOS text mode ends a file.
std::string_view editedText(std::string_view textModeContent);

}  // namespace tw::text
