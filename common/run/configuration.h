// The configuration file and the command line, shared by both programs.
//
// The file is text, read line by line in chunks of at most 254 characters.
// A line whose first character is ';' is a comment; every other line is a
// content line, numbered from 1: the sysop name, the sysop's users-file name,
// the node address, the default origin text (exporter), then one area line
// of six comma-separated fields per area, or seven when the area has an
// address of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/format/fido_address.h"

namespace tw::config {

enum class Program { Importer, Exporter };

inline constexpr std::size_t kMaxAreas = 200;

// The area option letters either program knows; any other character of the
// options field draws a warning and is otherwise ignored.
inline constexpr std::string_view kOptionLetters = "MFUADKLIC";

// What an area's option letters say, read once with the area line: each
// letter counts wherever it stands in the options field (the line is
// upper-cased first, so lower case counts too). Below the letters, the rules
// that follow from more than one of them.
struct AreaOptions {
    bool netmail = false;           // M: a netmail area; every other area is an echo area
    bool keepMessages = false;      // F: the stored messages stay in the directory
    bool noHeaderCopy = false;      // U: imported messages keep no copy of the FidoNet header
    bool killedStayKilled = false;  // A: an imported message the sysop killed is not revived
    bool keepPrivate = false;       // K: a private echo post keeps its Private bit
    bool localNetmail = false;      // L: netmail carries the Local bit; 1.MSG is the tosser's
    bool controlLines = false;      // I: MSGID, TZUTC, CHRS (and INTL, Via in netmail)
    bool convertCharset = false;    // C: incoming text converted to code page 437

    // D in an echo area: a private post is killed unsent. Private netmail
    // always leaves, with its Private bit.
    bool holdPrivateEcho = false;
    // What 1.MSG of the directory is. In an echo area it is no message: the
    // import and export steps delete it. In a netmail area it is a message,
    // except under L, where it is the high-water mark of the tosser that
    // shares the directory and stays as the tosser left it.
    bool firstIsDeleted = false;
    bool firstIsMessage = false;
    bool tosserOwnsFirst = false;
    // /RESCAN rebuilds each imported message from the bytes the board kept:
    // under F they were not all imported, under U and C not kept as received.
    bool rescannable = false;
};

AreaOptions readAreaOptions(std::string_view letters);

// The names of files and directories are kept as written where the host's
// names are case-sensitive, upper-cased elsewhere (shownText); the host
// matches them case-blind either way.
struct Area {
    std::string name;  // upper-cased: the echo's tag
    std::string messagesFile;
    std::string usersFile;  // may be empty
    std::int16_t maxMessages = 0;
    std::string directory;  // no *.MSG mask, no trailing backslash (but "D:\"); "" = current
    std::string options;    // the options field as read
    AreaOptions set;        // what its letters say
    // The area's own address (an optional seventh field); none: the node line's.
    std::optional<fido::Address> address;
    int lineNumber = 0;  // the area line, counted over every line of the file
};

struct Configuration {
    std::string sysopName;
    // The sysop's name in the users file: the importer marks the sysop's mail
    // waiting under it; the exporter lets only the sysop's posts attach files.
    std::string sysopUserName;
    std::int16_t zone = 1;
    std::int16_t net = 0;
    std::int16_t node = 0;
    std::string originText;  // exporter only
    std::vector<Area> areas;
    // Console texts of the warnings the file gave, in the order of its lines;
    // the reader only collects them.
    std::vector<std::string> warnings;
};

// The address this node uses in an area: the area's own, else the node line's.
inline fido::Address ownAddress(const Configuration& configuration, const Area& area) {
    if (area.address) return *area.address;
    return fido::Address{configuration.zone, configuration.net, configuration.node, 0};
}

struct RunSwitches {
    std::optional<std::string> areaFilter;  // /A
    bool conversionMode = false;            // importer /OLD
    bool noUserMarks = false;               // importer /OLD, or a start-importing record
    bool rescanMode = false;                // exporter /RESCAN
};

// True when the area is selected by the /A switch (or there is none).
bool selected(const RunSwitches& switches, const Area& area);

void requireFile(const std::string& path, int lineNumber);       // FatalError when missing
void requireDirectory(const std::string& path, int lineNumber);  // FatalError when missing
// "looked for in DIR" for a name relative to the current directory DIR, the
// text that a message about a relative name not found ends with in
// parentheses; empty for a name that starts at a root or a drive.
std::string lookedFor(std::string_view name);

// A name or text from the command line as the programs take it: upper-cased,
// as DOS names are, except where the host's names are case-sensitive, where
// it stays as written so that messages name what the sysop can look for.
std::string shownText(std::string_view written);

// Reads the configuration file from its text-mode content (CR LF already
// read as LF). A UTF-8 byte-order mark at the very start is no part of the
// text, and a Ctrl-Z ends it, as DOS text mode ends a file. Lines are taken as a 255-byte line
// buffer takes them: at most 254 bytes, line feed included, so the rest of a longer line is a line
// of its own; a NUL byte ends the text of its line. The importer upper-cases every line, the
// exporter its area lines only. Every error is a FatalError with exit code 1; more than kMaxAreas
// areas are refused the same way. Only parses: no file or directory is looked for (see
// requireAreaFiles).
Configuration readConfiguration(std::string_view textModeContent, Program program);

// The files and directories the areas name exist: for each area in the
// order of the file, its messages file, its users file (when named) and its
// directory, each with requireFile / requireDirectory and the area's line.
void requireAreaFiles(const Configuration& configuration);

}  // namespace tw::config
