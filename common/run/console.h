// Console output. Every line of both programs goes to standard output, and,
// with --log, to the log as well.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/console_text.h"

namespace tw::console {

void print(std::string_view text);

// The log (--log FILE): the console's text as plain lines appended to a
// file, each as the screen shows it once the line is complete (a backspace
// rubs out the character before it), empty lines left out, each written as
// soon as it is complete and begun with the local time and the program:
//   2027-01-02 20:22:16 twimport[1234] Scanning Area ECHO [ FIDO\ECHO ]: 3 New Messages
// The console's own text is the same with and without the log. A log that
// cannot be written is one warning on the console, at the start of a line,
// and the run goes on without it.

// Opens the log for appending, created when missing; false when it cannot
// be opened (nothing is logged then).
bool openLog(std::string_view name, std::string_view program);
// Writes a last line that has no line end yet, and closes the log.
void closeLog();

// Feeds console text to the line being built (pending): returns the lines
// that the text completes, as the screen shows them, blank ones left out.
std::vector<std::string> completedLines(std::string& pending, std::string_view text);
// "2027-01-02 20:22:16 twimport[1234] ".
std::string logLinePrefix(const std::tm& local, std::string_view program, long processId);

}  // namespace tw::console
