/*
 * Turns a checkpoint record into numbers and back. decodeCheckpoint takes the fields as they
 * stand, checkpointInForce raises values that are too low, and chainEnd expects that corrected
 * form.
 */
#include "common/checkpoint_record.h"

#include <algorithm>

#include "common/record_fields.h"

namespace tw::rbbs {

Checkpoint decodeCheckpoint(const Record& record) {
    Checkpoint c;
    c.highestMessage = numberFrom(record, kCheckpointHighest);
    c.firstHeader = numberFrom(record, kCheckpointFirstHeader);
    c.nextFree = numberFrom(record, kCheckpointNextFree);
    c.lastRecord = numberFrom(record, kCheckpointLastRecord);
    c.capacity = numberFrom(record, kCheckpointCapacity);
    return c;
}

Checkpoint checkpointInForce(const Checkpoint& decoded, bool importer) {
    Checkpoint c = decoded;
    if (c.firstHeader < 2) c.firstHeader = 2;
    // Must follow the line above: with both fields 0, the first header becomes 2 and the next free
    // record follows it to 2, an empty chain.
    if (c.nextFree < c.firstHeader) c.nextFree = c.firstHeader;
    if (importer && c.firstHeader == c.nextFree) c.highestMessage = 0;
    return c;
}

int chainEnd(const Checkpoint& inForce, std::int64_t fileBytes) {
    const std::int64_t wholeRecords =
        fileBytes > 0 ? fileBytes / static_cast<std::int64_t>(kRecordSize) : 0;
    // Records count from 1, so ten whole records cap a next free of 50 at 11. A partial last
    // record does not count.
    return static_cast<int>(std::min<std::int64_t>(inForce.nextFree, wholeRecords + 1));
}

void encodeCheckpoint(Record& record, const Checkpoint& values, CheckpointFields fields) {
    putField(record, kCheckpointHighest, kCheckpointHighestWidth, values.highestMessage);
    putField(record, kCheckpointNextFree, kCheckpointNextFreeWidth, values.nextFree);
    // Chain leaves the last record and capacity in the record untouched; neither form writes the
    // first header.
    if (fields == CheckpointFields::Chain) return;
    putField(record, kCheckpointLastRecord, kCheckpointLastRecordWidth, values.lastRecord);
    putField(record, kCheckpointCapacity, kCheckpointCapacityWidth, values.capacity);
}

}  // namespace tw::rbbs
