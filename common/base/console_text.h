// The text of console messages, built without printing them: what every
// part of the programs (the formats' codecs among them) uses to word a
// warning or an error. Printing is console.h's.
#pragma once

#include <string>
#include <string_view>

namespace tw::console {

// printf-style formatting into a std::string, for the programs' console texts.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// A message about a file or directory that the host refused, with the
// host's reason in parentheses at the end of its last line, before the line
// end ("...File X\n" -> "...File X (Permission denied)\n"). An empty reason
// leaves the message as it is.
std::string withReason(std::string message, std::string_view reason);

// "No" for 0 or less, else the number; used by the step result lines.
std::string countText(int n);
// "s" when n is 0 or above 1, else "".
const char* pluralEnding(int n);

// Three backspaces rub out the three dots a step printed before its work.
inline constexpr std::string_view kRubOut = "\b\b\b";

}  // namespace tw::console
