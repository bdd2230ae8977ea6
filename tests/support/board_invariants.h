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

namespace tw::testing {

// Every file below a directory: relative path ('/' separated) -> bytes.
using BoardSnapshot = std::map<std::string, std::string>;
BoardSnapshot snapshotBoard(const std::string& root);

// Replaces destination (removed first) by a copy of the tree at source.
void copyBoard(const std::string& source, const std::string& destination);

// One message on the chain of a messages file: its header record and the
// text records that the header's record count gives it, cut at the next
// free record and at the end of the file.
struct ChainMessage {
    int record = 0;
    int number = 0;
    std::string bytes;
    bool imported() const { return bytes.size() > 63 && bytes[63] == ';'; }
    bool active() const { return bytes.size() > 115 && static_cast<unsigned char>(bytes[115]) == 0xE1; }
};

struct Chain {
    int highest = 0, firstHeader = 0, nextFree = 0, lastRecord = 0;
    int brokenRecords = 0;  // records on the chain whose number reads as 0
    std::vector<ChainMessage> messages;
    std::string atNextFree;  // the record at the next free record, or empty
};

// The board's number rule: blanks skipped, optional sign, digits.
int boardNumberAt(std::string_view bytes, std::size_t offset);
// Walks the chain of a messages file image as both programs do.
Chain readChain(std::string_view image);

// The marker words of the fixtures ("MARK-..." in stored messages,
// "NATIVE-..." in native RBBS messages) found in a text, in order.
std::vector<std::string> markersIn(std::string_view text, std::string_view prefix);

// Record 1 bytes that belong to the board (every byte but the five number
// fields) are the same in both images.
bool boardBytesOfRecordOneKept(std::string_view before, std::string_view after);

// The users file changed only in the mail-waiting bit (0x02 of byte 57) of
// its records.
bool onlyMailWaitingChanged(std::string_view before, std::string_view after);

// A run of a program in a directory.
struct ProgramRun {
    int exitCode = -1;  // the signal number, negated, when the program was killed
    std::string output;
    std::string errors;
};
ProgramRun runProgram(const std::string& directory, const std::string& program,
                      const std::vector<std::string>& args,
                      const std::vector<std::pair<std::string, std::string>>& environment = {});

// The operation counts that TIDEWICK_FAULT_COUNT wrote: kind -> count.
std::map<std::string, long> readFaultCounts(const std::string& hostPath);

}  // namespace tw::testing
