/*
 * Maps record numbers, counted from 1, to byte positions in the messages file and moves records
 * between the disk and the single buffer in MessagesFile. A caller opens the file, loads the
 * checkpoint, then walks the chain from the first header up to chainEnd, taking each step from the
 * record just read. Single-record reads and the marker functions replace the buffer's content,
 * while readMessageText and writeRecords use memory of their own and leave it alone. Failed reads
 * and writes end in fail and are not reported to the caller.
 */
#include "common/messages_file.h"

#include <algorithm>
#include <cstring>

#include "common/console.h"
#include "common/fatal.h"

namespace tw::rbbs {

namespace {

// Byte position of record n, in 64 bits: n is never allowed to wrap.
std::int64_t recordPosition(long long n) {
    // Record 1 lies at byte 0 and record 3 at byte 256.
    return (static_cast<std::int64_t>(n) - 1) * static_cast<std::int64_t>(kRecordSize);
}

bool inRange(long long n) { return n >= 1 && n <= kMaxRecordNumber; }

// A number read from offset to the end of the record: the field's width
// does not stop the reading, the blank behind every written field does.
std::int16_t numberFrom(const Record& record, std::size_t offset) {
    return wrap16(readNumber(std::span<const std::uint8_t>(record).subspan(offset)));
}

[[noreturn]] void failWrite(const MessagesFile& messages) {
    fail(console::format("\nError: Can't Write RBBS Messages File %s\n", messages.name.c_str()));
}

}  // namespace

void failRead(const MessagesFile& messages) {
    fail(console::format("\nError: Can't Read RBBS Messages File %s\n", messages.name.c_str()));
}

bool openMessagesFile(MessagesFile& messages, const std::string& name) {
    messages.name = name;
    // Without this, a first read that finds no bytes would leave the previous file's record in the
    // buffer to be taken for this one's.
    messages.record.fill(0);
    messages.checkpoint = Checkpoint{};
    return host::openFile(messages.file, name, host::OpenMode::ReadWrite);
}

bool tryReadRecord(MessagesFile& messages, int n) {
    if (!inRange(n)) return false;
    Record data;
    const host::ReadResult got = host::readAt(messages.file, recordPosition(n), data.data(), data.size());
    if (got.failed) failRead(messages);
    // Only the bytes that arrived are copied: after a read of 40 bytes, bytes 40 to 127 still hold
    // the record read before.
    std::copy_n(data.begin(), got.count, messages.record.begin());
    return got.count == kRecordSize;
}

void readRecord(MessagesFile& messages, int n) { (void)tryReadRecord(messages, n); }

// The number is taken as long long so that a sum such as the one in writeRecords arrives unwrapped
// and can be refused.
void requireRecordNumber(const MessagesFile& messages, long long n) {
    if (!inRange(n)) {
        fail(console::format("\nError: RBBS Messages File %s Would Exceed 32767 Records\n",
                             messages.name.c_str()));
    }
}

void writeRecord(MessagesFile& messages, int n) {
    // The check has to come before the position is computed, because record 0 would give byte
    // -128.
    requireRecordNumber(messages, n);
    if (!host::writeAt(messages.file, recordPosition(n), messages.record.data(), kRecordSize))
        failWrite(messages);
}

void loadCheckpoint(MessagesFile& messages, bool importer) {
    readRecord(messages, 1);
    Checkpoint& c = messages.checkpoint;
    c.highestMessage = numberFrom(messages.record, kCheckpointHighest);
    c.firstHeader = numberFrom(messages.record, kCheckpointFirstHeader);
    c.nextFree = numberFrom(messages.record, kCheckpointNextFree);
    c.lastRecord = numberFrom(messages.record, kCheckpointLastRecord);
    // Record 1 is the checkpoint whatever a damaged record 1 says: the chain
    // starts at record 2 at the earliest, and ends no earlier than it starts.
    if (c.firstHeader < 2) c.firstHeader = 2;
    // This relies on firstHeader having been corrected already: stored values of 0 and 1 become 2
    // and 2, an empty chain.
    if (c.nextFree < c.firstHeader) c.nextFree = c.firstHeader;
    // Tested after both corrections, so a chain that they made empty also counts as empty for the
    // importer.
    if (importer && c.firstHeader == c.nextFree) c.highestMessage = 0;
}

int chainEnd(MessagesFile& messages) {
    const std::int64_t length = host::fileLength(messages.file);
    const std::int64_t wholeRecords =
        length > 0 ? length / static_cast<std::int64_t>(kRecordSize) : 0;
    // A file of 1300 bytes has 10 whole records, so with a next free record of 20 the walk ends at
    // 11. The cast cannot lose anything, as the smaller value is at most nextFree, a 16-bit
    // number.
    return static_cast<int>(std::min<std::int64_t>(messages.checkpoint.nextFree, wholeRecords + 1));
}

std::int16_t messageNumber(const Record& record) { return numberFrom(record, kHeaderNumber); }

std::int16_t recordCount(const Record& record) {
    const std::int16_t count = numberFrom(record, kHeaderRecordCount);
    // A count of 0 or less would stop a chain walk on the spot or send it backwards.
    return count < 1 ? std::int16_t{1} : count;
}

bool isImported(const Record& record) { return record[kHeaderImportMark] == kImportMark; }
bool isPrivate(const Record& record) { return record[kHeaderStatus] == kPrivateStatus; }
bool isActive(const Record& record) { return record[kHeaderActivity] == kActive; }

void putField(Record& record, std::size_t offset, std::size_t width, int value) {
    // The offset must not lie beyond the record, since the unsigned subtraction would wrap.
    blankField(record.data() + offset, std::min(width, kRecordSize - offset));
    // The number may be wider than its field (the board's rule), never wider
    // than what is left of the record.
    const std::string text = numberText(value);
    // Six characters put into a field of four also overwrite the two bytes behind it, so
    // neighbouring fields are best written afterwards.
    std::copy_n(text.begin(), std::min(text.size(), kRecordSize - offset), record.begin() + offset);
}

ChainStep readChainStep(MessagesFile& messages, int r) {
    // The header stays in the shared buffer until the next read, so a caller must use its other
    // fields before stepping on.
    readRecord(messages, r);
    return ChainStep{messageNumber(messages.record), recordCount(messages.record)};
}

// A header at record 2 with a count of 5 covers records 2 to 6, and the next step is 7.
int nextChainRecord(int r, const ChainStep& step) { return step.number == 0 ? r + 1 : r + step.count; }

std::string brokenChainWarning(int r) {
    return console::format("\nWarning: Broken message chain at record %i... Ignored\n", r);
}

void fillMarker(Record& record, std::string_view text) {
    record.fill(' ');
    // One byte is kept back for the NUL: a text of 200 characters is cut to 127, and the NUL goes
    // to offset 127.
    const std::size_t n = std::min(text.size(), kRecordSize - 1);
    std::copy_n(text.begin(), n, record.begin());
    record[n] = 0;
}

void writeMarker(MessagesFile& messages, int n, std::string_view text) {
    fillMarker(messages.record, text);
    writeRecord(messages, n);
}

bool beginsWith(const Record& record, std::string_view text) {
    // The length test must come first because std::equal is given no end for the record. The cast
    // makes characters above 127 compare equal where char is signed.
    return text.size() <= kRecordSize &&
           std::equal(text.begin(), text.end(), record.begin(),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

bool hasMarker(MessagesFile& messages, int n, std::string_view text) {
    return tryReadRecord(messages, n) && beginsWith(messages.record, text);
}

std::string startImportingText(int number) {
    // A string_view need not end in NUL, so %s gets a std::string copy that lives until the call
    // returns.
    return console::format("%s %i", std::string(kStartImporting).c_str(), number);
}

Bytes readMessageText(MessagesFile& messages, int n, int count) {
    // Text records are n + 1 to n + count - 1; none of them lies beyond 32767.
    if (!inRange(n) || count < 2) return {};
    // With n at 32765 and a count of 10 the sum is 32774, cut to 32767, which leaves two text
    // records to read.
    const long long last = std::min<long long>(static_cast<long long>(n) + count - 1, kMaxRecordNumber);
    if (last <= n) return {};
    Bytes text(static_cast<std::size_t>(last - n) * kRecordSize, '\0');
    const host::ReadResult got = host::readAt(messages.file, recordPosition(n + 1), text.data(), text.size());
    if (got.failed) failRead(messages);
    // Dropping the unread tail keeps its NUL filler from passing for message text.
    text.resize(got.count);
    return text;
}

void writeRecords(MessagesFile& messages, int n, std::span<const std::uint8_t> records) {
    // Every record touched, the last one included, must be a record number.
    const long long touched = static_cast<long long>((records.size() + kRecordSize - 1) / kRecordSize);
    requireRecordNumber(messages, n);
    // The size is rounded up, so 300 bytes touch three records; from 32766 on they would end at
    // 32768 and are refused before a byte is written.
    if (touched > 0) requireRecordNumber(messages, static_cast<long long>(n) + touched - 1);
    if (records.empty()) return;
    if (!host::writeAt(messages.file, recordPosition(n), records.data(), records.size()))
        failWrite(messages);
}

}  // namespace tw::rbbs
