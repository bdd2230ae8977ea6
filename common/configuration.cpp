/*
 * Reads the configuration text into a Configuration in one pass. readConfiguration takes one line
 * at a time, skips those that begin with ';' and chooses the reader by the position among the
 * remaining lines: four fixed lines, then area lines. A separate count of all lines read serves
 * the error messages. A line that a reader refuses ends the run through fail, so no partly read
 * result is returned in that case.
 */
#include "common/configuration.h"

#include <algorithm>

#include "common/bytes.h"
#include "common/console.h"
#include "common/fatal.h"
#include "common/host_file.h"

namespace tw::config {

namespace {

// The line buffer holds 255 bytes: 254 characters, line feed included, and
// the terminating NUL.
constexpr std::size_t kLineChunk = 254;

// Name, messages file, users file, message limit, directory and options, in this order. The users
// file and options may be blank, but their commas must stand.
constexpr std::size_t kAreaFieldCount = 6;
constexpr std::string_view kMessageMask = "*.MSG";

// A three-character directory such as D:\ keeps its backslash: it is a root.
constexpr std::size_t kDriveRootLength = 3;

// Content lines 1 to 4 come before the area lines.
enum ContentLine { kSysopNameLine = 1, kSysopUserNameLine = 2, kNodeLine = 3, kOriginLine = 4 };

// The next line as a 255-byte line buffer takes it. Advances pos past the
// bytes read; the text ends at the first NUL among them.
std::string nextLine(std::string_view content, std::size_t& pos) {
    // A line of 300 bytes comes back as two pieces, 254 and 46 bytes, and the caller counts each
    // as a line. The line feed stays in the text, so the readers trim it or stop before it.
    const std::size_t start = pos;
    while (pos < content.size() && pos - start < kLineChunk) {
        if (content[pos++] == '\n') break;
    }
    std::string_view chunk = content.substr(start, pos - start);
    // pos has already passed the whole piece, so bytes behind a NUL are dropped and do not turn up
    // as the next line.
    if (const auto nul = chunk.find('\0'); nul != std::string_view::npos)
        chunk = chunk.substr(0, nul);
    return std::string(chunk);
}

void upperCaseInPlace(std::string& text) { text = upperAscii(text); }

// Numbers outside 16 bits wrap and are not refused: 40000 becomes -25536.
std::int16_t readNumber16(std::string_view text) { return wrap16(readNumber(text)); }

void readSysopName(Configuration& configuration, std::string line, int lineNumber) {
    // Trimmed first, so that the blank looked for below stands between two words and not at the
    // end of the line.
    configuration.sysopName = trimText(line);
    if (configuration.sysopName.find(' ') == std::string::npos) {
        fail(console::format("Invalid Sysop Name on Line %i: '%s'\n", lineNumber,
                             configuration.sysopName.c_str()));
    }
}

// zone:net/node or net/node; the line is read as it stands, untrimmed.
void readNodeAddress(Configuration& configuration, std::string_view line, int lineNumber) {
    configuration.zone = 1;
    configuration.net = 0;
    configuration.node = 0;
    std::string_view rest = line;
    if (const auto colon = line.find(':'); colon != std::string_view::npos) {
        // The number ends at the first byte that is not a digit, so the whole line can be passed:
        // "2:5020/100" gives zone 2 here, then net 5020 and node 100 from the rest. Without a
        // colon the zone stays 1.
        configuration.zone = readNumber16(line);
        rest = line.substr(colon + 1);
    }
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos) {
        std::string shown(rest);
        // The line was not trimmed, so its line feed would otherwise break the quoted text of the
        // message.
        if (!shown.empty() && shown.back() == '\n') shown.pop_back();
        fail(console::format("Invalid Node Number on Line %i: '%s'\n", lineNumber, shown.c_str()));
    }
    configuration.net = readNumber16(rest);
    configuration.node = readNumber16(rest.substr(slash + 1));
}

// One area line; returns false when its fifth field is empty and the line
// defines no area.
bool readAreaLine(const std::string& line, int lineNumber, std::size_t areaCount, Area& area) {
    // A blank line also has too few fields and is refused, not skipped.
    std::vector<std::string> fields = splitFields(line, ',');
    if (fields.size() != kAreaFieldCount) {
        fail(console::format("Error in Config File on Line %i - 6 Parameters Required\n",
                             lineNumber));
    }
    std::string& directory = trimText(fields[4]);
    // Tested before the area limit and the file checks, so a line without a directory may name
    // files that do not exist and uses up no place in the list.
    if (directory.empty()) return false;
    // The message spells the limit out, so its text must change together with kMaxAreas.
    if (areaCount >= kMaxAreas) {
        fail(
            console::format("Error in Config File on Line %i - More Than 200 Areas\n", lineNumber));
    }
    area.name = trimText(fields[0]);
    area.messagesFile = trimText(fields[1]);
    requireFile(area.messagesFile, lineNumber);
    area.usersFile = trimText(fields[2]);
    if (!area.usersFile.empty()) requireFile(area.usersFile, lineNumber);
    area.maxMessages = readNumber16(fields[3]);
    // The mask is found in upper case because area lines are uppercased before they get here.
    // "C:\MAIL\*.MSG" becomes "C:\MAIL\", and requireDirectory then drops the last backslash.
    if (const auto mask = directory.find(kMessageMask); mask != std::string::npos) {
        directory.erase(mask);
    }
    requireDirectory(directory, lineNumber);
    area.directory = directory;
    area.options = trimText(fields[5]);
    return true;
}

}  // namespace

