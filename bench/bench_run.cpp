// Runs one command and reports its wall time, peak resident memory and exit
// code on standard error as "SECONDS KIB CODE". A small launcher of its own,
// so that the peak memory is the command's, not that of a large parent
// (a forked interpreter would count its own pages into the child's peak).
// Usage: tw_bench_run COMMAND [ARGUMENT...]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child < 0) return 2;
    if (child == 0) {
        ::execvp(argv[1], argv + 1);
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (::wait4(child, &status, 0, &usage) < 0) return 2;
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::fprintf(stderr, "%.6f %ld %d\n", elapsed.count(), usage.ru_maxrss, code);
    return 0;
}
