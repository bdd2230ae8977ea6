// Format: docs/formats.md, sections "The RBBS messages file" and "The RBBS users file".
// What the board itself writes into its files, for a tool that stands in
// for the board: a fresh conference, a fresh users file, a new user's record
// and a message that a caller enters. Pure functions over the layouts of
// record_format.h and users_record.h; the caller reads and writes the files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/base/bytes.h"
#include "common/format/record_format.h"

namespace tw::rbbs {

// The message number field holds four digits: the board numbers up to this.
inline constexpr int kHighestBoardNumber = kMostFourDigits;
// The record count field holds four digits too.
inline constexpr int kMostMessageRecords = kMostFourDigits;

// The messages file of an empty conference with freeRecords free records
// behind record 1: highest message 0, first header record 2, next free
// record 2, last record freeRecords + 1 and message capacity freeRecords,
// every other byte blank. REQUIRES: 1 <= freeRecords < kMaxRecordNumber.
Bytes freshConference(int freeRecords);

// A users file of recordCount empty slots (128 blanks each).
// REQUIRES: recordCount >= 1.
Bytes freshUsersFile(int recordCount);

// The record of a new user: the name blank padded to 31 at offset 0, the
// flags byte 0 (no mail waiting), blanks elsewhere.
// REQUIRES: 1 to 31 bytes of upper-case name.
Bytes newUserRecord(std::string_view upperName);

// A message as a caller enters it on the board.
struct CallerMessage {
    int number = 0;  // the conference's highest number plus 1
    bool isPrivate = false;
    std::string from;     // upper case, at most 31 characters
    std::string to;       // upper case, at most 22 characters
    std::string time;     // hh:mm:ss
    std::string date;     // mm-dd-yy
    std::string subject;  // at most 25 characters
    // The text lines, without line ends; in a netmail conference the first
    // is the address line.
    std::vector<std::string> lines;
};

// The records the message occupies: its header record and the text, every
// line ended by 0xE3, padded with blanks to whole records.
int callerMessageRecordCount(const CallerMessage& message);

// The header record and the text records. The header holds the status byte
// (blank, or '*' when private), the number and the record count as
// left-aligned digits, the names, time, date and subject blank padded, a
// blank password, the activity byte 0xE1, two zero bytes at 120 and blanks
// to the end. REQUIRES: fields within their widths, number and record count
// within four digits.
Bytes callerMessageRecords(const CallerMessage& message);

// Record 1 after a caller's message went in: the highest message number,
// the next free record and the last record rewritten; every other byte as
// it was.
Record checkpointAfterPost(const Record& checkpoint, int highest, int nextFree, int lastRecord);

}  // namespace tw::rbbs
