/*
 * Turns the command line of either program into a ProgramStart that holds the configuration, the
 * switches and the file name. Help and version requests end the run first; then the log options
 * are split off and the log is opened, so that the banner is logged too. The configuration text is
 * read before the switches are looked at but parsed after them, and the area filter is checked
 * last, against the parsed areas. Refusals leave through fail, so the caller gets a result only
 * when the checks have passed.
 */
#include "common/run/program_start.h"

#include <string_view>

#include "common/base/bytes.h"
#include "common/base/fatal.h"
#include "common/host/host_file.h"
#include "common/run/console.h"
#include "common/run/version.h"

namespace tw::config {

namespace {

// These texts are compared with upper-cased arguments, so they must be spelled in capitals here; a
// lower-case letter would never match.
constexpr std::string_view kAreaSwitch = "/A";
constexpr std::string_view kOldSwitch = "/OLD";
constexpr std::string_view kRescanSwitch = "/RESCAN";

// Recognised in any place, before anything else, and answered at once.
constexpr std::string_view kHelpArgument = "--HELP";
constexpr std::string_view kVersionArgument = "--VERSION";
constexpr std::string_view kLogArgument = "--LOG";  // the file name follows
// The equals sign belongs to the prefix, so cutting off its length leaves just the file name.
constexpr std::string_view kLogArgumentWithName = "--LOG=";

constexpr std::string_view kOldNotice = "* Updating an Old Tidewick Version *\n\n";
constexpr std::string_view kRescanNotice = "* Rescanning to FidoNet Messages *\n\n";

// True when some area of the table has the name: the /A switch selects at
// least one area.
bool anyAreaNamed(const Configuration& configuration, const std::string& name) {
    for (const Area& area : configuration.areas) {
        if (area.name == name) return true;
    }
    return false;
}

}  // namespace

std::string bannerText(Program program) {
    return program == Program::Importer
               ? console::format("TWIMPORT v%s - Spryful Fido to RBBS Message Importer\n\n",
                                 kVersionText)
               : console::format("TWEXPORT v%s - Spryful RBBS to Fido Message Exporter\n\n",
                                 kVersionText);
}

// Serves as the answer to --help, with exit code 0, and as the refusal when no configuration file
// is named.
std::string usageText(Program program) {
    if (program == Program::Importer) {
        return "Usage: TWIMPORT Config_File_Name [/AAreaName] [/OLD] [--log File]\n"
               "Options:\n"
               "   /AAreaName - Process this area only\n"
               "   /OLD       - Convert Old Tidewick configuration\n"
               "                Use this option ONCE, ever!\n"
               "   --log File - Append this run's lines to File\n\n";
    }
    return "Usage: TWEXPORT Config_File_Name [/Rescan] [/AAreaName] [--log File]\n"
           "Options:\n"
           "   /Rescan    - Generate *.MSGs for processing\n"
           "   /AAreaName - Process this area only\n"
           "   --log File - Append this run's lines to File\n\n";
}

std::string versionText(Program program) {
    return console::format("%s (Tidewick) %s\n",
                           program == Program::Importer ? "twimport" : "twexport", kVersionText);
}

// --log takes the next argument whatever it is: in "--log /OLD" the file is named /OLD and no
// switch is seen. When the option is repeated, the last name counts, but every occurrence is
// removed from the DOS-style arguments.
LongOptions takeLongOptions(int argc, char** argv) {
    LongOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = upperAscii(argv[i]);
        if (argument == kLogArgument) {
            // The name as written: it is the host's, and may not exist yet.
            options.logFile = i + 1 < argc ? std::string(argv[++i]) : std::string();
        } else if (argument.starts_with(kLogArgumentWithName)) {
            // The match is made on the upper-cased copy, the cut on the argument as typed, so
            // "--log=Run.txt" gives Run.txt. A bare "--log=" gives an empty name, which openLog
            // refuses.
            options.logFile = std::string(argv[i]).substr(kLogArgumentWithName.size());
        } else {
            options.dosArguments.emplace_back(argv[i]);
        }
    }
    return options;
}

