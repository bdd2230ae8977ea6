// Snapshots of a scratch board and the checks that tell a run that lost or
// damaged something from one that did not. Used by the fault-injection and
// crash tests, which compare a board after a failed run (and a clean rerun)
// with the same board after one clean run.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/board_builder.h"
#include "tests/support/program_run.h"

namespace tw::testing {

// Every file below a directory: relative path ('/' separated) -> bytes.
using BoardSnapshot = std::map<std::string, std::string>;
BoardSnapshot snapshotBoard(const std::string& root);

// Replaces destination (removed first) by a copy of the tree at source.
void copyBoard(const std::string& source, const std::string& destination);

// The marker words of the fixtures ("MARK-..." in stored messages,
// "NATIVE-..." in native RBBS messages) found in a text, in order.
std::vector<std::string> markersIn(std::string_view text, std::string_view prefix);

// Record 1 bytes that belong to the board (every byte but the five number
// fields) are the same in both images.
bool boardBytesOfRecordOneKept(std::string_view before, std::string_view after);

// The users file changed only in the mail-waiting bit (0x02 of byte 57) of
// its records.
bool onlyMailWaitingChanged(std::string_view before, std::string_view after);

// The operation counts that TIDEWICK_FAULT_COUNT wrote: kind -> count.
std::map<std::string, long> readFaultCounts(const std::string& hostPath);

}  // namespace tw::testing
