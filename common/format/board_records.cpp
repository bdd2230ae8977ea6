/*
 * Builds board data in memory: an empty conference, an empty users file, a new user, a caller's
 * message and the checkpoint after a post. Results consist of whole fixed-size records, blank
 * where nothing is written. callerMessageRecordCount supplies the count for both the message
 * header and the final padding, which keeps the two in step.
 */
#include "common/format/board_records.h"

#include <algorithm>
#include <string>

#include "common/format/message_header_record.h"
#include "common/format/record_fields.h"
#include "common/format/users_record.h"

namespace tw::rbbs {

namespace {

// Text blank padded to its field. REQUIRES: text fits.
void placeText(Bytes& record, std::size_t offset, std::size_t width, std::string_view text) {
    // Blanks the whole field first, so no bytes of a longer earlier text remain. Both replacements
    // keep the record's length.
    record.replace(offset, width, std::string(width, ' '));
    record.replace(offset, text.size(), text);
}

Bytes recordBytes(const Record& record) { return Bytes(record.begin(), record.end()); }

}  // namespace

Bytes freshConference(int freeRecords) {
    Record checkpoint;
    checkpoint.fill(' ');
    putField(checkpoint, kCheckpointHighest, kCheckpointHighestWidth, 0);
    putField(checkpoint, kCheckpointFirstHeader, kCheckpointFirstHeaderWidth, 2);
    putField(checkpoint, kCheckpointNextFree, kCheckpointNextFreeWidth, 2);
    // The checkpoint itself is record 1. With 100 free records the last is 101, and the first
    // header and next free record are both 2, which means an empty chain.
    putField(checkpoint, kCheckpointLastRecord, kCheckpointLastRecordWidth, freeRecords + 1);
    putField(checkpoint, kCheckpointCapacity, kCheckpointCapacityWidth, freeRecords);
    Bytes file = recordBytes(checkpoint);
    file.append(static_cast<std::size_t>(freeRecords) * kRecordSize, ' ');
    return file;
}

Bytes freshUsersFile(int recordCount) {
    return Bytes(static_cast<std::size_t>(recordCount) * kUserRecordSize, ' ');
}

Bytes newUserRecord(std::string_view upperName) {
    Bytes record(kUserRecordSize, ' ');
    placeText(record, kUserName, kUserNameWidth, upperName);
    // The blank fill would leave 0x20 here, a value with a bit set, so the byte is cleared.
    record[kUserFlags] = '\0';
    return record;
}

int callerMessageRecordCount(const CallerMessage& message) {
    std::size_t text = 0;
    // The extra byte is the line end that callerMessageRecords puts behind each line.
    for (const std::string& line : message.lines) text += line.size() + 1;
    // Rounds up: text that exactly fills a record takes one, and a single byte more takes two. The
    // leading 1 is the header, so a message without lines has just that record.
    return 1 + static_cast<int>((text + kRecordSize - 1) / kRecordSize);
}

Bytes callerMessageRecords(const CallerMessage& message) {
    const int count = callerMessageRecordCount(message);
    HeaderFields fields;
    fields.number = message.number;
    fields.isPrivate = message.isPrivate;
    fields.from = message.from;
    fields.to = message.to;
    fields.time = message.time;
    fields.date = message.date;
    fields.subject = message.subject;
    Record header = encodeHeaderRecord(fields);
    // The board writes the count as bare digits.
    setRecordCount(header, count, RecordCountForm::Board);

    Bytes records = recordBytes(header);
    for (const std::string& line : message.lines) {
        records += line;
        records += static_cast<char>(kLineEnd);
    }
    // Fills the last record with blanks. The count comes from the same lines and line ends, so
    // this never cuts text off.
    records.resize(static_cast<std::size_t>(count) * kRecordSize, ' ');
    return records;
}

Record checkpointAfterPost(const Record& checkpoint, int highest, int nextFree, int lastRecord) {
    // Starts from a copy, so the first header and capacity carry over unchanged.
    Record record = checkpoint;
    putField(record, kCheckpointHighest, kCheckpointHighestWidth, highest);
    putField(record, kCheckpointNextFree, kCheckpointNextFreeWidth, nextFree);
    putField(record, kCheckpointLastRecord, kCheckpointLastRecordWidth, lastRecord);
    return record;
}

}  // namespace tw::rbbs
