/*
 * Builds 128-byte record files and 190-byte stored messages as byte strings, and reads a messages
 * file back by walking its chain. Record 1 ties the two directions together: messagesFileImage
 * derives the next free record from the length of the chain, readChain stops there, and
 * enterNativeMessage writes at that spot and then moves the numbers on. Record numbers count from
 * 1, so record n starts at byte (n - 1) * 128. No state is kept between calls.
 */
#include "tests/support/board_builder.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "tests/support/scratch_dir.h"

namespace tw::testing {
namespace {

// Writes text at offset, in full even when it runs past width; the field is
// blank already.
void place(std::string& record, std::size_t offset, std::string_view text) {
    // Without this check replace would lengthen the record and push whatever follows it off its
    // 128-byte boundary.
    if (offset + text.size() > record.size())
        throw std::logic_error("fixture field past record end");
    record.replace(offset, text.size(), text);
}

void putWord(std::string& header, std::size_t offset, std::uint16_t value) {
    header[offset] = static_cast<char>(value & 0xFF);
    header[offset + 1] = static_cast<char>(value >> 8);
}

void putText(std::string& header, std::size_t offset, std::size_t width, std::string_view text,
             char garbage) {
    const std::size_t n = std::min(text.size(), width);
    header.replace(offset, n, text.substr(0, n));
    // A text that fills the field gets no NUL. "All" in the 36-byte field at offset 36 takes bytes
    // 36-38, its NUL 39 and the garbage 40-71.
    if (n < width) {
        header[offset + n] = '\0';
        for (std::size_t i = offset + n + 1; i < offset + width; ++i) header[i] = garbage;
    }
}

std::string padToRecords(std::string bytes) {
    const std::size_t rest = bytes.size() % kBoardRecordSize;
    if (rest != 0) bytes.append(kBoardRecordSize - rest, ' ');
    return bytes;
}

}  // namespace

std::string blankRecord() { return std::string(kBoardRecordSize, ' '); }

std::string boardNumber(int value) {
    std::string text =
        value < 0 ? "" : " ";  // appended: GCC 12 -Wrestrict misreads " " + text at -O2
    text += std::to_string(value);
    return text;
}

std::string checkpointRecord(int highest, int firstHeader, int nextFree, int lastRecord,
                             int capacity, char filler) {
    std::string r(kBoardRecordSize, filler);
    // Blanking the whole field first removes the filler behind a short number: 2 at offset 67
    // becomes a blank, the digit and five blanks.
    const auto field = [&](std::size_t offset, std::size_t width, int value) {
        r.replace(offset, width, std::string(width, ' '));
        place(r, offset, boardNumber(value));
    };
    field(0, 8, highest);
    field(67, 7, firstHeader);
    field(74, 7, nextFree);
    field(81, 7, lastRecord);
    field(88, 7, capacity);
    return r;
}

int recordCountOf(const RbbsMessage& message) {
    // Adding 127 before dividing rounds up: 128 text bytes give 1 + 1 records, 129 give 1 + 2.
    return 1 + static_cast<int>((message.text.size() + kBoardRecordSize - 1) / kBoardRecordSize);
}

std::string headerRecord(const RbbsMessage& m) {
    std::string r = blankRecord();
    r[0] = m.status;
    place(r, 5, m.from.substr(0, std::min<std::size_t>(m.from.size(), 31)));
    place(r, 36, m.to.substr(0, std::min<std::size_t>(m.to.size(), 22)));
    place(r, 58, m.time.substr(0, std::min<std::size_t>(m.time.size(), 8)));
    // Has to follow the time, which may cover offsets 58 to 65: a time longer than five characters
    // would overwrite the mark.
    if (m.imported) r[63] = ';';
    place(r, 67, m.date.substr(0, std::min<std::size_t>(m.date.size(), 8)));
    place(r, 75, m.subject.substr(0, std::min<std::size_t>(m.subject.size(), 25)));
    place(r, 100, m.password.substr(0, std::min<std::size_t>(m.password.size(), 15)));
    r[115] = static_cast<char>(m.activity);
    r[120] = '\0';
    r[121] = '\0';
    // Number and count go last: a five-digit one runs into the next field.
    place(r, 116, m.recordCountText ? *m.recordCountText : std::to_string(recordCountOf(m)));
    place(r, 1, m.numberText ? *m.numberText : std::to_string(m.number));
    return r;
}

std::string messageRecords(const RbbsMessage& message) {
    return headerRecord(message) + padToRecords(message.text);
}

std::string markerRecord(std::string_view text) {
    std::string r = blankRecord();
    place(r, 0, text);
    r[text.size()] = '\0';
    return r;
}

std::string highWaterMarkRecord() { return markerRecord("* Tidewick High Water Mark"); }

std::string startImportingRecord(int number) {
    return markerRecord("* Start Importing At " + std::to_string(number));
}

std::string messagesFileImage(std::string_view chain, int highest, int lastRecord,
                              std::string_view atNextFree, int capacity) {
    if (chain.size() % kBoardRecordSize != 0 || atNextFree.size() % kBoardRecordSize != 0)
        throw std::logic_error("fixture records must be whole records");
    // Record 1 is the checkpoint, so an empty chain gives 2 and three chain records give 5.
    // atNextFree is not counted, as it lies behind the chain.
    const int nextFree = 2 + static_cast<int>(chain.size() / kBoardRecordSize);
    std::string image = checkpointRecord(highest, 2, nextFree, lastRecord, capacity);
    image.append(chain);
    image.append(atNextFree);
    // A negative lastRecord is raised to 0 because, converted to an unsigned size, it would be
    // huge and the loop would keep appending.
    while (image.size() < static_cast<std::size_t>(std::max(lastRecord, 0)) * kBoardRecordSize)
        image.append(blankRecord());
    return image;
}

int nextFreeOf(const MessagesFileLayout& layout) {
    int next = 2;
    for (const RbbsMessage& m : layout.messages) next += recordCountOf(m);
    return next;
}

std::string messagesFileImage(const MessagesFileLayout& layout) {
    std::string chain;
    int highest = 0;
    for (const RbbsMessage& m : layout.messages) {
        chain += messageRecords(m);
        highest = std::max(highest, m.number);
    }
    // nextFreeOf counts from the text sizes, as messageRecords does, so a recordCountText override
    // changes the header but not this number.
    const int last = layout.lastRecord != 0 ? layout.lastRecord : nextFreeOf(layout);
    return messagesFileImage(chain, highest, last, layout.atNextFree,
                             static_cast<int>(layout.messages.size()) + 20);
}

std::string recordOf(std::string_view image, int n) {
    if (n < 1) return {};
    const std::size_t at = static_cast<std::size_t>(n - 1) * kBoardRecordSize;
    // A partial record at the end counts as absent: a 200-byte image has no record 2.
    if (at + kBoardRecordSize > image.size()) return {};
    return std::string(image.substr(at, kBoardRecordSize));
}

std::string usersFileImage(int recordCount, const std::vector<std::pair<int, UserRecord>>& users) {
    std::string image;
    for (int n = 1; n <= recordCount; ++n) image += blankRecord();
    for (const auto& [n, user] : users) {
        if (n < 1 || n > recordCount) throw std::logic_error("fixture user outside the file");
        std::string r(kBoardRecordSize, user.filler);
        // The filler must not show inside the name field, so it is blanked before a possibly
        // shorter name goes in. If a record number is listed twice, the later user wins.
        r.replace(0, 31, std::string(31, ' '));
        place(r, 0, user.name.substr(0, std::min<std::size_t>(user.name.size(), 31)));
        r[57] = static_cast<char>(user.flags);
        image.replace(static_cast<std::size_t>(n - 1) * kBoardRecordSize, kBoardRecordSize, r);
    }
    return image;
}

std::string storedHeader(const StoredMessage& m) {
    std::string h(kStoredHeaderSize, '\0');
    putText(h, 0, 36, m.from, m.garbage);
    putText(h, 36, 36, m.to, m.garbage);
    putText(h, 72, 72, m.subject, m.garbage);
    putText(h, 144, 20, m.date, m.garbage);
    putWord(h, 164, m.timesRead);
    putWord(h, 166, m.destNode);
    putWord(h, 168, m.origNode);
    putWord(h, 170, m.cost);
    putWord(h, 172, m.origNet);
    putWord(h, 174, m.destNet);
    putWord(h, 176, m.destZone);
    putWord(h, 178, m.origZone);
    putWord(h, 180, m.destPoint);
    putWord(h, 182, m.origPoint);
    putWord(h, 184, m.replyTo);
    putWord(h, 186, m.attribute);
    putWord(h, 188, m.nextReply);
    return h;
}

std::string storedMessageImage(const StoredMessage& message) {
    return storedHeader(message) + message.body;
}

int boardNumberAt(std::string_view bytes, std::size_t offset) {
    std::size_t i = offset;
    while (i < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[i]))) ++i;
    bool negative = false;
    if (i < bytes.size() && (bytes[i] == '-' || bytes[i] == '+')) negative = bytes[i++] == '-';
    long value = 0;
    // No field width bounds the digits, so a number running into the next field is read on. The
    // limit keeps value from overflowing: 1234567 reads as 123456. Without any digit the result is
    // 0, which readChain takes for a record that is no header.
    while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9' && value < 100000) {
        value = value * 10 + (bytes[i++] - '0');
    }
    return static_cast<int>(negative ? -value : value);
}

