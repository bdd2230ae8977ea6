// windows.h first: psapi.h builds on its types.
// clang-format off
#include <windows.h>
#include <psapi.h>
// clang-format on

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "common/base/bytes.h"
#include "common/host/host_file.h"
#include "tests/support/program_run.h"

namespace tw::testing {

// host::killProcess ends a process with this status.
const int kKilledExitCode = 9;

namespace {

std::size_t largestPeakWorkingSet = 0;  // bytes
std::mutex largestPeakWorkingSetLock;   // runTogether runs programs from several threads

constexpr int kStartAttempts = 3;

// One argument as the C runtime's command-line parser takes it apart again:
// quoted when it holds blanks or quotes, backslashes doubled before a quote.
std::string quoted(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos)
        return argument;
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') backslashes = backslashes * 2 + 1;
        out.append(backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    out += '"';
    return out;
}

// This process's environment without the fault plan, with the given values
// added: a block of NAME=VALUE strings, each ended by a NUL, and one NUL more.
std::string environmentBlock(const std::vector<std::pair<std::string, std::string>>& extra) {
    std::map<std::string, std::string> values;  // by upper-case name: Windows names are case-blind
    if (char* strings = ::GetEnvironmentStringsA()) {
        for (const char* entry = strings; *entry != '\0'; entry += std::strlen(entry) + 1) {
            const std::string text = entry;
            const auto equals = text.find('=', 1);
            if (equals == std::string::npos) continue;
            values[upperAscii(text.substr(0, equals))] = text;
        }
        ::FreeEnvironmentStringsA(strings);
    }
    values.erase("TIDEWICK_FAULT");
    values.erase("TIDEWICK_FAULT_COUNT");
    for (const auto& [name, value] : extra) values[upperAscii(name)] = name + "=" + value;
    std::string block;
    for (const auto& [key, text] : values) {
        block += text;
        block += '\0';
    }
    block += '\0';
    return block;
}

void readAll(HANDLE pipe, std::string& sink) {
    char chunk[4096];
    DWORD got = 0;
    while (::ReadFile(pipe, chunk, sizeof chunk, &got, nullptr) != 0 && got > 0)
        sink.append(chunk, got);
}

}  // namespace

long largestChildResidentSetKiB() {
    const std::lock_guard<std::mutex> guard(largestPeakWorkingSetLock);
    return static_cast<long>(largestPeakWorkingSet / 1024);
}

ProgramRun runProgram(const std::string& directory, const std::string& program,
                      const std::vector<std::string>& args,
                      const std::vector<std::pair<std::string, std::string>>& environment) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
    if (!::CreatePipe(&outRead, &outWrite, &inherit, 0) ||
        !::CreatePipe(&errRead, &errWrite, &inherit, 0))
        throw std::runtime_error("CreatePipe failed");
    ::SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
    HANDLE none = ::CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                OPEN_EXISTING, 0, nullptr);

    std::string commandLine = quoted(program);
    for (const auto& a : args) {
        commandLine += ' ';
        commandLine += quoted(a);
    }
    std::string block = environmentBlock(environment);

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = none;
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    PROCESS_INFORMATION process{};
    // Under wine a start now and then fails under load for no reason of the
    // program's; a few tries tell that from a program that cannot start.
    BOOL started = FALSE;
    DWORD startError = 0;
    for (int attempt = 0; attempt < kStartAttempts && !started; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        started = ::CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0,
                                   block.data(), directory.c_str(), &startup, &process);
        if (!started) startError = ::GetLastError();
    }
    ::CloseHandle(outWrite);
    ::CloseHandle(errWrite);
    if (none != INVALID_HANDLE_VALUE) ::CloseHandle(none);
    ProgramRun run;
    if (!started) {
        ::CloseHandle(outRead);
        ::CloseHandle(errRead);
        run.exitCode = 127;  // as a shell reports a program it cannot start
        run.errors = "cannot start " + program + ": error " + std::to_string(startError) + "\n";
        return run;
    }
    // Both pipes are read as the program writes, so that neither fills up
    // while the other is waited on.
    std::string output, errors;
    std::thread errorReader([&] { readAll(errRead, errors); });
    readAll(outRead, output);
    errorReader.join();
    ::CloseHandle(outRead);
    ::CloseHandle(errRead);
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    ::GetExitCodeProcess(process.hProcess, &status);
    PROCESS_MEMORY_COUNTERS memory{};
    if (::K32GetProcessMemoryInfo(process.hProcess, &memory, sizeof memory) != 0) {
        const std::lock_guard<std::mutex> guard(largestPeakWorkingSetLock);
        largestPeakWorkingSet = std::max(largestPeakWorkingSet, memory.PeakWorkingSetSize);
    }
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
    run.exitCode = static_cast<int>(status);
    run.output = host::textModeBytes(output);
    run.errors = host::textModeBytes(errors);
    return run;
}

}  // namespace tw::testing
