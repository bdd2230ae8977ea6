// The FidoNet message directory of an area and the high-water mark.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/messages_file.h"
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
    bool netmail = false;      // option M
    bool keepMessages = false; // option F
    bool tosserOwnsFirst = false;  // option L: 1.MSG belongs to the tosser
    std::int16_t net = 0;
    std::int16_t node = 0;
};

// The number a file name stands for: its leading digits (readNumber),
// taken as a 16-bit value. "12.MSG" gives 12, "ABC.MSG" 0.
std::int16_t storedNumberOfName(std::string_view fileName);

// A file is a stored message of the scan only under its own name: the
// number without leading zeros and ".MSG" (letter case aside). "012.MSG",
// "12A.MSG" or "65548.MSG" also read as 12, but every program opens and
// deletes message 12 as "12.MSG"; listing them would import 12.MSG twice or
// fail on a file that is not there, so the scan passes them over like
// "ABC.MSG".
bool isOwnName(std::string_view fileName, int number);

// Sent from this node (origin net and node) with KillSent and FileAttached.
bool isOwnFileAttach(const StoredMessageHeader& header, std::int16_t net, std::int16_t node);

// Lists the numbered stored messages in ascending order and returns the
// count. Each number is listed once (see isOwnName). More than 2000: the
// 2000 lowest numbers are listed, the rest wait for a later run. Under
// option F each listed file's header is read: an own file-attach message,
// or a file shorter than its 190-byte header, gets flag 0 (never imported,
// never deleted here). Fatal under option F when a listed file cannot be
// opened: "\nError: Can't Open Fido Message File %s\n".
int scanDirectory(const std::string& directory, const ScanOptions& options, NewMessageList& list);

// Deletes a stored message that has been dealt with. One that is there and
// cannot be deleted gives "\nWarning: Can't Delete Fido Message File %s\n"
// and the run goes on; one that is gone already is no matter.
void removeStoredMessage(const std::string& name);

// Option F: deletes the oldest listed messages beyond maxMessages.
int eliminateOldMessages(const std::string& directory, int maxMessages, const NewMessageList& list,
                         int count);

// The highest stored-message number: at least 1 in an echo area (and under
// option L), at least 0 in a netmail area. Under option L the high-water
// mark that the tosser keeps in the reply-to word of 1.MSG counts as well.
int findHighestStoredMessage(const std::string& directory, bool netmail, bool tosserOwnsFirst);

// False when the high-water-mark record stands at the next free record.
bool hasNewRbbsMessages(rbbs::MessagesFile& messages, bool rescanMode);

// Writes highest message number and next free record into record 1, the
// high-water-mark record at the next free record (not in a rescan run), and
// blanks the records behind it up to the last record.
void finishExportUpdate(rbbs::MessagesFile& messages, bool rescanMode);

}  // namespace tw::fido
