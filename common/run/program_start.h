// The start of both programs: banner, command line and configuration file.
//
//   TWIMPORT Config_File_Name [/AAreaName] [/OLD] [--log File]
//   TWEXPORT Config_File_Name [/Rescan] [/AAreaName] [--log File]
//
// --help and --version, in any place and any case, are answered first: the
// usage text or the version line, with exit code 0 and no banner.
// --log FILE (or --log=FILE), in any place and any case, appends the run's
// console lines to FILE (see console.h); it and its file name are taken out
// of the arguments before the DOS-style ones are read, so the configuration
// file is the first of the rest. A log that cannot be opened is a warning
// below the banner.
//
// Every argument is upper-cased before it is looked at. The configuration
// file is opened before any switch is recognised; switches are recognised in
// order, and an argument that is no switch of this program is named in a
// warning and otherwise ignored. The file is read once the switches are
// known, and an area switch must name an area of the file.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/run/configuration.h"

namespace tw::config {

struct ProgramStart {
    std::string configurationFile;  // as given (shownText): files beside it are found by it
    Configuration configuration;
    RunSwitches switches;
};

// --log and its file name, wherever they stand, and the other arguments in
// their order (argv[0] left out).
struct LongOptions {
    std::optional<std::string> logFile;  // empty when --log ends the line
    std::vector<std::string> dosArguments;
};
LongOptions takeLongOptions(int argc, char** argv);

// The exit code of a run that only answered --help or --version.
inline constexpr int kExitAnswered = 0;

std::string bannerText(Program program);
std::string usageText(Program program);
std::string versionText(Program program);  // "twimport (Tidewick) 0.82b\n"

// Answers --help or --version by FatalError(text, kExitAnswered), so that it
// ends the run by the one path out of it. Otherwise prints the banner; with no argument throws
// FatalError(usage text, 1); upper-cases and reads the configuration file ("Can't Find
// Configuration File %s\n"); recognises the switches (printing the /OLD or /RESCAN text once per
// such argument, a warning for any other argument); reads the configuration, prints its warnings
// and checks the files its areas name; refuses an area switch that selects no area. Every refusal
// is a FatalError with exit code 1, thrown before any area is touched.
ProgramStart startProgram(Program program, int argc, char** argv);

}  // namespace tw::config
