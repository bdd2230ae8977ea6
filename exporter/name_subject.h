// Names and subjects brought into FidoNet form before a post leaves.
#pragma once

#include <string>
#include <string_view>

namespace tw::exporter {

// Which header field a name stands in.
enum class NameField {
    From,
    To,           // echo mail, or netmail to this node
    ToOtherNode,  // netmail to another node
};

// Capitalises each word; a name beginning with "sysop" becomes sysopName.
// In the from field only the board's own name SYSOP itself does: the author
// is the sender the network sees, and a caller whose name merely begins with
// those letters ("SYSOPHELPER") must not send mail under the sysop's name.
// In netmail to another node no name does: "SYSOP" there is that node's
// sysop, whom its tosser knows by that name, and it goes out as "Sysop".
// `name` is the board's field as it stands, NUL and control bytes included:
// they are tested before they become blanks, so "SYSOP\r" stays a caller's.
void normaliseName(std::string& name, std::string_view sysopName, NameField field);
// "(R)" becomes "Re: "; a subject without small letters is recased by restoreCase.
void normaliseSubject(std::string& subject);
// A recased copy of text, of the same length.
std::string restoreCase(std::string_view text);

}  // namespace tw::exporter
