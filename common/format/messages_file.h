// Format: docs/formats.md, section "The RBBS messages file".
// The RBBS messages file of one conference (layout in record_format.h, the
// record codecs in checkpoint_record.h, message_header_record.h and
// marker_record.h, the walk in message_chain.h).
//
// Records pass by value: a read returns the record, a write takes the
// record it writes. A read that fails is a fatal error (it is never taken
// for the end of the file). Record numbers outside 1 to 32767 never reach
// the disk: a read of one finds no record (as a read past the end does), a
// write of one is a fatal error.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/bytes.h"
#include "common/format/checkpoint_record.h"
#include "common/format/marker_record.h"
#include "common/format/message_chain.h"
#include "common/format/message_header_record.h"
#include "common/format/record_fields.h"
#include "common/format/record_format.h"
#include "common/host/host_file.h"

namespace tw::rbbs {

struct MessagesFile {
    host::File file;
    std::string name;       // as configured, for messages
    Checkpoint checkpoint;  // in force, as loadCheckpoint left it and the run changed it
};

// Opens an existing messages file for reading and writing.
host::Outcome openMessagesFile(MessagesFile& messages, const std::string& name);

// What a read of one record found. whole is false outside 1 to 32767 and
// when the file ends before the record does; the bytes that are there
// stand in record, zeros after them.
struct RecordRead {
    Record record{};
    bool whole = false;
};
// Fatal: "\nError: Can't Read RBBS Messages File %s\n" when the read fails,
// with the host's reason in parentheses before the line end.
RecordRead readRecord(MessagesFile& messages, int n);
// The count records from record n on, read in one call; fewer bytes when
// the file ends early, none outside 1 to 32767. Fatal like readRecord.
Bytes readRecords(MessagesFile& messages, int n, int count);

// Fatal: "\nError: Can't Write RBBS Messages File %s\n" when the write fails,
// "\nError: RBBS Messages File %s Would Exceed 32767 Records\n" when n is
// outside 1 to 32767.
void writeRecord(MessagesFile& messages, int n, const Record& record);
// Writes whole records (a multiple of 128 bytes) from record n on, in one
// call. Fatal like writeRecord.
void writeRecords(MessagesFile& messages, int n, std::span<const std::uint8_t> records);
// Writes blank records over first to last (none when first > last), in
// large blocks. Fatal like writeRecord.
void blankRecords(MessagesFile& messages, int first, int last);
void writeMarker(MessagesFile& messages, int n, std::string_view text);
// Record n is in the file whole and begins with the marker text.
bool hasMarker(MessagesFile& messages, int n, std::string_view text);

// Refuses (with the second message above) any record number outside 1 to
// 32767 before anything is written there.
void requireRecordNumber(const MessagesFile& messages, long long n);
// "\nError: Can't Read RBBS Messages File %s\n", with the host's reason.
[[noreturn]] void failRead(const MessagesFile& messages, std::string_view reason);

// Reads record 1 and keeps the checkpoint in force (checkpointInForce).
// Both programs call it before they write anything to the file. Fatal on a
// file whose record 1 is no checkpoint (checkpointFault): "\nError: RBBS
// Messages File %s Is Not a Messages File (%s)\n" with the reason.
void loadCheckpoint(MessagesFile& messages, CheckpointReader reader);
// Writes the checkpoint values into record 1, every other byte of it as it
// stands on disk.
void storeCheckpoint(MessagesFile& messages, CheckpointFields fields);

// Appends a message as the board and the importer do: its records (whole
// records) go to the next free record of the checkpoint in force, over
// whatever stands there (the high-water mark among others); the next free
// record moves behind them and the highest message number rises to number
// when that is higher. The new next free record is a record of the file:
// when it passes the last record it becomes the last record, and a file
// shorter than its last record is lengthened first, blank wherever the
// message does not stand. A longer file is never shortened. Record 1 is not
// written: the caller stores the checkpoint once the message stands.
// Returns the host's refusal, with nothing written and the checkpoint as it
// was, when the file cannot be lengthened. Fatal like writeRecords, and before
// anything is written when the new next free record would be above 32767.
[[nodiscard]] host::Outcome appendMessage(MessagesFile& messages, int number,
                                          std::span<const std::uint8_t> records);

// The walk over the chain of the loaded checkpoint.
ChainWalk chainWalk(MessagesFile& messages);

// The records of the chain read through a window of whole records, so that
// a walk over a large conference costs a few large reads instead of one per
// record. A window is only read ahead of the walk: records written behind
// the record being read never show in it.
struct RecordWindow {
    int capacity = 2048;  // records read at a time (2048: 256 KiB)
    std::vector<std::uint8_t> bytes;
    int first = 0;  // record number of bytes[0]
    int count = 0;  // records in the window
};
// Record r of the file, REQUIRES r < end, both within the file (chainEnd).
Record windowRecord(MessagesFile& messages, RecordWindow& window, int r, int end);

}  // namespace tw::rbbs
