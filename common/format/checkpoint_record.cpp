/*
 * Checks, reads, repairs and rewrites the checkpoint in record 1. checkpointFault works on raw
 * bytes and names the first thing that rules a checkpoint out; decodeCheckpoint makes no such
 * check. checkpointInForce repairs the decoded values, and chainEnd relies on the repaired next
 * free record. encodeCheckpoint changes fields in a record the caller already holds. Nothing is
 * kept between calls.
 */
#include "common/format/checkpoint_record.h"

#include <algorithm>
#include <string_view>

#include "common/format/record_fields.h"

namespace tw::rbbs {

namespace {

struct NumberField {
    std::string_view name;
    std::size_t offset;
    std::size_t width;
};

// The order decides which fault is reported when several fields are bad, since checkpointFault
// returns at the first.
constexpr NumberField kReadFields[] = {
    {"highest message number", kCheckpointHighest, kCheckpointHighestWidth},
    {"first header record", kCheckpointFirstHeader, kCheckpointFirstHeaderWidth},
    {"next free record", kCheckpointNextFree, kCheckpointNextFreeWidth},
    {"last record", kCheckpointLastRecord, kCheckpointLastRecordWidth},
};

// The limits are long long so that a value such as 40000 is compared whole, before anything
// narrows it to 16 bits.
constexpr long long kLowest16 = -32768;
constexpr long long kHighest16 = 32767;

bool isDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// The field's bytes shown in quotes, each byte outside 0x20 to 0x7E as \xNN.
std::string quotedField(std::span<const std::uint8_t> field) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text = "'";
    for (const std::uint8_t c : field) {
        if (c >= 0x20 && c <= 0x7E) {
            text += static_cast<char>(c);
        } else {
            text += "\\x";
            // High half first, so 0xE3 comes out as \xE3.
            text += kHex[c >> 4];
            text += kHex[c & 0x0F];
        }
    }
    return text + "'";
}

// The value of a blank-padded decimal field; none when the field holds
// anything else or its digits run on into the byte behind it.
std::optional<long long> blankPaddedNumber(std::span<const std::uint8_t> record,
                                           const NumberField& field) {
    const auto bytes = record.subspan(field.offset, field.width);
    std::size_t i = 0;
    while (i < bytes.size() && bytes[i] == ' ') ++i;
    const bool negative = i < bytes.size() && bytes[i] == '-';
    if (negative) ++i;
    const std::size_t digits = i;
    long long value = 0;
    while (i < bytes.size() && isDigit(bytes[i])) value = value * 10 + (bytes[i++] - '0');
    // No digit was passed: the field is all blank, holds a lone minus sign, or has some other
    // character where the number should begin.
    if (i == digits) return std::nullopt;
    const std::size_t digitsEnd = i;
    while (i < bytes.size() && bytes[i] == ' ') ++i;
    // Something other than blanks follows the digits, as in "12 34" or "12x".
    if (i < bytes.size()) return std::nullopt;
    const std::size_t behind = field.offset + field.width;
    // Only digits that touch the field's end can run on; a blank in between ends the number. A
    // field ending in "12" with a '3' behind it would read as 123.
    if (digitsEnd == bytes.size() && behind < record.size() && isDigit(record[behind])) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

}  // namespace

std::optional<std::string> checkpointFault(std::span<const std::uint8_t> fileStart) {
    if (fileStart.empty()) return "empty";
    if (fileStart.size() < kRecordSize) {
        return std::to_string(fileStart.size()) + " bytes, shorter than one 128-byte record";
    }
    // The size check above makes this safe to take, and the whole record is passed on so that
    // blankPaddedNumber can see the byte behind a field.
    const auto record = fileStart.first(kRecordSize);
    for (const NumberField& field : kReadFields) {
        const auto value = blankPaddedNumber(record, field);
        if (!value) {
            return "the " + std::string(field.name) + " field holds " +
                   quotedField(record.subspan(field.offset, field.width)) + ", no number";
        }
        if (*value < kLowest16 || *value > kHighest16) {
            return "the " + std::string(field.name) + " " + std::to_string(*value) +
                   " is no 16-bit number";
        }
    }
    return std::nullopt;
}

Checkpoint decodeCheckpoint(const Record& record) {
    Checkpoint c;
    c.highestMessage = numberFrom(record, kCheckpointHighest);
    c.firstHeader = numberFrom(record, kCheckpointFirstHeader);
    c.nextFree = numberFrom(record, kCheckpointNextFree);
    c.lastRecord = numberFrom(record, kCheckpointLastRecord);
    c.capacity = numberFrom(record, kCheckpointCapacity);
    return c;
}

Checkpoint checkpointInForce(const Checkpoint& decoded, CheckpointReader reader) {
    Checkpoint c = decoded;
    // This repair comes first because the next one compares against its result: first header 0 and
    // next free 1 become 2 and 2.
    if (c.firstHeader < 2) c.firstHeader = 2;
    if (c.nextFree < c.firstHeader) c.nextFree = c.firstHeader;
    // Tested after the repairs, so a next free record that lay below the first header record also
    // counts as an empty chain here.
    if (reader == CheckpointReader::Importer && c.firstHeader == c.nextFree) c.highestMessage = 0;
    return c;
}

int chainEnd(const Checkpoint& inForce, std::int64_t fileBytes) {
    // A partial record at the end is not counted: 1300 bytes hold 10 whole records, so the end is
    // at most 11 even if the next free record says 15. An empty file gives 1, which is below any
    // repaired first header record, so a walk takes no step.
    const std::int64_t wholeRecords =
        fileBytes > 0 ? fileBytes / static_cast<std::int64_t>(kRecordSize) : 0;
    return static_cast<int>(std::min<std::int64_t>(inForce.nextFree, wholeRecords + 1));
}

// The first header record is written in neither mode, so a value repaired by checkpointInForce
// does not reach the record through here.
void encodeCheckpoint(Record& record, const Checkpoint& values, CheckpointFields fields) {
    putField(record, kCheckpointHighest, kCheckpointHighestWidth, values.highestMessage);
    putField(record, kCheckpointNextFree, kCheckpointNextFreeWidth, values.nextFree);
    if (fields == CheckpointFields::Chain) return;
    putField(record, kCheckpointLastRecord, kCheckpointLastRecordWidth, values.lastRecord);
    putField(record, kCheckpointCapacity, kCheckpointCapacityWidth, values.capacity);
}

}  // namespace tw::rbbs
