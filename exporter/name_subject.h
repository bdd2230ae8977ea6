// Names and subjects brought into FidoNet form before a native message leaves.
#pragma once

#include <string>
#include <string_view>

namespace tw::exporter {

// Capitalises each word; a name beginning with "sysop" becomes sysopName.
void normaliseName(std::string& name, std::string_view sysopName);
// "(R)" becomes "Re: "; a subject without small letters is recased by restoreCase.
void normaliseSubject(std::string& subject);
// A recased copy of text, of the same length.
std::string restoreCase(std::string_view text);

}  // namespace tw::exporter
