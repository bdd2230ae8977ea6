#include "tests/support/board_invariants.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "tests/support/scratch_dir.h"

namespace tw::testing {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kRecord = 128;

std::string drain(int fd) {
    std::string text;
    char chunk[4096];
    ssize_t got;
    while ((got = ::read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<std::size_t>(got));
    return text;
}

}  // namespace

BoardSnapshot snapshotBoard(const std::string& root) {
    BoardSnapshot files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        files[fs::relative(entry.path(), root).generic_string()] = readFile(entry.path().string());
    }
    return files;
}

void copyBoard(const std::string& source, const std::string& destination) {
    fs::remove_all(destination);
    fs::copy(source, destination, fs::copy_options::recursive);
}

int boardNumberAt(std::string_view bytes, std::size_t offset) {
    std::size_t i = offset;
    while (i < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[i]))) ++i;
    bool negative = false;
    if (i < bytes.size() && (bytes[i] == '-' || bytes[i] == '+')) negative = bytes[i++] == '-';
    long value = 0;
    while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9' && value < 100000) {
        value = value * 10 + (bytes[i++] - '0');
    }
    return static_cast<int>(negative ? -value : value);
}

Chain readChain(std::string_view image) {
    Chain chain;
    if (image.size() < kRecord) return chain;
    chain.highest = boardNumberAt(image.substr(0, kRecord), 0);
    chain.firstHeader = boardNumberAt(image.substr(0, kRecord), 67);
    chain.nextFree = boardNumberAt(image.substr(0, kRecord), 74);
    chain.lastRecord = boardNumberAt(image.substr(0, kRecord), 81);
    const int records = static_cast<int>(image.size() / kRecord);
    const int end = std::min(chain.nextFree, records + 1);
    for (int r = std::max(chain.firstHeader, 2); r < end;) {
        const std::string_view header = image.substr(static_cast<std::size_t>(r - 1) * kRecord, kRecord);
        const int number = boardNumberAt(header.substr(0, 116), 1);
        if (number == 0) {
            ++chain.brokenRecords;
            ++r;
            continue;
        }
        const int count = std::max(boardNumberAt(header, 116), 1);
        const int last = std::min(r + count, end);
        ChainMessage message;
        message.record = r;
        message.number = number;
        message.bytes = std::string(
            image.substr(static_cast<std::size_t>(r - 1) * kRecord, static_cast<std::size_t>(last - r) * kRecord));
        chain.messages.push_back(std::move(message));
        r += count;
    }
    if (chain.nextFree >= 1 && chain.nextFree <= records) {
        chain.atNextFree = std::string(image.substr(static_cast<std::size_t>(chain.nextFree - 1) * kRecord, kRecord));
    }
    return chain;
}

std::vector<std::string> markersIn(std::string_view text, std::string_view prefix) {
    std::vector<std::string> found;
    for (std::size_t at = text.find(prefix); at != std::string_view::npos; at = text.find(prefix, at + 1)) {
        std::size_t end = at + prefix.size();
        while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '-')) ++end;
        found.emplace_back(text.substr(at, end - at));
    }
    return found;
}

bool boardBytesOfRecordOneKept(std::string_view before, std::string_view after) {
    if (before.size() < kRecord || after.size() < kRecord) return false;
    // The number fields: highest 0-7, next free 74-80, last record 81-87,
    // capacity 88-94. First header (67-73) is never written.
    for (std::size_t i = 0; i < kRecord; ++i) {
        const bool numberField = i < 8 || (i >= 74 && i < 95);
        if (!numberField && before[i] != after[i]) return false;
    }
    return true;
}

bool onlyMailWaitingChanged(std::string_view before, std::string_view after) {
    if (before.size() != after.size()) return false;
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (before[i] == after[i]) continue;
        if (i % kRecord != 57 || ((before[i] ^ after[i]) & ~0x02) != 0) return false;
    }
    return true;
}

ProgramRun runProgram(const std::string& directory, const std::string& program,
                      const std::vector<std::string>& args,
                      const std::vector<std::pair<std::string, std::string>>& environment) {
    int out[2], err[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
    if (::pipe(err) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::close(out[0]);
        ::close(err[0]);
        ::close(out[1]);
        ::close(err[1]);
        if (::chdir(directory.c_str()) != 0) ::_exit(126);
        ::unsetenv("TIDEWICK_FAULT");
        ::unsetenv("TIDEWICK_FAULT_COUNT");
        for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    ProgramRun run;
    // The programs write a line or two to standard error at most; the
    // console transcript fits the pipe's buffer the other way round too.
    run.errors = drain(err[0]);
    run.output = drain(out[0]);
    ::close(out[0]);
    ::close(err[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    return run;
}

std::map<std::string, long> readFaultCounts(const std::string& hostPath) {
    std::map<std::string, long> counts;
    std::ifstream in(hostPath);
    std::string kind;
    long count = 0;
    while (in >> kind >> count) counts[kind] = count;
    return counts;
}

}  // namespace tw::testing
