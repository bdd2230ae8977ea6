// Format: docs/formats.md, section "The FidoNet stored message (`*.MSG`)", "Attribute bits" and
// "What the exporter writes". The address line of a netmail message on the board: the first line of
// its text, where the caller writes the destination [zone:]net/node[.point]
// and flag words such as " crash" or " attach:" (a file attach and a crash
// only for the sysop's own posts: they make the node send a file, or call a
// node directly). twexport reads it to address the stored message, twboard
// to check a post before the post goes on the chain.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tw::rbbs {

// What the address line of a netmail message says.
struct AddressLine {
    std::optional<std::int16_t> zone;  // none: the own zone
    std::int16_t net = 0;
    std::int16_t node = 0;
    std::int16_t point = 0;
    std::uint16_t attributes = 0;
    std::optional<std::string> subject;  // the file list after " attach:" or " request:"
    bool attachSubject = false;          // the subject is the attach's file list, as written
    bool attachRefused = false;          // " attach:" in a caller's line: ignored
    bool crashRefused = false;           // " crash" in a caller's line: ignored
};

// The first line of a netmail text, when the text holds a line end: the
// address line ends at the first 0xE3 anywhere in the text, so a message
// that holds nothing but its address line is still addressed.
std::optional<std::string_view> firstLine(std::span<const std::uint8_t> text);

// Reads the first line of a netmail message (the bytes before the first
// 0xE3). It is an address line only when it begins, after blanks, with
// [zone:]net/node[.point] as fido::parseAddress reads it (decimal digits;
// zone and net 1 to 32767, node and point 0 to 32767) followed by a blank
// or the end of the line; otherwise the result is none
// and the line is body. The flag words of an address line are matched in
// the lowercased line, each with its leading blank. The file list after
// " attach:" keeps its letters as written (it names files of this host,
// which the caller finds); the one after " request:" is lowercased. In a
// line that is not the sysop's, " attach:" sets nothing and leaves the
// subject alone and " crash" sets nothing; every other word counts as
// usual. Control bytes and NUL of a file list become blanks.
std::optional<AddressLine> readAddressLine(std::string_view line, bool sysop);

// True when the first line of a netmail message begins, after blanks, with
// what is written as an address ([zone:]net/node[.point] in decimal digits,
// followed by a blank or the end of the line) but a number of it is out of
// range (zone or net 0, any part above 32767): the caller meant an address
// that no node has, so the message must not go to the own node as body.
bool addressOutOfRange(std::string_view line);

}  // namespace tw::rbbs
