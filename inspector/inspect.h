// twdump: a read-only inspector for the files Tidewick works on.
//
// Each dump is a pure function over the bytes of one file, so that tests and
// fuzz targets can call it on any image: it never reads past the span, never
// touches the disk, and reports a file it cannot make sense of by throwing
// InspectError. Output is plain text for people (lines ending in a line
// feed), or one JSON value without a line end for scripts. In JSON, byte texts are strings whose
// code points are the byte values (bytes from 0x80 up become \u0080 to \u00ff), so every byte
// survives and the output stays ASCII.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tw::inspector {

// A file that is not what the command expects (too short, no whole record).
struct InspectError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The RBBS messages file: checkpoint values, the chain walk, what stands at
// the next free record. withText: below each message (on the chain, and a
// new one at the next free record) its text as the board shows it, one line
// per 0xE3, with the header-copy line, the line-end groups and control
// lines marked as what they are.
std::string dumpMessagesFile(std::span<const std::uint8_t> image, bool json, bool withText = false);

// One stored message: header fields, attribute bit names, the text with
// control lines and non-printing bytes shown visibly. Throws when the image
// is shorter than the 190-byte header.
std::string dumpStoredMessage(std::span<const std::uint8_t> image, bool json);

// The RBBS users file lookup of one name, probe by probe. Throws when the
// file holds no whole record.
std::string dumpUserLookup(std::span<const std::uint8_t> image, std::string_view name, bool json);

// Bytes shown visibly on one line: ^A for 0x01, <CR>, <LF>, \\ for a
// backslash, \" for a double quote, \xNN for every other byte outside
// 0x20 to 0x7E.
std::string visible(std::string_view bytes);

// The command line of twdump without the program name. Writes to out and
// err and returns the exit code: 0 done, 1 a file that cannot be read or
// makes no sense, 2 a usage error.
int runTwdump(const std::vector<std::string>& args, std::string& out, std::string& err);

// The usage text of twdump, as --help shows it.
std::string_view twdumpUsage();

}  // namespace tw::inspector
