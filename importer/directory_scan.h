// The importer's scan of an area's FidoNet message directory, and its trim
// of old stored messages under option F.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/format/fido_address.h"
#include "common/format/stored_message.h"

namespace tw::importer {

// The importer's list of the stored messages of a directory.
inline constexpr std::size_t kNewMessageListCapacity = 2000;
struct NewMessageEntry {
    std::int16_t number = 0;
    std::int16_t importFlag = 0;  // 1 = to be considered for import, 0 = never imported
    // This node's outgoing mail that the tosser has not sent yet (flag 0).
    bool waitsForTosser = false;
    // Under option F: this node's file attach (flag 0). It is never
    // imported, so later mail need not wait for it.
    bool ownFileAttach = false;
    // Mail that waits for the tosser: when its file last changed.
    std::optional<std::time_t> fileTime{};
    // Netmail for another node, the tosser's to forward (flag 0).
    bool forOtherNode = false;
};
using NewMessageList = std::vector<NewMessageEntry>;

struct ScanOptions {
    bool netmail = false;         // option M
    bool keepMessages = false;    // option F
    bool firstIsMessage = false;  // 1.MSG is a message of the area (AreaOptions)
    fido::Address own;            // this node's address in the area
};

// A file is a stored message of the scan only under its own name: the
// number without leading zeros and ".MSG" (letter case aside). "012.MSG",
// "12A.MSG" or "65548.MSG" also read as 12, but every program opens and
// deletes message 12 as "12.MSG"; listing them would import 12.MSG twice or
// fail on a file that is not there, so the scan passes them over like
// "ABC.MSG".
bool isOwnName(std::string_view fileName, int number);

// Written by this node: the origin net and node are the own ones. Origin
// zone and point fields count only where they are set: a zone other than
// the own, or a point, names another node (a point of this node, a node of
// the same number in another network).
bool isFromThisNode(const fido::StoredMessageHeader& header, const fido::Address& own);

// Sent from this node with KillSent and FileAttached.
bool isOwnFileAttach(const fido::StoredMessageHeader& header, const fido::Address& own);

// Mail that this node wrote and the tosser has not sent yet (Sent clear),
// the exporter's output waiting for the tosser's scan; in a netmail area
// except mail to this node itself (destination net and node the own, no
// point, no other zone), which is local mail for the board.
bool isOwnUnsent(const fido::StoredMessageHeader& header, const fido::Address& own, bool netmail);

// "\nWarning: Fido Message File %s Is Not a Stored Message (%s)... Skipped\n"
// with the file's name and the reason (storedMessageFault).
std::string notAStoredMessageWarning(const std::string& name, const std::string& fault);

// Lists the numbered stored messages in ascending order and returns the
// count. Each number is listed once (see isOwnName). More than 2000: the
// 2000 lowest numbers are listed, the rest wait for a later run. Each
// listed file's header is read: outgoing mail that waits for the tosser
// gets flag 0, waitsForTosser and its file time (neither imported, counted
// nor deleted until it has been sent, then its copy comes onto the board);
// in a netmail area a message from another node that is not for this node
// (importer::isForThisNode, read from the header and the text's control
// lines) gets flag 0 and forOtherNode, and stays the tosser's for good;
// under option F an own file-attach message (flag 0 and ownFileAttach), a
// file shorter than its 190-byte header, or one that is no stored message
// (with the warning above), gets flag 0 as well (never imported, never
// deleted here; without F the import tells a short file and one that is no
// stored message). Fatal when a listed file cannot be opened or read:
// "\nError: Can't Open Fido Message File %s\n",
// "\nError: Can't Read Fido Message File %s\n".
int scanDirectory(const std::string& directory, const ScanOptions& options, NewMessageList& list);

// The entries among the first count that are to be considered for import.
int flaggedCount(const NewMessageList& list, int count);

// The entries among the first count that are netmail for other nodes.
int otherNodesCount(const NewMessageList& list, int count);

// "\nWarning: %i Fido Message%s for Other Nodes... Left for the Tosser\n",
// the plural ending above 1.
std::string otherNodesWarning(int count);

// Under option F the conference's numbers are the stored messages' own and
// only rise, so the import takes the messages above the highest number in
// ascending order and stops before this node's first outgoing message that
// waits for the tosser: were a later message imported first, the highest
// number would pass the waiting one, and once sent it would never be
// imported. An own file attach, never imported, holds nothing up. The
// number of that first waiting message above highest, or kNoneHeld.
inline constexpr int kNoneHeld = 32768;
int firstHeldNumber(const NewMessageList& list, int count, int highest);

// Own mail that has waited for the tosser longer than a day by its file
// time: the exporter wrote it, and the tosser's scan, which normally
// follows within the same job, has not sent it (a tosser that does not
// look at it, or no scan at all). Mail younger than that is the normal gap
// between the two; a file time ahead of now (a clock set back) counts as
// fresh. How many among the first count, and the oldest's age in whole
// days.
inline constexpr std::time_t kUnsentGraceSeconds = 24 * 60 * 60;
struct StaleMail {
    int count = 0;
    int oldestDays = 0;
};
StaleMail staleOwnMail(const NewMessageList& list, int count, std::time_t now);

// The warning for stale own mail of an area, empty when there is none:
// "\nWarning: 1 Message Written Here Waits Unsent in Area %s for %i Day%s:
// the Tosser Has Not Scanned It\n", or with more "%i Messages Written Here
// Wait Unsent in Area %s, the Oldest for %i Day%s: the Tosser Has Not
// Scanned Them".
std::string staleMailWarning(const std::string& areaName, const StaleMail& stale);

// Deletes a stored message that has been dealt with. One that is there and
// cannot be deleted gives "\nWarning: Can't Delete Fido Message File %s\n"
// and the run goes on; one that is gone already is no matter.
void removeStoredMessage(const std::string& name);

// Option F: deletes the oldest listed messages beyond maxMessages.
int eliminateOldMessages(const std::string& directory, int maxMessages, const NewMessageList& list,
                         int count);

}  // namespace tw::importer
