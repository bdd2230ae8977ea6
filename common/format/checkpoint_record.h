// Format: docs/formats.md, section "Checkpoint record (record 1)".
// The checkpoint record (record 1 of the messages file): its values, the
// rules by which a damaged one is read, and where the chain it describes
// ends. No file is touched here; messages_file.h reads and stores the record.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "common/format/record_format.h"

namespace tw::rbbs {

// The values of record 1, 16-bit signed.
struct Checkpoint {
    std::int16_t highestMessage = 0;
    std::int16_t firstHeader = 0;
    std::int16_t nextFree = 0;
    std::int16_t lastRecord = 0;
    int capacity = 0;  // written from a tally that may pass 32767, never wrapped
};

// Recognising record 1, so that a file named by mistake (a users file, a
// text file, random bytes, an empty file) is refused before anything is
// written to it. Record 1 is a checkpoint when the file holds it whole and
// each of the four fields that the programs read (highest message number,
// first header record, next free record, last record) is a blank-padded
// decimal number: blanks, an optional minus sign, one or more digits,
// blanks to the end of the field, and nothing behind the digits that the
// board's number reading would take as more of the number. Each value must
// be a 16-bit signed number. Values in that range that no sound file holds
// (a first header record below 2, a next free record before the first
// header record) are damage that checkpointInForce repairs, and are
// accepted. The capacity field and every other byte belong to the board
// and are not looked at.
//
// Why the file whose first bytes (at most one record) are fileStart holds
// no checkpoint ("empty", "the next free record field holds '  abc  ', no
// number"), or nothing when record 1 is one.
std::optional<std::string> checkpointFault(std::span<const std::uint8_t> fileStart);

// The values as record 1 holds them, no rule applied.
Checkpoint decodeCheckpoint(const Record& record);

// Whose rules record 1 is read by: the importer's, or the exporter's, by
// which twboard and twdump read it too.
enum class CheckpointReader { Importer, Exporter };

// The values both programs work with. Record 1 is the checkpoint whatever a
// damaged record 1 says: a first header record below 2 is taken as 2, and a
// next free record below the first header record as the first header
// record. The importer takes an empty chain (first header record equal to
// next free record) as highest message 0.
Checkpoint checkpointInForce(const Checkpoint& decoded, CheckpointReader reader);

// Where the walks over the chain end (exclusive): the next free record, or
// the record behind the file's last whole record when the file of fileBytes
// ends first. A walk past the end would find no record there.
int chainEnd(const Checkpoint& inForce, std::int64_t fileBytes);

// Which values a store writes back into record 1: the chain's (highest
// message and next free record), or those and the size (last record and
// message capacity). Every other byte of the record stays as it was.
enum class CheckpointFields { Chain, ChainAndSize };
void encodeCheckpoint(Record& record, const Checkpoint& values, CheckpointFields fields);

}  // namespace tw::rbbs