Chain readChain(std::string_view image) {
    Chain chain;
    if (image.size() < kBoardRecordSize) return chain;
    chain.highest = boardNumberAt(image.substr(0, kBoardRecordSize), 0);
    chain.firstHeader = boardNumberAt(image.substr(0, kBoardRecordSize), 67);
    chain.nextFree = boardNumberAt(image.substr(0, kBoardRecordSize), 74);
    chain.lastRecord = boardNumberAt(image.substr(0, kBoardRecordSize), 81);
    const int records = static_cast<int>(image.size() / kBoardRecordSize);
    // One past the last record to visit. A next free record beyond the image is pulled back to
    // records + 1, so the walk stays inside the image.
    const int end = std::min(chain.nextFree, records + 1);
    for (int r = std::max(chain.firstHeader, 2); r < end;) {
        const std::string_view header =
            image.substr(static_cast<std::size_t>(r - 1) * kBoardRecordSize, kBoardRecordSize);
        // The cut at 116 keeps the scan from reaching the record count when the bytes before it
        // are blank.
        const int number = boardNumberAt(header.substr(0, 116), 1);
        if (number == 0) {
            ++chain.brokenRecords;
            ++r;
            continue;
        }
        // A blank or zero count becomes 1, so the walk always advances.
        const int count = std::max(boardNumberAt(header, 116), 1);
        // The bytes are cut at end although r moves by the full count: with next free 5, a header
        // at record 2 claiming 99 records yields records 2 to 4, and r becomes 101, which ends the
        // loop.
        const int last = std::min(r + count, end);
        ChainMessage message;
        message.record = r;
        message.number = number;
        message.bytes =
            std::string(image.substr(static_cast<std::size_t>(r - 1) * kBoardRecordSize,
                                     static_cast<std::size_t>(last - r) * kBoardRecordSize));
        chain.messages.push_back(std::move(message));
        r += count;
    }
    if (chain.nextFree >= 1 && chain.nextFree <= records) {
        chain.atNextFree = std::string(image.substr(
            static_cast<std::size_t>(chain.nextFree - 1) * kBoardRecordSize, kBoardRecordSize));
    }
    return chain;
}

