#include "importer/messages_maintenance.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/console.h"
#include "common/fatal.h"

namespace tw::importer {

namespace {

// The pack streams the chain through windows of this many records and
// writes the kept records in blocks of the same size.
constexpr int kBlockRecords = 2048;  // 256 KiB
constexpr std::size_t kBlockBytes = static_cast<std::size_t>(kBlockRecords) * rbbs::kRecordSize;

// A header's record-count field is four characters wide.
constexpr int kMaxFieldRecordCount = 9999;

// The smallest size the update gives a conference, in records.
constexpr int kMinimumRecords = 20;
// The capacity written into record 1 is the tally plus this.
constexpr int kCapacitySpare = 20;

std::int64_t recordOffset(int n) {
    return static_cast<std::int64_t>(n - 1) * static_cast<std::int64_t>(rbbs::kRecordSize);
}

int recordCountOf(const rbbs::Record& record) {
    return std::max<int>(rbbs::recordCount(record), 1);
}

// The chain read through a window of whole records, so that a walk over a
// large conference costs a few large reads instead of one per message.
struct ChainWindow {
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(kBlockBytes);
    int first = 0;  // record number of bytes[0]
    int count = 0;  // records in the window

    // Record r, REQUIRES r < end, both on the chain.
    const std::uint8_t* at(rbbs::MessagesFile& messages, int r, int end) {
        if (r < first || r >= first + count) {
            first = r;
            count = std::min(kBlockRecords, end - r);
            const std::size_t want = static_cast<std::size_t>(count) * rbbs::kRecordSize;
            const host::ReadResult got = host::readAt(messages.file, recordOffset(r), bytes.data(), want);
            if (got.failed) rbbs::failRead(messages);
            std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(got.count),
                      bytes.begin() + static_cast<std::ptrdiff_t>(want), ' ');
        }
        return bytes.data() + static_cast<std::size_t>(r - first) * rbbs::kRecordSize;
    }
};

// Writes count into the record-count field: the putNumber form when it fits
// the four characters, else the bare digits (count is at most 9999).
void setRecordCount(rbbs::Record& record, int count) {
    const std::string text = numberText(count);
    if (text.size() <= rbbs::kHeaderRecordCountWidth) {
        rbbs::putField(record, rbbs::kHeaderRecordCount, rbbs::kHeaderRecordCountWidth, count);
        return;
    }
    const std::string digits = std::to_string(count);
    blankField(record.data() + rbbs::kHeaderRecordCount, rbbs::kHeaderRecordCountWidth);
    std::memcpy(record.data() + rbbs::kHeaderRecordCount, digits.data(),
                std::min(digits.size(), rbbs::kHeaderRecordCountWidth));
}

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

// The record buffer full of blanks, written over records first to last.
void blankRecords(rbbs::MessagesFile& messages, int first, int last) {
    if (first > last) return;
    const int total = last - first + 1;
    const std::vector<std::uint8_t> blanks(
        static_cast<std::size_t>(std::min(total, kBlockRecords)) * rbbs::kRecordSize, ' ');
    for (int n = first; n <= last; n += kBlockRecords) {
        const int count = std::min(kBlockRecords, last - n + 1);
        rbbs::writeRecords(messages, n,
                           std::span<const std::uint8_t>(
                               blanks.data(), static_cast<std::size_t>(count) * rbbs::kRecordSize));
    }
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

int countActiveMessages(rbbs::MessagesFile& messages) {
    const int start = messages.checkpoint.firstHeader;
    const int chainEnd = rbbs::chainEnd(messages);
    ChainWindow window;
    int count = 0;
    for (int r = start; r < chainEnd;) {
        std::memcpy(messages.record.data(), window.at(messages, r, chainEnd), rbbs::kRecordSize);
        const int number = rbbs::messageNumber(messages.record);
        if (number == 0) {
            console::print(rbbs::brokenChainWarning(r));
            ++r;
            continue;
        }
        if (number >= 1 && rbbs::isActive(messages.record)) ++count;
        r += recordCountOf(messages.record);
    }
    return count;
}

// The chain is streamed through a window from the first header record on;
// every kept record behind a removed one is queued and written down at the
// write position in large blocks. Writes always land below the record being
// read, and every queued block is written only after the window that holds
// its source has been read, so no unread record is ever overwritten. On a
// sound file the result is what moving the kept messages one record at a
// time through the record buffer gives.
//
// A damaged last message, whose record count reaches beyond the next free
// record or the end of the file, keeps only the records that it has on the
// chain (at most 9999, the width of the field), and its header's record
// count is rewritten to that number. Otherwise the new next free record
// would sit inside the message as its header describes it, and the messages
// appended there would be skipped by every later walk.
int packMessagesFile(rbbs::MessagesFile& messages, int& purgeCount, int& messageTally,
                     bool conversionMode) {
    const int start = messages.checkpoint.firstHeader;
    const int chainEnd = rbbs::chainEnd(messages);

    int write = start;
    int highest = 0;
    int removed = 0;
    int firstRemoved = 0;

    ChainWindow window;

    PendingWrites pending;
    pending.bytes.reserve(kBlockBytes);
    pending.firstRecord = write;

    // The message being passed over: records still to go and what to do.
    int remaining = 0;
    bool keeping = false;
    int clippedHeader = 0;  // new header position of a clipped last message
    int clippedCount = 0;
    int end = chainEnd;   // a clipped message ends the walk with its last record

    for (int r = start; r < end; ++r) {
        const std::uint8_t* source = window.at(messages, r, end);

        if (remaining == 0) {
            rbbs::Record header;
            std::memcpy(header.data(), source, rbbs::kRecordSize);
            const int number = rbbs::messageNumber(header);
            if (number == 0) continue;  // not a header: dropped without a message
            int count = recordCountOf(header);
            highest = number;
            const bool removable = number >= 1;
            if (removable && (conversionMode || purgeCount > 0)) {
                keeping = false;
                --purgeCount;
                ++removed;
                if (conversionMode && firstRemoved == 0) firstRemoved = number;
            } else {
                keeping = true;
                ++messageTally;
                if (count > chainEnd - r) {
                    count = std::min(chainEnd - r, kMaxFieldRecordCount);
                    clippedHeader = write;
                    clippedCount = count;
                    end = r + count;
                }
            }
            remaining = count;
        }

        --remaining;
        if (!keeping) continue;
        if (write != r) {
            if (pending.bytes.empty()) pending.firstRecord = write;
            pending.bytes.insert(pending.bytes.end(), source, source + rbbs::kRecordSize);
            if (pending.bytes.size() >= kBlockBytes) flushPending(messages, pending);
        }
        ++write;
    }
    flushPending(messages, pending);

    if (clippedHeader != 0) {
        rbbs::readRecord(messages, clippedHeader);
        // A damaged header whose number runs on into the count field would
        // read as another number (or none) after the rewrite: leave it.
        const rbbs::Record original = messages.record;
        setRecordCount(messages.record, clippedCount);
        if (rbbs::messageNumber(messages.record) != rbbs::messageNumber(original))
            messages.record = original;
        rbbs::writeRecord(messages, clippedHeader);
    }

    if (highest == 0) highest = 1;
    messages.checkpoint.highestMessage = wrap16(highest);
    messages.checkpoint.nextFree = wrap16(write);

    rbbs::readRecord(messages, 1);
    rbbs::putField(messages.record, rbbs::kCheckpointHighest, rbbs::kCheckpointHighestWidth,
                   messages.checkpoint.highestMessage);
    rbbs::putField(messages.record, rbbs::kCheckpointNextFree, rbbs::kCheckpointNextFreeWidth,
                   messages.checkpoint.nextFree);
    rbbs::writeRecord(messages, 1);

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
void updateMessagesFile(rbbs::MessagesFile& messages, int messageTally) {
    static constexpr const char* kResizeError = "\nError: Unable to Change Messages Filesize\n";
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
    const std::int64_t wanted =
        static_cast<std::int64_t>(last) * static_cast<std::int64_t>(rbbs::kRecordSize);
    if (length != wanted) {
        if (!host::setLength(messages.file, wanted)) fail(kResizeError);
        blankRecords(messages, checkpoint.nextFree, last);
    }
    checkpoint.lastRecord = wrap16(last);

    rbbs::readRecord(messages, 1);
    rbbs::putField(messages.record, rbbs::kCheckpointHighest, rbbs::kCheckpointHighestWidth,
                   checkpoint.highestMessage);
    rbbs::putField(messages.record, rbbs::kCheckpointNextFree, rbbs::kCheckpointNextFreeWidth,
                   checkpoint.nextFree);
    rbbs::putField(messages.record, rbbs::kCheckpointLastRecord, rbbs::kCheckpointLastRecordWidth,
                   checkpoint.lastRecord);
    rbbs::putField(messages.record, rbbs::kCheckpointCapacity, rbbs::kCheckpointCapacityWidth,
                   messageTally + kCapacitySpare);
    rbbs::writeRecord(messages, 1);

    rbbs::writeMarker(messages, checkpoint.nextFree, rbbs::kHighWaterMark);

    if (!host::flushFile(messages.file)) {
        fail(console::format("\nError: Can't Flush RBBS Messages File %s\n", messages.name.c_str()));
    }
}

}  // namespace tw::importer
