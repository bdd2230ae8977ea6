/*
 * Moves 128-byte records between memory and one messages file, turning record numbers into byte
 * offsets and failed reads and writes into fatal errors. Opening clears the checkpoint,
 * loadCheckpoint fills it from record 1, and appendMessage places a message by it and advances it
 * in memory only, so storeCheckpoint must follow to put the new values on disk. Record writes go
 * through writeRecords, which checks the numbers before it touches the file; writeBlanks works on
 * byte positions derived from numbers already checked.
 */
#include "common/format/messages_file.h"

#include <algorithm>

#include "common/base/console_text.h"
#include "common/base/fatal.h"

namespace tw::rbbs {

namespace {

// Free records go blank in blocks of this many: the same bytes on disk as
// one record at a time, without a write for each, and little memory.
constexpr int kBlankBlockRecords = 256;  // 32 KiB

// Takes a long long so that sums such as n + touched - 1 are tested before they are narrowed.
bool inRange(long long n) { return n >= 1 && n <= kMaxRecordNumber; }

[[noreturn]] void failWrite(const MessagesFile& messages, std::string_view reason) {
    fail(console::withReason(
        console::format("\nError: Can't Write RBBS Messages File %s\n", messages.name.c_str()),
        reason));
}

std::span<const std::uint8_t> asBytes(const Record& record) { return record; }

// Blanks over the bytes from `from` up to `to`, in blocks.
void writeBlanks(MessagesFile& messages, std::int64_t from, std::int64_t to) {
    constexpr std::int64_t kBlock = static_cast<std::int64_t>(kBlankBlockRecords) * kRecordSize;
    if (from >= to) return;
    // The buffer is as large as the biggest single write and no larger; 40000 bytes go out as
    // 32768 and then 7232.
    const std::vector<std::uint8_t> blanks(static_cast<std::size_t>(std::min(to - from, kBlock)),
                                           ' ');
    for (std::int64_t at = from; at < to; at += kBlock) {
        const auto count = static_cast<std::size_t>(std::min(to - at, kBlock));
        if (const host::Outcome written = host::writeAt(messages.file, at, blanks.data(), count);
            !written)
            failWrite(messages, written.reason);
    }
}

}  // namespace

void failRead(const MessagesFile& messages, std::string_view reason) {
    fail(console::withReason(
        console::format("\nError: Can't Read RBBS Messages File %s\n", messages.name.c_str()),
        reason));
}

host::Outcome openMessagesFile(MessagesFile& messages, const std::string& name) {
    messages.name = name;
    // Values of a file opened earlier must not steer appends to this one; loadCheckpoint has to
    // run before the checkpoint is used.
    messages.checkpoint = Checkpoint{};
    return host::openFile(messages.file, name, host::OpenMode::ReadWrite);
}

RecordRead readRecord(MessagesFile& messages, int n) {
    RecordRead read;
    // The caller gets a zeroed record with whole false, the same as for a record wholly past the
    // end of the file.
    if (!inRange(n)) return read;
    const host::ReadResult got =
        host::readAt(messages.file, recordOffset(n), read.record.data(), read.record.size());
    if (got.failed) failRead(messages, got.reason);
    read.whole = got.count == kRecordSize;
    return read;
}

Bytes readRecords(MessagesFile& messages, int n, int count) {
    if (!inRange(n) || count < 1) return {};
    // The sum is made in 64 bits and cut at the highest record: n = 32766 with count = 10 gives
    // last = 32767, so two records or 256 bytes are read.
    const long long last =
        std::min<long long>(static_cast<long long>(n) + count - 1, kMaxRecordNumber);
    Bytes bytes(static_cast<std::size_t>(last - n + 1) * kRecordSize, '\0');
    const host::ReadResult got =
        host::readAt(messages.file, recordOffset(n), bytes.data(), bytes.size());
    if (got.failed) failRead(messages, got.reason);
    // Cut to what arrived, which may end in the middle of a record when the file does.
    bytes.resize(got.count);
    return bytes;
}

void requireRecordNumber(const MessagesFile& messages, long long n) {
    if (!inRange(n)) {
        fail(console::format("\nError: RBBS Messages File %s Would Exceed 32767 Records\n",
                             messages.name.c_str()));
    }
}

void writeRecord(MessagesFile& messages, int n, const Record& record) {
    writeRecords(messages, n, asBytes(record));
}

void writeRecords(MessagesFile& messages, int n, std::span<const std::uint8_t> records) {
    // Every record touched, the last one included, must be a record number.
    const long long touched =
        static_cast<long long>((records.size() + kRecordSize - 1) / kRecordSize);
    // The start is checked even when there is nothing to write. With n = 32766 and three records
    // the last would be 32768, so the call fails before the first byte is written.
    requireRecordNumber(messages, n);
    if (touched > 0) requireRecordNumber(messages, static_cast<long long>(n) + touched - 1);
    if (records.empty()) return;
    if (host::Outcome written =
            host::writeAt(messages.file, recordOffset(n), records.data(), records.size());
        !written)
        failWrite(messages, written.reason);
}

void blankRecords(MessagesFile& messages, int first, int last) {
    if (first > last) return;
    const std::vector<std::uint8_t> blanks(
        static_cast<std::size_t>(std::min(last - first + 1, kBlankBlockRecords)) * kRecordSize,
        ' ');
    // One buffer serves every block: records 10 to 600 are 591 records, written as 256, 256 and
    // 79.
    for (int n = first; n <= last; n += kBlankBlockRecords) {
        const int count = std::min(kBlankBlockRecords, last - n + 1);
        writeRecords(messages, n,
                     std::span<const std::uint8_t>(blanks).first(static_cast<std::size_t>(count) *
                                                                 kRecordSize));
    }
}

void writeMarker(MessagesFile& messages, int n, std::string_view text) {
    writeRecord(messages, n, markerRecord(text));
}

bool hasMarker(MessagesFile& messages, int n, std::string_view text) {
    const RecordRead read = readRecord(messages, n);
    // A record cut off by the end of the file does not count, even if the marker text itself is
    // there.
    return read.whole && beginsWith(read.record, text);
}

void loadCheckpoint(MessagesFile& messages, CheckpointReader reader) {
    const RecordRead first = readRecord(messages, 1);
    const std::int64_t length = host::fileLength(messages.file);
    // Only the bytes really in the file go to the fault check, so the zeros that fill up a short
    // record 1 are not taken for its content. An unreadable length counts as none present.
    const std::size_t present =
        length <= 0 ? 0 : static_cast<std::size_t>(std::min<std::int64_t>(length, kRecordSize));
    if (const auto fault =
            checkpointFault(std::span<const std::uint8_t>(first.record).first(present))) {
        fail(console::format("\nError: RBBS Messages File %s Is Not a Messages File (%s)\n",
                             messages.name.c_str(), fault->c_str()));
    }
    messages.checkpoint = checkpointInForce(decodeCheckpoint(first.record), reader);
}

void storeCheckpoint(MessagesFile& messages, CheckpointFields fields) {
    // Record 1 is read afresh and only then encoded into, because the bytes outside the checkpoint
    // fields must go back as they are on disk.
    Record record = readRecord(messages, 1).record;
    encodeCheckpoint(record, messages.checkpoint, fields);
    writeRecord(messages, 1, record);
}

host::Outcome appendMessage(MessagesFile& messages, int number,
                            std::span<const std::uint8_t> records) {
    Checkpoint& checkpoint = messages.checkpoint;
    const int at = checkpoint.nextFree;
    // end is the record behind the message, the new next free one: three records at 101 fill 101
    // to 103 and end is 104. It is checked below before it is narrowed to int.
    const long long end = at + static_cast<long long>(records.size() / kRecordSize);
    requireRecordNumber(messages, at);
    requireRecordNumber(messages, end);
    const int last = std::max<int>(checkpoint.lastRecord, static_cast<int>(end));

    const std::int64_t length = host::fileLength(messages.file);
    // The offset of record last + 1 equals the length of a file that holds last records: for 104
    // that is 13312 bytes.
    const std::int64_t wanted = recordOffset(static_cast<long long>(last) + 1);
    if (length < 0) return host::Outcome{false, "its length cannot be read"};
    const bool lengthened = length < wanted;
    // Lengthening comes before any write, so a refusal here can be returned with the file's
    // records and the checkpoint unchanged.
    if (lengthened) {
        if (host::Outcome resized = host::setLength(messages.file, wanted); !resized)
            return resized;
    }

    const std::int64_t start = recordOffset(at);
    const std::int64_t stop = start + static_cast<std::int64_t>(records.size());
    if (!lengthened) {
        // The file already reaches its last record, so only the message's own records are written.
        writeRecords(messages, at, records);
    } else if (length <= stop) {
        // The usual case: the blanks behind the message go with it.
        writeBlanks(messages, length, start);
        std::vector<std::uint8_t> image(records.begin(), records.end());
        // The image runs to the new end of the file, so it also covers record end, which must
        // exist as a blank record.
        image.resize(static_cast<std::size_t>(wanted - start), ' ');
        writeRecords(messages, at, image);
    } else {
        // The old end lies behind the message; bytes between the two stay as they were, and only
        // the stretch gained by lengthening is blanked.
        writeRecords(messages, at, records);
        writeBlanks(messages, length, wanted);
    }
    // The checkpoint moves only now, when the records stand. A message number below the highest
    // leaves that value alone.
    checkpoint.highestMessage =
        static_cast<std::int16_t>(std::max<int>(checkpoint.highestMessage, number));
    checkpoint.nextFree = static_cast<std::int16_t>(end);
    checkpoint.lastRecord = static_cast<std::int16_t>(last);
    return host::Outcome{true, {}};
}

ChainWalk chainWalk(MessagesFile& messages) {
    return rbbs::chainWalk(messages.checkpoint, host::fileLength(messages.file));
}

Record windowRecord(MessagesFile& messages, RecordWindow& window, int r, int end) {
    // A fresh window has count 0, so the first call always reads. A step backwards out of the
    // window reloads it too, starting at r.
    if (r < window.first || r >= window.first + window.count) {
        window.first = r;
        // A capacity below 1 still reads one record, and the window stops before end: r = 5000
        // with end = 5100 loads 100 records, not 2048.
        window.count = std::min(std::max(window.capacity, 1), end - r);
        window.bytes.resize(static_cast<std::size_t>(window.count) * kRecordSize);
        const host::ReadResult got =
            host::readAt(messages.file, recordOffset(r), window.bytes.data(), window.bytes.size());
        if (got.failed) failRead(messages, got.reason);
        // Within the chain's end every record is whole; blanks stand in for
        // any the file lost meanwhile.
        std::fill(window.bytes.begin() + static_cast<std::ptrdiff_t>(got.count), window.bytes.end(),
                  std::uint8_t{' '});
    }
    Record record;
    std::copy_n(window.bytes.begin() + static_cast<std::ptrdiff_t>(r - window.first) *
                                           static_cast<std::ptrdiff_t>(kRecordSize),
                kRecordSize, record.begin());
    return record;
}

}  // namespace tw::rbbs
