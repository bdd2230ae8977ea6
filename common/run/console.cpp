/*
 * Sends console text to standard output and, while a log file is open, also through a line builder
 * whose finished lines are appended to the log. One static record, shared by print, openLog and
 * closeLog, holds the file, the unfinished line and a waiting warning. Text printed before openLog
 * is not logged, and closeLog writes out what is still unfinished. A failed append closes the
 * file, so later text reaches the screen alone.
 */
#include "common/run/console.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "common/host/host_file.h"

namespace tw::console {

namespace {

struct Log {
    host::File file;
    std::string name;     // as given, for the warning
    std::string program;  // "twimport"
    long processId = 0;
    std::string pending;  // the line being printed
    std::string warning;  // printed at the next start of a console line
};

Log& theLog() {
    static Log log;
    return log;
}

void writeStdout(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// Appends the lines to the log; on the first failure the log ends and its
// warning waits for the console's next line start.
void logLines(Log& log, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        // Tested again for every line, because a failed append below closes the file in mid-loop;
        // the remaining lines are then dropped.
        if (!host::isOpen(log.file)) return;
        std::tm local{};
        host::localTime(std::time(nullptr), local);
        const std::string entry = logLinePrefix(local, log.program, log.processId) + line + "\n";
        if (!host::appendToFile(log.file, entry.data(), entry.size())) {
            host::closeFile(log.file);
            log.warning =
                format("\nWarning: Can't Write Log File %s... Not Logging\n", log.name.c_str());
        }
    }
}

}  // namespace

void print(std::string_view text) {
    writeStdout(text);
    Log& log = theLog();
    if (host::isOpen(log.file)) logLines(log, completedLines(log.pending, text));
    // Text without a final line end leaves the cursor inside a line, so the warning waits. It goes
    // out by writeStdout and so never enters the line builder.
    if (!log.warning.empty() && !text.empty() && text.back() == '\n') {
        writeStdout(log.warning);
        log.warning.clear();
    }
}

bool openLog(std::string_view name, std::string_view program) {
    Log& log = theLog();
    log.name.assign(name);
    log.program.assign(program);
    log.processId = host::processId();
    log.pending.clear();
    return !name.empty() && host::openFile(log.file, name, host::OpenMode::AppendCreate);
}

void closeLog() {
    Log& log = theLog();
    if (host::isOpen(log.file)) {
        // This line end goes to the builder alone, not to the screen; an empty or blank pending
        // line yields nothing.
        logLines(log, completedLines(log.pending, "\n"));
        host::closeFile(log.file);
    }
    if (!log.warning.empty()) {
        writeStdout(log.warning);
        log.warning.clear();
    }
}

std::vector<std::string> completedLines(std::string& pending, std::string_view text) {
    std::vector<std::string> lines;
    for (const char c : text) {
        if (c == '\b') {
            // "12%\b\b\b15%\n" becomes "15%". A backspace at the start of a line is ignored.
            if (!pending.empty()) pending.pop_back();
        } else if (c == '\n') {
            const bool blank = std::all_of(pending.begin(), pending.end(),
                                           [](char k) { return k == ' ' || k == '\t'; });
            if (!blank) lines.push_back(pending);
            pending.clear();
        } else {
            pending += c;
        }
    }
    return lines;
}

std::string logLinePrefix(const std::tm& local, std::string_view program, long processId) {
    // std::tm counts years from 1900 and months from 0, so 127 and 0 print as 2027-01.
    return format("%04d-%02d-%02d %02d:%02d:%02d %.*s[%ld] ", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(program.size()), program.data(), processId);
}

}  // namespace tw::console
