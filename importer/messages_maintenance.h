// Counting, packing and updating the RBBS messages file of a conference.
#pragma once

#include <vector>

#include "common/format/messages_file.h"

namespace tw::importer {

// Fatal when the messages file cannot be given the size a run needs.
inline constexpr const char* kResizeError = "\nError: Unable to Change Messages Filesize\n";

// How many old messages leave the conference.
int computePurgeCount(int active, int incoming, int maximum);

// What the count walk finds on the chain of the loaded checkpoint.
struct ChainCensus {
    int active = 0;                  // number 1 or more, activity 0xE1
    std::vector<int> brokenRecords;  // records whose number reads as 0
    // Messages with the import mark and a number of 1 or more, active or
    // killed; the highest number among them and the record of the last of
    // them that holds it (0 and 0 when there is none). Under option F an
    // imported message has its stored message's number, so these tell how
    // far the directory has come onto the board.
    int importedMessages = 0;
    int highestImported = 0;
    int highestImportedRecord = 0;
    int highestNumber = 0;  // among all messages, 0 when none is numbered 1 or more
};

// The count walk, silent: the caller prints the broken-chain warnings.
ChainCensus surveyChain(rbbs::MessagesFile& messages);

// The count step over a survey of the chain: prints the broken-chain warning
// for every record whose number reads as 0 and returns the active messages
// (number 1 or more, activity 0xE1).
int countActiveMessages(const ChainCensus& census);

// Removes the oldest removable messages while purgeCount is above 0 (every
// removable message under conversionMode), closes the gaps, writes record 1,
// and under conversionMode leaves the start-importing record. Outside
// conversionMode a native message that is still active (a caller's post not
// yet exported) is never removed: the pack passes over it, so that fewer
// than purgeCount may go and the conference stays over its limit until the
// post has left. The message whose header stands at keepRecord (0: none)
// is passed over in the same way, outside conversionMode. Raises
// messageTally for every message kept. Returns the number removed.
int packMessagesFile(rbbs::MessagesFile& messages, int& purgeCount, int& messageTally,
                     bool conversionMode, int keepRecord = 0);

// Sizes the file to 120 % of the records in use (at least 20), blanks the
// free records when the size changed and writes record 1. At the next free
// record it leaves the high-water mark when leaveHighWaterMark, a blank
// record otherwise, so that the next twexport walks the chain. Fatal:
// "\nError: Unable to Change Messages Filesize\n".
void updateMessagesFile(rbbs::MessagesFile& messages, int messageTally, bool leaveHighWaterMark);

}  // namespace tw::importer
