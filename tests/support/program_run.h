// Runs a program the way a batch job does and keeps what it printed.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tw::testing {

struct ProgramRun {
    int exitCode = -1;   // the signal number, negated, when the program was killed
                         // (on Windows the exit status that ended it)
    std::string output;  // standard output
    std::string errors;  // standard error
};

// The largest resident set (peak working set) of the programs that
// runProgram has run so far, in KiB.
long largestChildResidentSetKiB();

// The exit code of a run that the fault seam killed (host::killProcess).
extern const int kKilledExitCode;

// Runs program (a path, or a name looked up on PATH) with the arguments in
// directory, with extra environment values and no standard input. The fault plan variables of the
// test builds are cleared first, so only the environment given sets them.
// What the program wrote in text mode comes back as written: on Windows,
// where the C runtime writes each line end as CR LF, the pipes are read in
// text mode.
ProgramRun runProgram(const std::string& directory, const std::string& program,
                      const std::vector<std::string>& args,
                      const std::vector<std::pair<std::string, std::string>>& environment = {});

// One program of runTogether.
struct ProgramCall {
    std::string directory;
    std::string program;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> environment;
};

// Starts the programs one after the other in the order given, each without
// waiting for the ones before it to end, and waits for all of them: the
// runs in the order of the calls.
std::vector<ProgramRun> runTogether(const std::vector<ProgramCall>& calls);

}  // namespace tw::testing
