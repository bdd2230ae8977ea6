// The RBBS text of an imported message: everything behind its 128-byte
// header record.
//
//   header-copy line   0x01, the 190 received header bytes (0xE3 written as
//                      0x01 0x1C, 0x01 as 0x01 0xFE), 0xE3   -- without option U
//   information block  origin and destination address, message flags in
//                      words, an empty line                   -- netmail areas
//   body               the stored text; lines end with 0xE3 and hold at most
//                      80 characters where a blank allows the break
//
// Without option U every received line end is kept as a line-end group
// (0xE3 0x01, the blanks that ended the line, the received line-end bytes,
// 0xE3) and a 0x01 of the text is doubled, so that the received message can
// be rebuilt from the RBBS text. With option U line ends are plain 0xE3,
// trailing blanks go, and control lines are dropped.
#pragma once

#include <cstddef>
#include <string_view>

#include "common/bytes.h"
#include "common/stored_message.h"

namespace tw::importer {

struct TextOptions {
    bool optionU = false;  // no header copy, plain line ends, control lines dropped
    bool netmail = false;  // option M: the information block
};

// Appends the header-copy line, the information block and the body to out;
// out.size() is the output position on entry and on return. storedText is
// the stored message's text from offset 190 on, ending with the CR LF that
// the import puts behind it. Stops and returns false as soon as out would
// hold more than limit bytes (the message does not fit the output buffer);
// out then holds a partial text. REQUIRES: out.size() <= limit.
bool buildImportedText(Bytes& out, const fido::StoredMessageHeader& headerCopy,
                       std::string_view storedText, const TextOptions& options, std::size_t limit);

// The pieces, for the tests and for callers that need one of them alone.
void appendHeaderCopyLine(Bytes& out, const fido::StoredMessageHeader& headerCopy);
void appendInformationBlock(Bytes& out, const fido::StoredMessageHeader& headerCopy);

}  // namespace tw::importer
