#include "importer/messages_maintenance.h"

#include <algorithm>
#include <vector>

#include "common/base/fatal.h"
#include "common/run/console.h"

namespace tw::importer {

namespace {

// The pack writes the kept records in blocks of this many records.
constexpr int kBlockRecords = 2048;  // 256 KiB
constexpr std::size_t kBlockBytes = static_cast<std::size_t>(kBlockRecords) * rbbs::kRecordSize;

// A header's record-count field is four characters wide.
constexpr int kMaxFieldRecordCount = rbbs::kMostFourDigits;

// The smallest size the update gives a conference, in records.
constexpr int kMinimumRecords = 20;
// The capacity written into record 1 is the tally plus this.
constexpr int kCapacitySpare = 20;

// Kept records on their way down to the write position, written in blocks.
struct PendingWrites {
    std::vector<std::uint8_t> bytes;
    int firstRecord = 0;  // where bytes[0] goes
};

void flushPending(rbbs::MessagesFile& messages, PendingWrites& pending) {
    if (pending.bytes.empty()) return;
    rbbs::writeRecords(messages, pending.firstRecord, pending.bytes);
    pending.firstRecord += static_cast<int>(pending.bytes.size() / rbbs::kRecordSize);
    pending.bytes.clear();
}

}  // namespace

int computePurgeCount(int active, int incoming, int maximum) {
    // In 32 bits: a full conference plus a large delivery must not wrap to a
    // sum that looks small.
    const int total = active + incoming;
    if (total <= maximum) return 0;
    if (incoming >= maximum) return active;
    return total - maximum;
}

ChainCensus surveyChain(rbbs::MessagesFile& messages) {
    rbbs::ChainWalk walk = rbbs::chainWalk(messages);
    rbbs::RecordWindow window;
    ChainCensus census;
    while (rbbs::walking(walk)) {
        const rbbs::ChainLink link =
            rbbs::takeLink(walk, rbbs::windowRecord(messages, window, walk.next, walk.end));
        if (link.broken) {
            census.brokenRecords.push_back(link.record);
            continue;
        }
        if (link.number < 1) continue;
        if (rbbs::isActive(link.header)) ++census.active;
        census.highestNumber = std::max(census.highestNumber, link.number);
        if (rbbs::isImported(link.header)) {
            ++census.importedMessages;
            if (link.number >= census.highestImported) {
                census.highestImported = link.number;
                census.highestImportedRecord = link.record;
            }
        }
    }
    return census;
}

int countActiveMessages(const ChainCensus& census) {
    for (const int r : census.brokenRecords) console::print(rbbs::brokenChainWarning(r));
    return census.active;
}

// The chain is streamed through a window from the first header record on;
// every kept record behind a removed one is queued and written down at the
// write position in large blocks. Writes always land below the record being
// read, and every queued block is written only after the window that holds
// its source has been read, so no unread record is ever overwritten. On a
// sound file the result is what moving the kept messages down one record
// at a time gives.
//
// A damaged last message, whose record count reaches beyond the next free
// record or the end of the file, keeps only the records that it has on the
// chain (at most 9999, the width of the field), and its header's record
// count is rewritten to that number. Otherwise the new next free record
// would sit inside the message as its header describes it, and the messages
// appended there would be skipped by every later walk.
int packMessagesFile(rbbs::MessagesFile& messages, int& purgeCount, int& messageTally,
                     bool conversionMode, int keepRecord) {
    rbbs::ChainWalk walk = rbbs::chainWalk(messages);
    const int chainEnd = walk.end;

    int write = walk.next;
    int highest = 0;
    int removed = 0;
    int firstRemoved = 0;

    rbbs::RecordWindow window;
    PendingWrites pending;
    pending.bytes.reserve(kBlockBytes);
    pending.firstRecord = write;

    int clippedHeader = 0;  // new header position of a clipped last message
    int clippedCount = 0;

    while (rbbs::walking(walk)) {
        const int r = walk.next;
        const rbbs::ChainLink link =
            rbbs::takeLink(walk, rbbs::windowRecord(messages, window, r, walk.end));
        if (link.broken) continue;  // not a header: dropped without a message
        highest = link.number;
        // A caller's post that twexport has not sent yet is active and
        // carries no import mark: it stays, whatever the limit, until it has
        // left (a conversion run empties the conference on purpose).
        const bool waitsToLeave = rbbs::isActive(link.header) && !rbbs::isImported(link.header);
        const bool passedOver = waitsToLeave || r == keepRecord;
        if (link.number >= 1 && (conversionMode || (purgeCount > 0 && !passedOver))) {
            --purgeCount;
            ++removed;
            if (conversionMode && firstRemoved == 0) firstRemoved = link.number;
            continue;
        }
        ++messageTally;
        int count = link.count;
        if (count > chainEnd - r) {
            // A clipped message ends the walk with its last record.
            count = std::min(chainEnd - r, kMaxFieldRecordCount);
            clippedHeader = write;
            clippedCount = count;
            walk.end = r + count;
        }
        for (int k = r; k < r + count; ++k, ++write) {
            if (write == k) continue;
            const rbbs::Record record = rbbs::windowRecord(messages, window, k, chainEnd);
            if (pending.bytes.empty()) pending.firstRecord = write;
            pending.bytes.insert(pending.bytes.end(), record.begin(), record.end());
            if (pending.bytes.size() >= kBlockBytes) flushPending(messages, pending);
        }
    }
    flushPending(messages, pending);

    if (clippedHeader != 0) {
        const rbbs::Record original = rbbs::readRecord(messages, clippedHeader).record;
        rbbs::Record header = original;
        rbbs::setRecordCount(header, clippedCount);
        // A damaged header whose number runs on into the count field would
        // read as another number (or none) after the rewrite: leave it.
        if (rbbs::messageNumber(header) != rbbs::messageNumber(original)) header = original;
        rbbs::writeRecord(messages, clippedHeader, header);
    }

    if (highest == 0) highest = 1;
    messages.checkpoint.highestMessage = wrap16(highest);
    messages.checkpoint.nextFree = wrap16(write);
    rbbs::storeCheckpoint(messages, rbbs::CheckpointFields::Chain);

    if (conversionMode && firstRemoved != 0) {
        rbbs::writeMarker(messages, messages.checkpoint.nextFree,
                          rbbs::startImportingText(firstRemoved));
    }
    return removed;
}

// The importer deletes the stored messages of this run only after the update
// has returned, so record 1 is written only once the size is right: if the
// size cannot be changed, record 1 still ends the chain before this run's
// messages, and the next run imports them again from the stored messages
// that are still there. The update ends with everything flushed to disk.
void updateMessagesFile(rbbs::MessagesFile& messages, int messageTally, bool leaveHighWaterMark) {
    rbbs::Checkpoint& checkpoint = messages.checkpoint;

    const int inUse = static_cast<int>(checkpoint.nextFree) - checkpoint.firstHeader;
    const int newSize = std::max(inUse * 6 / 5, kMinimumRecords);
    int last = checkpoint.firstHeader + newSize;
    last = std::min(last, rbbs::kMaxRecordNumber);
    last = std::max<int>(last, checkpoint.nextFree);

    // Every write so far is in the file already (no buffering of our own),
    // so its length can be asked at once; the one flush to disk comes last.
    const std::int64_t length = host::fileLength(messages.file);
    if (length < 0) fail(kResizeError);
    const std::int64_t wanted = rbbs::recordOffset(static_cast<long long>(last) + 1);
    if (length != wanted) {
        if (const host::Outcome resized = host::setLength(messages.file, wanted); !resized)
            fail(console::withReason(kResizeError, resized.reason));
        rbbs::blankRecords(messages, checkpoint.nextFree, last);
    }
    checkpoint.lastRecord = wrap16(last);
    checkpoint.capacity = messageTally + kCapacitySpare;
    rbbs::storeCheckpoint(messages, rbbs::CheckpointFields::ChainAndSize);

    // Free space is blank; a blank record in place of the marker also covers
    // an old marker that the chain has grown back to.
    if (leaveHighWaterMark) {
        rbbs::writeMarker(messages, checkpoint.nextFree, rbbs::kHighWaterMark);
    } else {
        rbbs::blankRecords(messages, checkpoint.nextFree, checkpoint.nextFree);
    }

    if (const host::Outcome flushed = host::flushFile(messages.file); !flushed) {
        fail(console::withReason(
            console::format("\nError: Can't Flush RBBS Messages File %s\n", messages.name.c_str()),
            flushed.reason));
    }
}

}  // namespace tw::importer
