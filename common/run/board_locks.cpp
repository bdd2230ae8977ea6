/*
 * Turns the requested names into a sorted list of distinct canonical paths, then opens and locks
 * them one after the other. The open files move into BoardLocks, whose lifetime is that of the
 * locks. The wait limit is read from the environment anew for each file, so waits for several
 * files can add up.
 */
#include "common/run/board_locks.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "common/base/fatal.h"
#include "common/run/console.h"

namespace tw::rbbs {

namespace {

// How often a taken lock is tried again.
constexpr int kRetryMilliseconds = 50;

// The pointer refers into the caller's request list, which must outlive the target.
struct Target {
    std::string hostPath;
    const LockRequest* request;
};

}  // namespace

int lockWaitSeconds() {
    const char* text = std::getenv(kLockWaitVariable);
    if (text == nullptr || *text == '\0') return kDefaultLockWaitSeconds;
    char* end = nullptr;
    const long seconds = std::strtol(text, &end, 10);
    // Trailing characters as in "10s", negative values and anything above 86400 give the default;
    // so does an overflowing number, which strtol returns as a limit of long.
    if (*end != '\0' || seconds < 0 || seconds > 24L * 60 * 60) return kDefaultLockWaitSeconds;
    return static_cast<int>(seconds);
}

bool waitForLock(host::File& file) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(lockWaitSeconds());
    // The lock is tried before the clock is looked at, so a wait of 0 still makes one attempt.
    while (host::tryLockExclusive(file) == host::LockResult::Taken) {
        if (Clock::now() >= deadline) return false;
        host::pauseMilliseconds(kRetryMilliseconds);
    }
    return true;
}

std::string inUseText(const LockRequest& request) {
    return console::format(request.kind == BoardFile::Messages
                               ? "\nError: RBBS Messages File %s In Use by Another Program\n"
                               : "\nError: RBBS Users File %s In Use by Another Program\n",
                           request.name.c_str());
}

BoardLocks lockBoardFiles(const std::vector<LockRequest>& requests) {
    std::vector<Target> targets;
    for (const LockRequest& request : requests) {
        if (auto path = host::canonicalPath(request.name)) targets.push_back({*path, &request});
    }
    // Stable, so that among names for the same path the first requested one survives and appears
    // in the error text.
    std::stable_sort(targets.begin(), targets.end(),
                     [](const Target& a, const Target& b) { return a.hostPath < b.hostPath; });
    targets.erase(
        std::unique(targets.begin(), targets.end(),
                    [](const Target& a, const Target& b) { return a.hostPath == b.hostPath; }),
        targets.end());

    BoardLocks locks;
    for (const Target& target : targets) {
        host::File file;
        if (!host::openFile(file, target.hostPath, host::OpenMode::LockOnly)) continue;
        // When fail throws, unwinding destroys the local locks, and the files taken so far are
        // given back.
        if (!waitForLock(file)) fail(inUseText(*target.request));
        locks.held.push_back(std::move(file));
    }
    return locks;
}

}  // namespace tw::rbbs
