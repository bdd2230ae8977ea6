// Console output. Every line of both programs goes to standard output.
#pragma once

#include <string>
#include <string_view>

namespace tw::console {

void print(std::string_view text);

// printf-style formatting into a std::string, for the programs' console texts.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// "No" for 0 or less, else the number; used by the step result lines.
std::string countText(int n);
// "s" when n is 0 or above 1, else "".
const char* pluralEnding(int n);

// Three backspaces rub out the three dots a step printed before its work.
inline constexpr std::string_view kRubOut = "\b\b\b";

}  // namespace tw::console