ProgramStart startProgram(Program program, int argc, char** argv) {
    // This pass runs over the raw arguments before --log can take its file name, so "--log --help"
    // shows the usage text and opens no log.
    for (int i = 1; i < argc; ++i) {
        const std::string argument = upperAscii(argv[i]);
        if (argument == kHelpArgument) fail(usageText(program), kExitAnswered);
        if (argument == kVersionArgument) fail(versionText(program), kExitAnswered);
    }
    const LongOptions options = takeLongOptions(argc, argv);
    const bool logOpen =
        options.logFile &&
        console::openLog(*options.logFile, program == Program::Importer ? "twimport" : "twexport");
    console::print(bannerText(program));
    // Printed after the banner, and on the screen only, since no log is open. An unset logFile
    // means that no log was asked for and gives no warning.
    if (options.logFile && !logOpen) {
        console::print(
            console::format("Warning: Can't Open Log File %s... Not Logging\n\n",
                            options.logFile->empty() ? "(none named)" : options.logFile->c_str()));
    }
    const std::vector<std::string>& arguments = options.dosArguments;
    // Only the arguments left after the log options count: "--log run.txt" alone still ends in the
    // usage text.
    if (arguments.empty()) fail(usageText(program));

    // Upper-cased as DOS names are; kept as written where the host's names
    // are case-sensitive (the host matches them case-blind either way).
    const std::string fileName = shownText(arguments[0]);
    std::string reason;
    const auto content = host::readTextFile(fileName, &reason);
    if (!content) {
        // When the name resolves to no file, the reader's reason is replaced by the not-found text
        // and, if there is one, the place searched. A file that exists but cannot be read keeps
        // the reader's reason.
        if (!host::resolveExisting(fileName)) {
            reason = host::notFoundReason();
            if (const std::string where = lookedFor(fileName); !where.empty())
                reason += "; " + where;
        }
        fail(console::withReason(
            console::format("Can't Find Configuration File %s\n", fileName.c_str()), reason));
    }

    ProgramStart start;
    start.configurationFile = fileName;
    std::string shownFilter;  // the /A switch's area name as messages show it
    // Starts at 1 because argument 0 is the configuration file, even if it looks like a switch.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string argument = upperAscii(arguments[i]);
        const std::string shown = shownText(arguments[i]);
        // A prefix test, made before the exact ones: "/AECHO" selects ECHO, and "/ALL" selects an
        // area named LL. A bare "/A" sets an empty filter, which is still checked below. The last
        // such switch wins.
        if (argument.starts_with(kAreaSwitch)) {
            start.switches.areaFilter = argument.substr(kAreaSwitch.size());
            shownFilter = shown.substr(kAreaSwitch.size());
        } else if (program == Program::Importer && argument == kOldSwitch) {
            // Only the importer knows this switch; given to the exporter, it falls through to the
            // unknown-argument warning.
            start.switches.conversionMode = true;
            start.switches.noUserMarks = true;
            console::print(kOldNotice);
        } else if (program == Program::Exporter && argument == kRescanSwitch) {
            start.switches.rescanMode = true;
            console::print(kRescanNotice);
        } else {
            console::print(
                console::format("Warning: Unknown Argument %s... Ignored\n\n", argument.c_str()));
        }
    }
    start.configuration = readConfiguration(*content, program);
    // Printed before the checks below, so that the warnings are seen even when one of those checks
    // refuses the run.
    for (const std::string& warning : start.configuration.warnings) console::print(warning);
    // A file that defines no area is no error, but a run that does nothing
    // must say so: the file may be the wrong one, cut short or all comments.
    if (start.configuration.areas.empty()) {
        // Not fatal by itself, but together with an area switch the run is refused below, as no
        // area can match.
        console::print(console::format(
            "Warning: No Area Defined in Configuration File %s... Nothing to Do\n\n",
            fileName.c_str()));
    }
    requireAreaFiles(start.configuration);
    // Tests whether the switch was given, not whether its name is empty. The message uses
    // shownFilter, because areaFilter holds the upper-cased form.
    if (start.switches.areaFilter &&
        !anyAreaNamed(start.configuration, *start.switches.areaFilter)) {
        fail(console::format("Can't Find Area '%s' in Configuration File %s\n", shownFilter.c_str(),
                             fileName.c_str()));
    }
    return start;
}

}  // namespace tw::config
