// Format: docs/formats.md, section "Walking the chain".
// The walk over the chain of messages, the one that the count, the pack, the
// export and twdump all make. From the first header record, each record is
// a message header (number not 0), and the walk steps over the message's
// records, or it is no header (number 0: a broken chain), and the walk steps
// to the next record. The walk ends at chainEnd. The caller reads the
// records (from the file, or from an image) and hands each to takeLink.
//
// The record numbers are plain ints, never 16-bit values, so a record count
// that reaches past 32767 ends the walk instead of wrapping below its end.
#pragma once

#include <cstdint>
#include <string>

#include "common/format/checkpoint_record.h"
#include "common/format/record_format.h"

namespace tw::rbbs {

struct ChainWalk {
    int next = 0;  // the record the walk reads next
    int end = 0;   // where it ends (exclusive)
};

// The walk over the chain of a checkpoint in force, in a file of fileBytes.
ChainWalk chainWalk(const Checkpoint& inForce, std::int64_t fileBytes);

inline bool walking(const ChainWalk& walk) { return walk.next < walk.end; }

// One step of the walk.
struct ChainLink {
    int record = 0;       // where it stands
    Record header{};      // the record read there
    bool broken = false;  // no message header (its number reads 0)
    int number = 0;
    int count = 1;  // the records the walk steps over: 1 when broken
};

// The link of header, the record at walk.next; the walk steps past it.
ChainLink takeLink(ChainWalk& walk, const Record& header);

// "\nWarning: Broken message chain at record %i... Ignored\n"
std::string brokenChainWarning(int r);

}  // namespace tw::rbbs
