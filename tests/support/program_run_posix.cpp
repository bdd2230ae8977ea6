/*
 * Runs a program with fork and execvp, gathers its two output streams through pipes and folds its
 * wait status into one number. The parent reads until both pipes have ended and only then waits
 * for the child. A pipe or fork that fails throws, while trouble inside the child shows up as exit
 * code 126 or 127.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <stdexcept>

#include "tests/support/program_run.h"

namespace tw::testing {

const int kKilledExitCode = -SIGKILL;

long largestChildResidentSetKiB() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    // The peak of the largest single child, not a sum, and only of children already waited for.
    // Linux gives it in KiB, so nothing is converted.
    return usage.ru_maxrss;
}

ProgramRun runProgram(const std::string& directory, const std::string& program,
                      const std::vector<std::string>& args,
                      const std::vector<std::pair<std::string, std::string>>& environment) {
    // Closed on exec, so that programs started at the same time from other
    // threads (runTogether) do not hold this program's pipes open.
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    if (::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    // dup2 clears close-on-exec on the copies, so streams 1 and 2 survive execvp. The child leaves
    // through _exit, since exit would flush stdio buffers copied from the parent.
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        ::close(out[0]);
        ::close(err[0]);
        ::close(out[1]);
        ::close(err[1]);
        const int none = ::open("/dev/null", O_RDONLY);
        if (none >= 0) ::dup2(none, STDIN_FILENO);
        // A relative program path is looked up from directory, because the change comes before
        // execvp.
        if (::chdir(directory.c_str()) != 0) ::_exit(126);
        ::unsetenv("TIDEWICK_FAULT");
        ::unsetenv("TIDEWICK_FAULT_COUNT");
        for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    ProgramRun run;
    // Both pipes are read as the program writes, so that neither fills up
    // while the other is waited on.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.output, &run.errors};
    int open = 2;
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            // poll reports a hang-up even though only POLLIN was asked for, so any event leads to
            // a read, and a read of 0 bytes marks the end.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char chunk[4096];
            const ssize_t got = ::read(fds[i].fd, chunk, sizeof chunk);
            if (got > 0) {
                sinks[i]->append(chunk, static_cast<std::size_t>(got));
            } else {
                ::close(fds[i].fd);
                // poll skips negative descriptors, so a finished pipe no longer wakes the loop.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // An exit with 2 gives 2; a death by SIGKILL gives -9.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    return run;
}

}  // namespace tw::testing