// Options read from the configuration are in upper case, so letter must be too; the comparison is
// exact.
bool hasOption(const Area& area, char letter) {
    return area.options.find(letter) != std::string::npos;
}

// Without a filter each area is selected. With one, the name must match exactly, and names read
// from the configuration are in upper case.
bool selected(const RunSwitches& switches, const Area& area) {
    return !switches.areaFilter || *switches.areaFilter == area.name;
}

std::string& trimText(std::string& text) {
    text.erase(0, std::min(text.find_first_not_of(' '), text.size()));
    const auto last = text.find_last_not_of(" \r\n");
    text.erase(last == std::string::npos ? 0 : last + 1);
    return text;
}

// A separator at the end yields one more, empty field, so an area line that ends in its fifth
// comma still has six.
std::vector<std::string> splitFields(std::string_view text, char separator) {
    std::vector<std::string> fields;
    if (text.empty()) return fields;
    std::size_t start = 0;
    while (true) {
        const auto next = text.find(separator, start);
        if (next == std::string_view::npos) {
            fields.emplace_back(text.substr(start));
            return fields;
        }
        fields.emplace_back(text.substr(start, next - start));
        start = next + 1;
    }
}

void appendDirSeparator(std::string& directory) {
    // "C:" is left alone because a backslash would turn the drive's current directory into its
    // root.
    if (directory.empty() || directory.back() == ':' || directory.back() == '\\') return;
    directory += '\\';
}

void requireFile(const std::string& path, int lineNumber) {
    if (!host::fileExists(path)) {
        fail(console::format("Error in Config File on Line %i - File %s Not Found\n", lineNumber,
                             path.c_str()));
    }
}

// Shortens the caller's string in place before the check, so the form that was checked is also the
// one the area stores.
void requireDirectory(std::string& path, int lineNumber) {
    if (!path.empty() && path.size() != kDriveRootLength && path.back() == '\\') path.pop_back();
    if (!host::directoryExists(path)) {
        fail(console::format("Error in Config File on Line %i - Directory %s Not Found\n",
                             lineNumber, path.c_str()));
    }
}

Configuration readConfiguration(std::string_view textModeContent, Program program) {
    Configuration configuration;
    // Room for the full limit at once: readAreaLine stops at kMaxAreas, so adding an area does not
    // move the earlier ones.
    configuration.areas.reserve(kMaxAreas);
    int lineNumber = 0;
    int contentLine = 0;
    std::size_t pos = 0;
    while (pos < textModeContent.size()) {
        std::string line = nextLine(textModeContent, pos);
        // Counts comment lines too, so that messages give the position in the file; contentLine
        // counts only lines with a meaning.
        ++lineNumber;
        // The importer uppercases the names and address lines as well. The exporter keeps those as
        // written and uppercases only area lines, further down.
        if (program == Program::Importer) upperCaseInPlace(line);
        // Only a ';' in the very first byte marks a comment. An empty line is content and takes up
        // one of the four fixed places.
        if (!line.empty() && line.front() == ';') continue;
        ++contentLine;
        switch (contentLine) {
            case kSysopNameLine:
                readSysopName(configuration, line, lineNumber);
                break;
            case kSysopUserNameLine:
                configuration.sysopUserName = trimText(line);
                break;
            case kNodeLine:
                readNodeAddress(configuration, line, lineNumber);
                break;
            case kOriginLine:
                // The importer ignores the text but the line still counts, so area lines begin at
                // the fifth content line for both programs.
                if (program == Program::Exporter) configuration.originText = trimText(line);
                break;
            default: {
                if (program == Program::Exporter) upperCaseInPlace(line);
                Area area;
                if (readAreaLine(line, lineNumber, configuration.areas.size(), area)) {
                    configuration.areas.push_back(std::move(area));
                }
                break;
            }
        }
    }
    return configuration;
}

}  // namespace tw::config
