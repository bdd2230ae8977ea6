// The RBBS messages file of one conference (layout in record_format.h).
//
// Everything that looks at a single record goes through the one record
// buffer: readRecord fills it, writeRecord stores it. Record numbers outside
// 1 to 32767 never reach the disk: a read of one leaves the buffer as it was
// (as a read past the end does), a write of one is a fatal error.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/bytes.h"
#include "common/host_file.h"
#include "common/record_format.h"

namespace tw::rbbs {

// The checkpoint values, loaded from record 1, 16-bit signed.
struct Checkpoint {
    std::int16_t highestMessage = 0;
    std::int16_t firstHeader = 0;
    std::int16_t nextFree = 0;
    std::int16_t lastRecord = 0;
};

struct MessagesFile {
    host::File file;
    std::string name;  // as configured, for messages
    Record record{};   // the one record buffer
    Checkpoint checkpoint;
};

// Opens an existing messages file for reading and writing.
bool openMessagesFile(MessagesFile& messages, const std::string& name);

void readRecord(MessagesFile& messages, int n);
// readRecord that tells whether a whole record was read into the buffer
// (false outside 1 to 32767 and at or past the end of the file; a record cut
// short by the end of the file puts the bytes that are there into the
// buffer and is false too).
bool tryReadRecord(MessagesFile& messages, int n);
// Fatal: "\nError: Can't Write RBBS Messages File %s\n" when the write fails,
// "\nError: RBBS Messages File %s Would Exceed 32767 Records\n" when n is
// outside 1 to 32767.
void writeRecord(MessagesFile& messages, int n);

// "\nError: Can't Read RBBS Messages File %s\n": a read that failed, which
// is never taken for the end of the file.
[[noreturn]] void failRead(const MessagesFile& messages);

// Refuses (with the second message above) any record number outside 1 to
// 32767 before anything is written there.
void requireRecordNumber(const MessagesFile& messages, long long n);

// Reads record 1 into the checkpoint values. A first header record below 2
// is taken as 2 and a next free record below the first header record as
// the first header record. The importer treats an empty chain (first header
// record equal to next free record) as highest 0.
void loadCheckpoint(MessagesFile& messages, bool importer);

// Where the walks over the chain end (exclusive): the next free record, or
// the record behind the file's last whole record when the file ends first.
// A walk past the end would reread the last record that exists as if it
// were each record that does not.
int chainEnd(MessagesFile& messages);

// Header record fields, read from a record image.
std::int16_t messageNumber(const Record& record);  // from offset 1
std::int16_t recordCount(const Record& record);    // from offset 116; below 1 is 1
bool isImported(const Record& record);             // ';' at offset 63
bool isPrivate(const Record& record);              // '*' at offset 0
bool isActive(const Record& record);               // 0xE1 at offset 115

// Writes value into a field of the record buffer: blankField, then putNumber.
void putField(Record& record, std::size_t offset, std::size_t width, int value);

// The chain walk. The counting, pack and export walks all step through the
// messages the same way:
//
//     for (int r = firstHeader; r < nextFree; r = nextChainRecord(r, step)) {
//         const ChainStep step = readChainStep(messages, r);
//         if (step.number == 0) { /* not a header: warn (or drop) */ continue; }
//         ...
//     }
//
// r is a plain int, never a 16-bit value, so a record count that reaches
// past 32767 ends the walk instead of wrapping r below the next free record.
struct ChainStep {
    std::int16_t number = 0;  // 0: the record is not a message header
    std::int16_t count = 1;   // records of the message, at least 1
};
// readRecord (r), then the message number and record count of the buffer.
ChainStep readChainStep(MessagesFile& messages, int r);
// The record after the message: r + 1 for a record that is no header,
// r + count otherwise.
int nextChainRecord(int r, const ChainStep& step);
// "\nWarning: Broken message chain at record %i... Ignored\n"
std::string brokenChainWarning(int r);

// Marker records: text and NUL at offset 0, blanks to the end.
void fillMarker(Record& record, std::string_view text);
void writeMarker(MessagesFile& messages, int n, std::string_view text);
bool beginsWith(const Record& record, std::string_view text);
// False when record n is not in the file (the buffer's old content is not
// taken for the record).
bool hasMarker(MessagesFile& messages, int n, std::string_view text);
std::string startImportingText(int number);  // "* Start Importing At %i"

// The (count - 1) text records behind the header at record n, read in one
// call; fewer bytes when the file ends early.
Bytes readMessageText(MessagesFile& messages, int n, int count);
// Writes whole records (a multiple of 128 bytes) from record n on, in one
// call. Fatal like writeRecord.
void writeRecords(MessagesFile& messages, int n, std::span<const std::uint8_t> records);

}  // namespace tw::rbbs
