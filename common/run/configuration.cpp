#include "common/run/configuration.h"

#include <algorithm>

#include "common/base/bytes.h"
#include "common/base/dos_directory.h"
#include "common/base/fatal.h"
#include "common/base/text_fields.h"
#include "common/format/stored_message.h"
#include "common/host/host_file.h"
#include "common/run/console.h"

namespace tw::config {

using dos::storedDirectory;
using text::editedText;
using text::splitFields;
using text::trimText;

namespace {

// The line buffer holds 255 bytes: 254 characters, line feed included, and
// the terminating NUL.
constexpr std::size_t kLineChunk = 254;

// Six fields, or seven with the area's own address.
constexpr std::size_t kAreaFieldCount = 6;
constexpr std::size_t kAreaFieldCountWithAddress = 7;
constexpr int kHighestMessageLimit = 32767;

// Content lines 1 to 4 come before the area lines.
enum ContentLine { kSysopNameLine = 1, kSysopUserNameLine = 2, kNodeLine = 3, kOriginLine = 4 };

// The next line as a 255-byte line buffer takes it. Advances pos past the
// bytes read; the text ends at the first NUL among them.
std::string nextLine(std::string_view content, std::size_t& pos) {
    const std::size_t start = pos;
    while (pos < content.size() && pos - start < kLineChunk) {
        if (content[pos++] == '\n') break;
    }
    std::string_view chunk = content.substr(start, pos - start);
    if (const auto nul = chunk.find('\0'); nul != std::string_view::npos)
        chunk = chunk.substr(0, nul);
    return std::string(chunk);
}

void upperCaseInPlace(std::string& text) { text = upperAscii(text); }

// A text of the file as messages quote it: as written where the host's
// names are case-sensitive, else as the program took it.
std::string quoted(const std::string& taken, std::string written) {
    return host::caseSensitiveNames() ? trimText(written) : taken;
}

void readSysopName(Configuration& configuration, std::string line, const std::string& written,
                   int lineNumber) {
    configuration.sysopName = trimText(line);
    if (configuration.sysopName.find(' ') == std::string::npos) {
        fail(console::format("Invalid Sysop Name on Line %i: '%s'\n", lineNumber,
                             quoted(configuration.sysopName, written).c_str()));
    }
}

// The line without its line end (LF, or CR LF where the text still has it).
std::string_view withoutLineEnd(std::string_view line) {
    if (line.ends_with('\n')) line.remove_suffix(1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
}

// zone:net/node or net/node (zone 1), strictly; a point of 0 may be written.
void readNodeAddress(Configuration& configuration, std::string_view line,
                     std::string_view writtenLine, int lineNumber) {
    line = withoutLineEnd(line);
    // The same line as messages quote it (upper-casing keeps every position).
    const std::string_view shown =
        host::caseSensitiveNames() ? withoutLineEnd(writtenLine).substr(0, line.size()) : line;
    std::size_t restAt = 0;
    if (const auto colon = line.find(':'); colon != std::string_view::npos) restAt = colon + 1;
    if (line.substr(restAt).find('/') == std::string_view::npos) {
        fail(console::format("Invalid Node Number on Line %i: '%s'\n", lineNumber,
                             std::string(shown.substr(std::min(restAt, shown.size()))).c_str()));
    }
    const auto written = fido::parseAddress(line);
    if (!written) {
        fail(console::format("Invalid Node Number on Line %i: '%s'\n", lineNumber,
                             std::string(shown).c_str()));
    }
    if (written->address.point != 0) {
        fail(console::format(
            "Invalid Node Number on Line %i: '%s' - Own Address Must Not Be a Point\n", lineNumber,
            std::string(shown).c_str()));
    }
    configuration.zone = written->address.zone;
    configuration.net = written->address.net;
    configuration.node = written->address.node;
}

// The most messages kept: digits only, 1 to 32767 (the field trimmed).
std::int16_t readMessageLimit(const std::string& field, const std::string& written,
                              int lineNumber) {
    const auto limit = readDigits(field, kHighestMessageLimit);
    if (!limit || *limit < 1) {
        fail(console::format(
            "Error in Config File on Line %i - Invalid Message Limit '%s' (1 to 32767)\n",
            lineNumber, quoted(field, written).c_str()));
    }
    return static_cast<std::int16_t>(*limit);
}

// The seventh field: zone:net/node as strictly as the node line, the zone
// written (a point of 0 may be).
fido::Address readAreaAddress(const std::string& field, const std::string& writtenField,
                              int lineNumber) {
    const auto written = fido::parseAddress(field);
    if (!written || !written->zoneWritten) {
        fail(console::format("Error in Config File on Line %i - Invalid Area Address '%s'\n",
                             lineNumber, quoted(field, writtenField).c_str()));
    }
    if (written->address.point != 0) {
        fail(console::format(
            "Error in Config File on Line %i - Area Address '%s' Must Not Be a Point\n", lineNumber,
            quoted(field, writtenField).c_str()));
    }
    return written->address;
}

// The characters of the options field that are no option letter, each once
// and in order, in the form the field is quoted in (options holds the field
// as taken, shown the same field as messages show it); blanks are no option
// and pass unremarked.
std::string unknownOptions(std::string_view options, std::string_view shown) {
    std::string taken;  // the unknown characters as taken, each once
    std::string unknown;
    for (std::size_t i = 0; i < options.size() && i < shown.size(); ++i) {
        if (options[i] == ' ' || kOptionLetters.find(options[i]) != std::string_view::npos)
            continue;
        if (taken.find(options[i]) != std::string::npos) continue;
        taken += options[i];
        unknown += shown[i];
    }
    return unknown;
}

// One area line; returns false when its fifth field is empty and the line
// defines no area.
//
// Names stay as written where the host's names are case-sensitive (the host
// matches them case-blind either way), so that messages name what the sysop
// can look for; elsewhere they are taken upper-cased, with the line.
bool readAreaLine(const std::string& line, const std::string& writtenLine, int lineNumber,
                  Configuration& configuration, Area& area) {
    std::vector<std::string> fields = splitFields(line, ',');
    std::vector<std::string> written = splitFields(writtenLine, ',');
    const auto name = [&](std::size_t i) {
        return host::caseSensitiveNames() ? trimText(written[i]) : trimText(fields[i]);
    };
    if (fields.size() != kAreaFieldCount && fields.size() != kAreaFieldCountWithAddress) {
        fail(console::format("Error in Config File on Line %i - 6 Parameters Required\n",
                             lineNumber));
    }
    if (trimText(fields[4]).empty()) return false;
    std::string directory = name(4);
    if (configuration.areas.size() >= kMaxAreas) {
        fail(
            console::format("Error in Config File on Line %i - More Than 200 Areas\n", lineNumber));
    }
    area.lineNumber = lineNumber;
    area.name = trimText(fields[0]);
    area.messagesFile = name(1);
    area.usersFile = name(2);
    area.maxMessages = readMessageLimit(trimText(fields[3]), written[3], lineNumber);
    // The mask may be written in any case.
    if (const auto mask = upperAscii(directory).find(fido::kStoredMessageMask);
        mask != std::string::npos) {
        directory.erase(mask);
    }
    area.directory = storedDirectory(directory);
    area.options = trimText(fields[5]);
    area.set = readAreaOptions(area.options);
    if (const std::string unknown = unknownOptions(area.options, quoted(area.options, written[5]));
        !unknown.empty()) {
        configuration.warnings.push_back(
            console::format("Warning: Unknown Option Letter%s %s on Line %i... Ignored\n\n",
                            unknown.size() > 1 ? "s" : "", unknown.c_str(), lineNumber));
    }
    if (fields.size() == kAreaFieldCountWithAddress) {
        area.address = readAreaAddress(trimText(fields[6]), written[6], lineNumber);
    }
    return true;
}

}  // namespace

AreaOptions readAreaOptions(std::string_view letters) {
    const auto has = [letters](char letter) {
        return letters.find(letter) != std::string_view::npos;
    };
    AreaOptions options;
    options.netmail = has('M');
    options.keepMessages = has('F');
    options.noHeaderCopy = has('U');
    options.killedStayKilled = has('A');
    options.keepPrivate = has('K');
    options.localNetmail = has('L');
    options.controlLines = has('I');
    options.convertCharset = has('C');
    options.holdPrivateEcho = !options.netmail && has('D');
    options.firstIsDeleted = !options.netmail;
    options.firstIsMessage = options.netmail && !options.localNetmail;
    options.tosserOwnsFirst = options.netmail && options.localNetmail;
    options.rescannable = !options.keepMessages && !options.noHeaderCopy && !options.convertCharset;
    return options;
}

bool selected(const RunSwitches& switches, const Area& area) {
    return !switches.areaFilter || *switches.areaFilter == area.name;
}

std::string lookedFor(std::string_view name) {
    const std::string directory = host::lookedForIn(name);
    return directory.empty() ? std::string() : "looked for in " + directory;
}

void requireFile(const std::string& path, int lineNumber) {
    if (!host::fileExists(path)) {
        fail(console::withReason(
            console::format("Error in Config File on Line %i - File %s Not Found\n", lineNumber,
                            path.c_str()),
            lookedFor(path)));
    }
}

std::string shownText(std::string_view written) {
    return host::caseSensitiveNames() ? std::string(written) : upperAscii(written);
}

void requireDirectory(const std::string& path, int lineNumber) {
    if (!host::directoryExists(path)) {
        fail(console::withReason(
            console::format("Error in Config File on Line %i - Directory %s Not Found\n",
                            lineNumber, path.c_str()),
            lookedFor(path)));
    }
}

Configuration readConfiguration(std::string_view textModeContent, Program program) {
    textModeContent = editedText(textModeContent);
    Configuration configuration;
    configuration.areas.reserve(kMaxAreas);
    int lineNumber = 0;
    int contentLine = 0;
    std::size_t pos = 0;
    while (pos < textModeContent.size()) {
        std::string line = nextLine(textModeContent, pos);
        const std::string written = line;
        ++lineNumber;
        if (program == Program::Importer) upperCaseInPlace(line);
        if (!line.empty() && line.front() == ';') continue;
        ++contentLine;
        switch (contentLine) {
            case kSysopNameLine:
                readSysopName(configuration, line, written, lineNumber);
                break;
            case kSysopUserNameLine:
                configuration.sysopUserName = trimText(line);
                break;
            case kNodeLine:
                readNodeAddress(configuration, line, written, lineNumber);
                break;
            case kOriginLine:
                if (program == Program::Exporter) configuration.originText = trimText(line);
                break;
            default: {
                if (program == Program::Exporter) upperCaseInPlace(line);
                Area area;
                if (readAreaLine(line, written, lineNumber, configuration, area)) {
                    configuration.areas.push_back(std::move(area));
                }
                break;
            }
        }
    }
    return configuration;
}

void requireAreaFiles(const Configuration& configuration) {
    for (const Area& area : configuration.areas) {
        requireFile(area.messagesFile, area.lineNumber);
        if (!area.usersFile.empty()) requireFile(area.usersFile, area.lineNumber);
        requireDirectory(area.directory, area.lineNumber);
    }
}

}  // namespace tw::config
