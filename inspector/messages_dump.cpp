// twdump messages: the checkpoint record, the chain walk as both programs do
// it, and what stands at the next free record; with the text, each
// message's text records as the board shows them, line by line.
#include <algorithm>
#include <optional>

#include "common/base/bytes.h"
#include "common/format/checkpoint_record.h"
#include "common/format/imported_text_marks.h"
#include "common/format/marker_record.h"
#include "common/format/message_chain.h"
#include "common/format/message_header_record.h"
#include "common/format/message_text.h"
#include "common/format/record_fields.h"
#include "common/format/record_format.h"
#include "common/format/stored_message.h"
#include "inspector/inspect.h"
#include "inspector/render.h"

namespace tw::inspector {

namespace {

using rbbs::kRecordSize;
using rbbs::Record;

// Record n of the image, when the whole record is there.
std::optional<Record> recordAt(std::span<const std::uint8_t> image, int n) {
    // Records are counted from 1. The test comes before the cast, which would turn a negative
    // offset into a huge unsigned one.
    if (n < 1) return std::nullopt;
    const auto offset = static_cast<std::size_t>(rbbs::recordOffset(n));
    if (offset + kRecordSize > image.size()) return std::nullopt;
    Record record;
    std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(offset), kRecordSize, record.begin());
    return record;
}

using rbbs::Checkpoint;

// One line of a message's text as the board shows it (the bytes between two
// 0xE3). A line that begins with 0x01 is no text a caller wrote: the first
// one of an imported message is the copy of the received stored-message
// header; another one of an imported message that holds nothing else but
// blanks and line-end bytes is a line-end group (the received line's end);
// any other is a control line.
enum class LineKind { Text, HeaderCopy, LineEnd, Control };

// Only a HeaderCopy line fills from, to and subject; for the other kinds they stay empty. bytes is
// filled for every kind, so the JSON output can give the raw line of a header copy as well.
struct BoardLine {
    LineKind kind = LineKind::Text;
    std::string bytes;              // the line's bytes without its 0xE3
    std::string from, to, subject;  // LineKind::HeaderCopy: the received header's
};

struct BoardText {
    std::vector<BoardLine> lines;
    int missingRecords = 0;  // text records that lie beyond the end of the file
};

// The fields of one header record, decoded for output. records counts the header record itself, so
// the text takes records - 1. A text that is absent was not asked for, while one that is present
// without lines belongs to a message with nothing to show.
struct Message {
    int number = 0;
    bool isPrivate = false;
    std::uint8_t activity = 0;
    bool imported = false;
    std::string from, to, subject, date, time;
    int records = 1;
    std::optional<BoardText> text;  // only when the text is asked for
};

// The text records behind the header record at record, as far as the file
// holds them, split at 0xE3 up to the text's length.
BoardText boardText(std::span<const std::uint8_t> image, int record, const Message& m) {
    BoardText text;
    // The text begins one record behind the header. A damaged header can claim more records than
    // the file holds, or stand at its very end, so both the start and the length are cut to the
    // image before the span is taken.
    const auto begin = static_cast<std::size_t>(rbbs::recordOffset(record)) + kRecordSize;
    const std::size_t wanted = static_cast<std::size_t>(m.records - 1) * kRecordSize;
    const std::size_t there = begin >= image.size() ? 0 : std::min(wanted, image.size() - begin);
    const std::span<const std::uint8_t> bytes = image.subspan(std::min(begin, image.size()), there);
    // The division drops a partial record: with records = 4 the text wants 3 records, and if the
    // file ends after one and a half of them, one and a half are lacking and missingRecords is 1.
    // The half that is there is still shown.
    text.missingRecords = static_cast<int>((wanted - there) / kRecordSize);
    const std::size_t length = rbbs::textLength(bytes);
    const std::string_view all = asChars(bytes.first(length));
    std::size_t at = 0;
    while (at < length) {
        // Without a further 0xE3 find gives npos, which min turns into length, so an unfinished
        // last line is kept. For "AB" 0xE3 "C" with length 4 the lines are 0 to 2 and 3 to 4. Two
        // 0xE3 in a row give an empty line, but one at the very end adds none, because at then
        // equals length and the loop stops.
        const std::size_t end = std::min(all.find(static_cast<char>(rbbs::kLineEnd), at), length);
        BoardLine line;
        line.bytes = std::string(all.substr(at, end - at));
        // The test for an empty line has to come first, since the second half looks at the line's
        // first byte.
        if (!line.bytes.empty() && static_cast<std::uint8_t>(line.bytes[0]) == rbbs::kMarkByte) {
            // Only the line at offset 0 of an imported message can be the header copy. The same
            // bytes in a native message, or further down, are judged as a control line or a
            // line-end group.
            if (at == 0 && m.imported) {
                line.kind = LineKind::HeaderCopy;
                // The decoder gets the bytes of this first line alone, so nothing of the message's
                // own text can run into the header fields.
                const fido::StoredMessageHeader header =
                    rbbs::decodeImportedText(bytes.first(end), end).header;
                line.from = fido::headerText(header, fido::kFrom, fido::kFromWidth);
                line.to = fido::headerText(header, fido::kTo, fido::kToWidth);
                line.subject = fido::headerText(header, fido::kSubject, fido::kSubjectWidth);
            } else {
                // A native message has no line-end groups: there a line that begins with the mark
                // byte is a control line whatever follows.
                line.kind = m.imported && rbbs::isLineEndGroup(line.bytes) ? LineKind::LineEnd
                                                                           : LineKind::Control;
            }
        }
        text.lines.push_back(std::move(line));
        at = end + 1;
    }
    return text;
}

// Leaves text unset, because a header record alone does not hold it; inspect and slotAt add it
// from the image when it is asked for.
Message messageOf(const Record& record) {
    Message m;
    m.number = rbbs::messageNumber(record);
    m.isPrivate = rbbs::isPrivate(record);
    m.activity = record[rbbs::kHeaderActivity];
    m.imported = rbbs::isImported(record);
    m.from = paddedText(record, rbbs::kHeaderFrom, rbbs::kHeaderFromWidth);
    m.to = paddedText(record, rbbs::kHeaderTo, rbbs::kHeaderToWidth);
    m.subject = paddedText(record, rbbs::kHeaderSubject, rbbs::kHeaderSubjectWidth);
    m.date = paddedText(record, rbbs::kHeaderDate, rbbs::kHeaderDateWidth);
    m.time = paddedText(record, rbbs::kHeaderTime, rbbs::kHeaderTimeWidth);
    m.records = rbbs::recordCount(record);
    return m;
}

// One step of the walk: a message, or a record that is no message header.
struct Step {
    int record = 0;
    std::optional<Message> message;  // none: broken chain
};

// NextFree is the regular end, where the walk has reached the next free record. EndOfFile means
// the file ran out before that point, and only then does Report::walkEndRecord hold a record
// number.
enum class WalkEnd { NextFree, EndOfFile };

enum class SlotKind { EndOfFile, HighWaterMark, StartImporting, Message, Blank, Other };

// What stands at the next free record. kind says which of the other fields counts:
// startImportingAt for StartImporting, message for Message, text for Other. The rest keep their
// defaults.
struct NextFreeSlot {
    SlotKind kind = SlotKind::Other;
    int startImportingAt = 0;
    Message message;
    std::string text;  // SlotKind::Other: the record's first bytes up to a NUL
};

// Everything both output forms need, gathered once by inspect, so that plainReport and jsonReport
// only render and cannot disagree about the file. Two checkpoints are kept because a damaged one
// is shown as stored but walked with other values.
struct Report {
    std::size_t fileBytes = 0;
    Checkpoint checkpoint;  // as record 1 holds it
    Checkpoint inForce;     // as the programs walk it
    std::vector<Step> steps;
    WalkEnd walkEnd = WalkEnd::NextFree;
    int walkEndRecord = 0;
    NextFreeSlot nextFree;
};

constexpr std::size_t kOtherTextWidth = 40;

// The first test that fits decides, so their order matters: a record that begins with one of the
// two marks is never tried as a message, and only one without a message number is tested for
// blanks. A negative number is not 0 and so counts as a message too.
NextFreeSlot slotAt(std::span<const std::uint8_t> image, int n, bool withText) {
    NextFreeSlot slot;
    const auto record = recordAt(image, n);
    if (!record) {
        slot.kind = SlotKind::EndOfFile;
    } else if (rbbs::beginsWith(*record, rbbs::kHighWaterMark)) {
        slot.kind = SlotKind::HighWaterMark;
    } else if (rbbs::beginsWith(*record, rbbs::kStartImporting)) {
        slot.kind = SlotKind::StartImporting;
        slot.startImportingAt = rbbs::numberFrom(*record, rbbs::kStartImportingNumber);
    } else if (rbbs::messageNumber(*record) != 0) {
        slot.kind = SlotKind::Message;
        slot.message = messageOf(*record);
        if (withText) slot.message.text = boardText(image, n, slot.message);
    } else if (std::all_of(record->begin(), record->end(),
                           [](std::uint8_t c) { return c == ' '; })) {
        slot.kind = SlotKind::Blank;
    } else {
        slot.kind = SlotKind::Other;
        const std::string_view bytes = asChars(*record);
        // Without a NUL find gives npos and min leaves the width of 40; with a NUL at offset 5 the
        // text is the first 5 bytes, and with one at offset 0 it is empty.
        slot.text = std::string(bytes.substr(0, std::min(bytes.find('\0'), kOtherTextWidth)));
    }
    return slot;
}

Report inspect(std::span<const std::uint8_t> image, bool withText) {
    // The programs refuse what is no checkpoint before they use the file.
    if (const auto fault =
            rbbs::checkpointFault(image.first(std::min(image.size(), rbbs::kRecordSize)))) {
        throw InspectError("not an RBBS messages file: " + *fault);
    }
    // first is dereferenced below without a test of its own. That relies on checkpointFault, which
    // is handed at most one record's bytes, to refuse an image that does not hold record 1 whole.
    const auto first = recordAt(image, 1);
    Report report;
    report.fileBytes = image.size();
    report.checkpoint = rbbs::decodeCheckpoint(*first);
    // From here on the walk and the next free record go by these values, not by the stored ones;
    // report.checkpoint is kept for display only.
    report.inForce = rbbs::checkpointInForce(report.checkpoint, rbbs::CheckpointReader::Exporter);

    // The walk of the counting, pack and export steps.
    rbbs::ChainWalk walk = rbbs::chainWalk(report.inForce, static_cast<std::int64_t>(image.size()));
    // walking has to be asked before each record is fetched: *recordAt needs a whole record at
    // walk.next, and takeLink then moves the walk on.
    while (rbbs::walking(walk)) {
        const rbbs::ChainLink link = rbbs::takeLink(walk, *recordAt(image, walk.next));
        Step step{link.record, std::nullopt};
        // A broken link is kept as a step without a message, so its record number still shows up
        // in the output.
        if (!link.broken) {
            step.message = messageOf(link.header);
            if (withText) step.message->text = boardText(image, link.record, *step.message);
        }
        report.steps.push_back(step);
    }
    // The walk stopped short of the next free record, so the file ended first. With next free
    // record 20 and walk.next at 15, walkEndRecord becomes 15. Otherwise the defaults, NextFree
    // and 0, stand.
    if (walk.next < report.inForce.nextFree) {
        report.walkEnd = WalkEnd::EndOfFile;
        report.walkEndRecord = walk.next;
    }
    report.nextFree = slotAt(image, report.inForce.nextFree, withText);
    return report;
}

// The checkpoint values that the programs read otherwise than record 1 says.
bool readOtherwise(const Report& report) {
    // Only the two values that steer the walk are compared. A true result gives the "damaged" line
    // of the plain report and the readAs member of the JSON one.
    return report.inForce.firstHeader != report.checkpoint.firstHeader ||
           report.inForce.nextFree != report.checkpoint.nextFree;
}

std::string activityText(std::uint8_t activity) {
    if (activity == rbbs::kActive) return "active";
    if (activity == rbbs::kKilled) return "killed";
    // An activity byte that is neither of the two known values is shown as it stands, made visible
    // so that a control byte cannot upset the line.
    return "activity " + visible(std::string(1, static_cast<char>(activity)));
}

// Comes without a line end, because it is used in two places: behind "record N: " in the chain,
// and behind "new " for a message at the next free record.
std::string plainMessage(const Message& m) {
    std::string out = "message " + std::to_string(m.number);
    out += m.isPrivate ? ", private" : ", public";
    out += ", " + activityText(m.activity);
    out += m.imported ? ", imported" : ", native";
    out += ", " + std::to_string(m.records) + (m.records == 1 ? " record" : " records");
    out += ", from " + quoted(m.from) + ", to " + quoted(m.to) + ", subject " + quoted(m.subject);
    out += ", date " + quoted(m.date) + ", time " + quoted(m.time);
    if (m.number < 0) out += " (negative number: passed over by every walk)";
    return out;
}

// The text below a message's line, indented: "| " before a caller's line,
// the kind in brackets before the others.
std::string plainText(const BoardText& text) {
    std::string out;
    // "(no text)" is kept for a message that really has none. When no line could be read because
    // the file ends too early, only the "[end of file: ...]" line below appears.
    if (text.lines.empty() && text.missingRecords == 0) out += "    (no text)\n";
    for (const BoardLine& line : text.lines) {
        switch (line.kind) {
            case LineKind::Text:
                out += "    | " + visible(line.bytes) + "\n";
                break;
            case LineKind::HeaderCopy:
                out += "    [header copy] from " + quoted(line.from) + ", to " + quoted(line.to) +
                       ", subject " + quoted(line.subject) + "\n";
                break;
            case LineKind::LineEnd:
                out += "    [line end] " + visible(line.bytes) + "\n";
                break;
            case LineKind::Control:
                out += "    [control line] " + visible(line.bytes) + "\n";
                break;
        }
    }
    if (text.missingRecords > 0) {
        out += "    [end of file: " + std::to_string(text.missingRecords) + " text record" +
               (text.missingRecords == 1 ? "" : "s") + " missing]\n";
    }
    return out;
}

// These names are values in the JSON output, so a change here changes what scripts read. The
// switch has no default, which lets a compiler warn when a new LineKind is not handled; the last
// return serves no listed kind.
const char* lineKindName(LineKind kind) {
    switch (kind) {
        case LineKind::Text:
            return "text";
        case LineKind::HeaderCopy:
            return "header-copy";
        case LineKind::LineEnd:
            return "line-end";
        case LineKind::Control:
            return "control";
    }
    return "";
}

std::string jsonText(const BoardText& text) {
    std::vector<std::string> lines;
    for (const BoardLine& line : text.lines) {
        // line holds the bytes unescaped by visible, unlike the plain output, so that a script
        // gets every byte back. The three address members follow only for a header copy.
        std::vector<std::pair<std::string, std::string>> members = {
            {"kind", jsonString(lineKindName(line.kind))}, {"line", jsonString(line.bytes)}};
        if (line.kind == LineKind::HeaderCopy) {
            members.insert(members.end(), {{"from", jsonString(line.from)},
                                           {"to", jsonString(line.to)},
                                           {"subject", jsonString(line.subject)}});
        }
        lines.push_back(jsonObject(members));
    }
    return jsonArray(lines);
}

// members comes by value with what the caller wants in front, the record number for a chain step
// or also the slot's kind, and the message's own members are put behind it.
std::string jsonMessage(const Message& m,
                        std::vector<std::pair<std::string, std::string>> members) {
    members.insert(members.end(), {
                                      {"number", std::to_string(m.number)},
                                      {"status", jsonString(m.isPrivate ? "private" : "public")},
                                      {"activity", jsonString(activityText(m.activity))},
                                      {"imported", jsonBool(m.imported)},
                                      {"from", jsonString(m.from)},
                                      {"to", jsonString(m.to)},
                                      {"subject", jsonString(m.subject)},
                                      {"date", jsonString(m.date)},
                                      {"time", jsonString(m.time)},
                                      {"records", std::to_string(m.records)},
                                  });
    // Both members are missing when the text was not asked for, which differs from an empty "text"
    // array.
    if (m.text) {
        members.emplace_back("text", jsonText(*m.text));
        members.emplace_back("missingTextRecords", std::to_string(m.text->missingRecords));
    }
    return jsonObject(members);
}

std::string plainSlot(const NextFreeSlot& slot) {
    switch (slot.kind) {
        case SlotKind::EndOfFile:
            return "end of file";
        case SlotKind::HighWaterMark:
            return "high-water mark (no new message since the last run)";
        case SlotKind::StartImporting:
            return "start importing at " + std::to_string(slot.startImportingAt);
        case SlotKind::Message:
            return "new " + plainMessage(slot.message);
        case SlotKind::Blank:
            return "blank";
        case SlotKind::Other:
            return "other record, beginning " + quoted(slot.text);
    }
    return {};
}

const char* slotKindName(SlotKind kind) {
    switch (kind) {
        case SlotKind::EndOfFile:
            return "end-of-file";
        case SlotKind::HighWaterMark:
            return "high-water-mark";
        case SlotKind::StartImporting:
            return "start-importing";
        case SlotKind::Message:
            return "message";
        case SlotKind::Blank:
            return "blank";
        case SlotKind::Other:
            return "other";
    }
    return "";
}

std::string plainReport(const Report& report) {
    // A length that is no multiple of the record size is reported, not refused: three records and
    // 10 bytes more give "3 records and a partial record of 10 bytes".
    const std::size_t records = report.fileBytes / kRecordSize;
    const std::size_t rest = report.fileBytes % kRecordSize;
    std::string out = "RBBS messages file: " + std::to_string(report.fileBytes) + " bytes, " +
                      std::to_string(records) + (records == 1 ? " record" : " records");
    if (rest != 0) out += " and a partial record of " + std::to_string(rest) + " bytes";
    out += "\n";
    // The stored values are printed even when the walk uses others; the "damaged" line then adds
    // the ones in force.
    const Checkpoint& c = report.checkpoint;
    out += "checkpoint (record 1):\n";
    out += "  highest message number  " + std::to_string(c.highestMessage) + "\n";
    out += "  first header record     " + std::to_string(c.firstHeader) + "\n";
    out += "  next free record        " + std::to_string(c.nextFree) + "\n";
    out += "  last record             " + std::to_string(c.lastRecord) + "\n";
    out += "  message capacity        " + std::to_string(c.capacity) + "\n";
    if (readOtherwise(report)) {
        out += "  damaged: read as first header record " +
               std::to_string(report.inForce.firstHeader) + ", next free record " +
               std::to_string(report.inForce.nextFree) + "\n";
    }
    // No steps alone do not make an empty chain: when the file ends before the first header
    // record, the heading stays "chain:" and the line about the end of the file follows it.
    out +=
        report.steps.empty() && report.walkEnd == WalkEnd::NextFree ? "chain: empty\n" : "chain:\n";
    for (const Step& step : report.steps) {
        out += "  record " + std::to_string(step.record) + ": ";
        out += step.message ? plainMessage(*step.message) : "broken chain (not a message header)";
        out += "\n";
        if (step.message && step.message->text) out += plainText(*step.message->text);
    }
    if (report.walkEnd == WalkEnd::EndOfFile) {
        out += "  record " + std::to_string(report.walkEndRecord) +
               ": past the end of the file; the walk stops\n";
    }
    out += "next free record " + std::to_string(report.inForce.nextFree) + ": " +
           plainSlot(report.nextFree) + "\n";
    // A new message's text is printed after its own line, just as for a message on the chain; it
    // is there only when withText was set.
    if (report.nextFree.kind == SlotKind::Message && report.nextFree.message.text)
        out += plainText(*report.nextFree.message.text);
    return out;
}

std::string jsonReport(const Report& report) {
    const Checkpoint& c = report.checkpoint;
    // The steps are split in two: chain gets the messages as objects, broken only the record
    // numbers. The record member of each message still lets a reader put both back into the order
    // of the walk.
    std::vector<std::string> chain;
    std::vector<std::string> broken;
    for (const Step& step : report.steps) {
        if (step.message)
            chain.push_back(jsonMessage(*step.message, {{"record", std::to_string(step.record)}}));
        else
            broken.push_back(std::to_string(step.record));
    }
    // Stays null when the walk came to the next free record as it should, so a script needs only
    // one test for a chain cut short.
    std::string walkEnd = "null";
    if (report.walkEnd != WalkEnd::NextFree) {
        walkEnd = jsonObject({{"record", std::to_string(report.walkEndRecord)},
                              {"reason", jsonString("end-of-file")}});
    }
    const NextFreeSlot& slot = report.nextFree;
    std::vector<std::pair<std::string, std::string>> slotMembers = {
        {"record", std::to_string(report.inForce.nextFree)},
        {"kind", jsonString(slotKindName(slot.kind))}};
    std::string nextFree;
    if (slot.kind == SlotKind::StartImporting) {
        slotMembers.emplace_back("startImportingAt", std::to_string(slot.startImportingAt));
    } else if (slot.kind == SlotKind::Other) {
        slotMembers.emplace_back("text", jsonString(slot.text));
    }
    // For a message, record and kind lead and the message's members join them in the same object
    // instead of being nested in one of their own.
    nextFree = slot.kind == SlotKind::Message ? jsonMessage(slot.message, slotMembers)
                                              : jsonObject(slotMembers);
    std::vector<std::pair<std::string, std::string>> members = {
        {"fileBytes", std::to_string(report.fileBytes)},
        {"records", std::to_string(report.fileBytes / kRecordSize)},
        {"partialRecordBytes", std::to_string(report.fileBytes % kRecordSize)},
        {"checkpoint", jsonObject({{"highestMessage", std::to_string(c.highestMessage)},
                                   {"firstHeader", std::to_string(c.firstHeader)},
                                   {"nextFree", std::to_string(c.nextFree)},
                                   {"lastRecord", std::to_string(c.lastRecord)},
                                   {"capacity", std::to_string(c.capacity)}})},
    };
    // Only a damaged checkpoint has this member: the values the walk uses.
    if (readOtherwise(report)) {
        members.emplace_back(
            "readAs", jsonObject({{"firstHeader", std::to_string(report.inForce.firstHeader)},
                                  {"nextFree", std::to_string(report.inForce.nextFree)}}));
    }
    // Added after the optional readAs, so that the corrected values stand right behind the
    // checkpoint they replace.
    members.insert(members.end(), {{"chain", jsonArray(chain)},
                                   {"brokenChain", jsonArray(broken)},
                                   {"walkEnd", walkEnd},
                                   {"nextFree", nextFree}});
    return jsonObject(members);
}

}  // namespace

std::string dumpMessagesFile(std::span<const std::uint8_t> image, bool json, bool withText) {
    // inspect throws for an image that is no messages file before any output is built, so a caller
    // gets either a whole dump or none.
    const Report report = inspect(image, withText);
    return json ? jsonReport(report) : plainReport(report);
}

}  // namespace tw::inspector
