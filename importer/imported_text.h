// The RBBS text of an imported message: everything behind its 128-byte
// header record. The header-copy line (without option U), the information
// block (netmail areas), then the body: the stored text, its lines ended
// with 0xE3 and broken by a word wrap at 80 columns.
//
// Without option U the body carries the marks of common/format/imported_text_marks.h
// (line-end groups, doubled 0x01, escaped 0xE3), from which a rescan gives
// the received message back. With option U line ends are plain 0xE3,
// trailing blanks go, control lines are dropped, and a 0xE3 of the stored
// text becomes '?'. Either way no byte of the stored text ends a line on the
// board but its line ends.
#pragma once

#include <cstddef>
#include <string_view>

#include "common/base/bytes.h"
#include "common/format/stored_message.h"

namespace tw::importer {

struct TextOptions {
    bool optionU = false;  // no header copy, plain line ends, control lines dropped
    bool netmail = false;  // option M: the information block
    // 0x8D ends a line (the soft carriage return). Off for mail whose
    // CHRS or CHARSET line names a set in which 0x8D is a character.
    bool softCarriageReturns = true;
};

// Appends the header-copy line, the information block and the body to out;
// out.size() is the output position on entry and on return. storedText is
// the stored message's text as received: from offset 190 up to its first
// NUL. The line-end bytes at its end (none or many) make one last line end;
// without option U its line-end group keeps them and the NUL, so that the
// rescan gives the text back up to its end. The information block shows
// the addresses of netmailAddresses. Stops and returns false as soon as out
// would hold more than limit bytes (the message does not fit the output
// buffer); out then holds a partial text. REQUIRES: out.size() <= limit.
bool buildImportedText(Bytes& out, const fido::StoredMessageHeader& headerCopy,
                       std::string_view storedText, const TextOptions& options, std::size_t limit);

}  // namespace tw::importer
