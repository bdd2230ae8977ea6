// The importer's scan of an area's FidoNet message directory, and its trim
// of old stored messages under option F.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/stored_message.h"

namespace tw::fido {

// The importer's list of the stored messages of a directory.
inline constexpr std::size_t kNewMessageListCapacity = 2000;
struct NewMessageEntry {
    std::int16_t number = 0;
    std::int16_t importFlag = 0;  // 1 = to be considered for import, 0 = never imported
};
using NewMessageList = std::vector<NewMessageEntry>;

struct ScanOptions {
    bool netmail = false;          // option M
    bool keepMessages = false;     // option F
    bool tosserOwnsFirst = false;  // option L: 1.MSG belongs to the tosser
    std::int16_t net = 0;
    std::int16_t node = 0;
};

// A file is a stored message of the scan only under its own name: the
// number without leading zeros and ".MSG" (letter case aside). "012.MSG",
// "12A.MSG" or "65548.MSG" also read as 12, but every program opens and
// deletes message 12 as "12.MSG"; listing them would import 12.MSG twice or
// fail on a file that is not there, so the scan passes them over like
// "ABC.MSG".
bool isOwnName(std::string_view fileName, int number);

// Sent from this node (origin net and node) with KillSent and FileAttached.
bool isOwnFileAttach(const StoredMessageHeader& header, std::int16_t net, std::int16_t node);

// "\nWarning: Fido Message File %s Is Not a Stored Message (%s)... Skipped\n"
// with the file's name and the reason (storedMessageFault).
std::string notAStoredMessageWarning(const std::string& name, const std::string& fault);

// Lists the numbered stored messages in ascending order and returns the
// count. Each number is listed once (see isOwnName). More than 2000: the
// 2000 lowest numbers are listed, the rest wait for a later run. Under
// option F each listed file's header is read: an own file-attach message,
// a file shorter than its 190-byte header, or one that is no stored message
// (with the warning above), gets flag 0 (never imported, never deleted
// here). Fatal under option F when a listed file cannot be
// opened: "\nError: Can't Open Fido Message File %s\n".
int scanDirectory(const std::string& directory, const ScanOptions& options, NewMessageList& list);

// Deletes a stored message that has been dealt with. One that is there and
// cannot be deleted gives "\nWarning: Can't Delete Fido Message File %s\n"
// and the run goes on; one that is gone already is no matter.
void removeStoredMessage(const std::string& name);

// Option F: deletes the oldest listed messages beyond maxMessages.
int eliminateOldMessages(const std::string& directory, int maxMessages, const NewMessageList& list,
                         int count);

}  // namespace tw::fido