void enterNativeMessage(const std::string& hostPath, RbbsMessage message) {
    std::string image = readFile(hostPath);
    const Chain chain = readChain(image);
    message.number = chain.highest + 1;
    const std::string records = messageRecords(message);
    const int nextFree = chain.nextFree + static_cast<int>(records.size() / kBoardRecordSize);
    // From next free 2, a message of two records moves it to 4: a last record of 20 stays, while
    // one of 2 becomes 4 and the image reaches 512 bytes.
    const int lastRecord = std::max(chain.lastRecord, nextFree);
    const std::size_t size = static_cast<std::size_t>(lastRecord) * kBoardRecordSize;
    // Padding comes before the replace below, which throws if its start lies past the end of the
    // string.
    if (image.size() < size) image.append(size - image.size(), ' ');
    image.replace(static_cast<std::size_t>(chain.nextFree - 1) * kBoardRecordSize, records.size(),
                  records);
    const auto put = [&](std::size_t offset, std::size_t width, int value) {
        std::string field = boardNumber(value);
        // Blanks up to the full width wipe out digits left from a longer old number, and the equal
        // length keeps later bytes in place.
        field.resize(width, ' ');
        image.replace(offset, width, field);
    };
    put(0, 8, message.number);
    put(74, 7, nextFree);
    put(81, 7, lastRecord);
    writeFile(hostPath, image);
}

}  // namespace tw::testing
