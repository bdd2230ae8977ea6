// Format: docs/formats.md, section "The marks the programs leave".
// The marks that the importer leaves in the RBBS text of an imported
// message (the bytes behind its 128-byte header record), so that a rescan
// run of the exporter can give the received stored message back. Encoder
// and decoder stand side by side: each mark is written by one function
// below and read back by decodeImportedText, its inverse.
//
//   header-copy line   0x01, the 190 received header bytes, 0xE3; inside it
//                      0xE3 and 0x01 are escaped as 0x01, byte XOR 0xFF
//                      (0x01 0x1C and 0x01 0xFE)      -- without option U
//   information block  "Origin Address ........ zone:net/node.point" 0xE3
//                      "Destination Address ... zone:net/node.point" 0xE3
//                      "Message Flags ......... " flag words 0xE3 0xE3
//                                                     -- netmail areas
//                      (messages imported before whole addresses were
//                      shown hold net/node alone; the block reads the
//                      same way in either form)
//   body, without option U:
//     line-end group   0xE3 0x01, the blanks that ended the line, the
//                      received line-end bytes, 0xE3
//     final group      the last line-end group: 0xE3 0x01, the blanks, the
//                      line-end bytes at the very end of the received text
//                      (none or many), the NUL that ends the text, 0xE3.
//                      Messages imported before this mark was kept end in
//                      a plain group of CR LF, which the importer then put
//                      in place of whatever the text ended with
//     doubled 0x01     a 0x01 of the received text as 0x01 0x01
//     escaped 0xE3     a 0xE3 of the received text (the code page 437
//                      letter pi), escaped as in the header copy: 0x01 0x1C,
//                      so that it never ends a line on the board
//     word wrap        a 0xE3 inserted by the importer, dropped again
//
// The decoder drops every 0xE3 and every 0x01 that opens a line-end group
// and undoes the two escapes, and so gets the received bytes back. The
// received text holds no NUL (it ends at its first), so a decoded body that
// ends in one ended with a final group, and one that does not is of the
// older form.
//
// Inside the body a 0x01 mark is followed by 0x01 (doubled), 0x1C (escaped 0xE3),
// or the blanks and line-end bytes of a group, so each reads one way only. With option U the
// importer writes none of these marks into the body (plain 0xE3 line ends, control lines dropped)
// and keeps no header copy, so such a text cannot be decoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "common/base/bytes.h"
#include "common/format/message_format.h"
#include "common/format/record_format.h"
#include "common/format/stored_message.h"

namespace tw::rbbs {

// Opens the header-copy line and every line-end group, escapes a byte of
// the header copy and stands doubled for a 0x01 of the received text.
inline constexpr std::uint8_t kMarkByte = fido::kControlByte;
// An escaped byte is written as kMarkByte and the byte XOR this mask.
inline constexpr std::uint8_t kEscapeMask = 0xFF;

// The text that opens the information block; the decoder recognises the
// block by it.
inline constexpr std::string_view kInformationBlockMark = "Origin Address ........";

// The header-copy line: 0x01, the 190 header bytes exactly as they were
// read (0xE3 and 0x01 escaped), 0xE3. 192 to 382 bytes.
void appendHeaderCopyLine(Bytes& out, const fido::StoredMessageHeader& header);

// The information block of a netmail area: the origin and destination
// addresses as given, the flag words of the header's attribute word (each
// with its blank) or "<None>", then the end of the flags line and an empty
// line. REQUIRES: neither address text holds 0xE3.
void appendInformationBlock(Bytes& out, const fido::StoredMessageHeader& header,
                            std::string_view origin, std::string_view destination);

// A line-end group for one received line end (lineEnd: its CR, LF and 0x8D
// bytes as received). The blanks at the end of out, back to bodyStart at
// the furthest, move behind the 0x01, so that the board's line holds no
// trailing blanks.
void appendLineEndGroup(Bytes& out, std::size_t bodyStart, std::string_view lineEnd);

// The final group: the line-end bytes at the end of the received text
// (lineEnd, possibly empty) and the NUL that ends it, blanks moved as in
// appendLineEndGroup.
void appendFinalLineEndGroup(Bytes& out, std::size_t bodyStart, std::string_view lineEnd);

// True when a board line (the bytes between two 0xE3) is a line-end group
// as the two functions above write it: 0x01, then only blanks, CR, LF and
// 0x8D, and a NUL at the end of the final group.
bool isLineEndGroup(std::string_view line);

// A 0x01 of the received text.
void appendDoubledMarkByte(Bytes& out);

// A 0xE3 of the received text: 0x01 0x1C.
void appendEscapedLineEnd(Bytes& out);

// What decodeImportedText gives back: the received header and text.
struct ReceivedMessage {
    fido::StoredMessageHeader header;  // bytes the text does not hold are 0
    Bytes text;
    // The text ends with the NUL of a final group: it is the received text
    // up to and including the NUL that ended it. Otherwise (older imports,
    // damaged texts) it ends where the body ends.
    bool ended = false;
};

// The length of an imported message's text in its text records: without
// the blanks (and NULs) that fill the last record; the 0xE3 that ends the
// final group stays, so that the NUL in front of it is read.
std::size_t importedTextLength(std::span<const std::uint8_t> text);

// The inverse of the marks above over the text of an imported message:
// the header-copy line gives the 190 header bytes; an information block
// (text beginning with kInformationBlockMark) is passed over up to and
// including the first two 0xE3 in a row, or to the end of the text; the
// body up to length loses every 0xE3 and every lone 0x01 (0x01 0x01 gives
// one 0x01, 0x01 0x1C one 0xE3). `text` is every byte of the text records and `length` its
// text length. Never reads outside `text`.
ReceivedMessage decodeImportedText(std::span<const std::uint8_t> text, std::size_t length);

}  // namespace tw::rbbs
