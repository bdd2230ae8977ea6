// The FidoNet message directory of an area and the high-water mark.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/messages_file.h"

namespace tw::fido {

// The importer's list of the stored messages of a directory.
inline constexpr std::size_t kNewMessageListCapacity = 2000;
struct NewMessageEntry {
    std::int16_t number = 0;
    std::int16_t importFlag = 0;  // 1 = to be considered for import, 0 = never imported
};
using NewMessageList = std::vector<NewMessageEntry>;

struct ScanOptions {
    bool netmail = false;      // option M
    bool keepMessages = false; // option F
    bool tosserOwnsFirst = false;  // option L: 1.MSG belongs to the tosser
    std::int16_t net = 0;
    std::int16_t node = 0;
};

// Lists the numbered stored messages in ascending order (at most the 2000
// lowest); returns the count. Fatal under option F when a listed file cannot
// be opened: "\nError: Can't Open Fido Message File %s\n".
int scanDirectory(const std::string& directory, const ScanOptions& options, NewMessageList& list);

// Option F: deletes the oldest listed messages beyond maxMessages.
int eliminateOldMessages(const std::string& directory, int maxMessages, const NewMessageList& list,
                         int count);

// The highest stored-message number: at least 1 in an echo area (and under
// option L), at least 0 in a netmail area.
int findHighestStoredMessage(const std::string& directory, bool netmail, bool tosserOwnsFirst);

// False when the high-water-mark record stands at the next free record.
bool hasNewRbbsMessages(rbbs::MessagesFile& messages, bool rescanMode);

// Writes highest message number and next free record into record 1, the
// high-water-mark record at the next free record (not in a rescan run), and
// blanks the records behind it up to the last record.
void finishExportUpdate(rbbs::MessagesFile& messages, bool rescanMode);

}  // namespace tw::fido
