// One run at a time on the board's files. Every program that writes a
// messages file or a users file (twimport, twexport, twboard) holds an
// exclusive advisory lock on each such file for as long as it works on it.
// The locks are the host's (host::tryLockExclusive): they end with the
// process, so a killed run leaves none behind. The DOS board does not see
// them; the node's job runs while the board is idle.
//
// No two programs can wait for each other for ever: a program takes the
// locks of one area (its messages file and users file) together, in one
// order that every program follows (by canonical path), before it touches the
// area, and gives them all back before it turns to the next area. A program
// therefore only ever waits for a file that comes later in that order than
// every file it holds, so no ring of programs each waiting for the next can
// form. The wait is bounded besides: a lock still taken after the wait ends
// the run before the area is touched, with exit code 1.
#pragma once

#include <string>
#include <vector>

#include "common/host/host_file.h"

namespace tw::rbbs {

// The wait for a taken lock, in seconds: TIDEWICK_LOCK_WAIT when it holds a
// number of 0 or more (0: do not wait), else a minute.
inline constexpr int kDefaultLockWaitSeconds = 60;
inline constexpr const char* kLockWaitVariable = "TIDEWICK_LOCK_WAIT";
int lockWaitSeconds();

// Takes the lock of an open file, waiting up to lockWaitSeconds() while
// another program holds it; false when it is still taken then. A file
// system without locks counts as locked.
bool waitForLock(host::File& file);

enum class BoardFile { Messages, Users };

struct LockRequest {
    std::string name;  // DOS form, as configured
    BoardFile kind;
};

// The held locks; they end with it.
struct BoardLocks {
    std::vector<host::File> held;
};

// "\nError: RBBS Messages File %s In Use by Another Program\n" and the users
// file's text.
std::string inUseText(const LockRequest& request);

// Takes the locks of every file named, in the order of their canonical
// paths (host::canonicalPath, the same in every program whatever its
// working directory) and each file once, waiting up to lockWaitSeconds()
// for each; throws FatalError(inUseText) for the first file still taken
// then, holding none of them. A file that does
// not open is left to the caller's own open and its message; one on a file
// system without locks is worked on unlocked.
BoardLocks lockBoardFiles(const std::vector<LockRequest>& requests);

}  // namespace tw::rbbs
