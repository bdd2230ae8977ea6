/*
 * Exercises the code that reads and writes a board's messages file, a run of 128-byte records
 * whose first one, the checkpoint, tells where the message chain begins and ends. Field readers
 * and setters get single records built in memory, while the file tests work on an image in a
 * scratch directory, mostly opened through OpenBoard. Such a test loads the checkpoint, walks,
 * appends or writes, and compares what it gets with bytes built separately. The checkpoint stays
 * in the MessagesFile between calls, so loadCheckpoint has to run before a walk or an append. Most
 * expected records come from the builders in tests/support, so the encoder is not measured against
 * itself.
 */
#include "common/format/messages_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/base/fatal.h"
#include "common/format/board_records.h"
#include "common/format/message_header_record.h"
#include "tests/support/board_builder.h"
#include "tests/support/host_texts.h"
#include "tests/support/scratch_dir.h"

namespace tw::rbbs {
namespace {

using testing::RbbsMessage;

// Copies exactly kRecordSize bytes without looking at the length of the string, so bytes behind
// the first record are ignored.
Record recordFrom(const std::string& bytes) {
    Record r{};
    std::copy_n(bytes.begin(), kRecordSize, r.begin());
    return r;
}

std::string asString(const Record& r) { return std::string(r.begin(), r.end()); }

// A messages file on disk, opened the way the drivers open it.
struct OpenBoard {
    // The order of the members matters: path is initialised from dir, so dir has to be declared
    // first. Destruction runs the other way round, so messages goes before the directory that
    // holds its file.
    testing::ScratchDir dir;
    MessagesFile messages;
    std::string path;
    explicit OpenBoard(const std::string& image) : path(dir.at("MESSAGES")) {
        testing::writeFile(path, image);
        // An ASSERT cannot stand in a constructor because it returns from the function, so a
        // failed open is reported here and the test still runs on.
        EXPECT_TRUE(openMessagesFile(messages, path));
    }
};

TEST(MessagesFileNumbers, HeaderFieldsReadAsText) {
    struct Case {
        const char* what;
        RbbsMessage message;
        int number;
        // Counts the header record too: 200 characters need two text records, which makes 3 for
        // the plain message.
        int count;
    };
    RbbsMessage base;
    base.text = std::string(200, 'x');  // two text records
    // Each case changes its own copy of base, so base must be complete before the first call and
    // no case sees the change of another.
    const auto with = [&](auto change) {
        RbbsMessage m = base;
        change(m);
        return m;
    };
    const std::vector<Case> cases = {
        {"plain", base, 1, 3},
        {"four digits", with([](RbbsMessage& m) { m.number = 9999; }), 9999, 3},
        {"negative", with([](RbbsMessage& m) { m.number = -3; }), -3, 3},
        {"no digits", with([](RbbsMessage& m) { m.numberText = "    "; }), 0, 3},
        // The field's width does not stop the reading: "1234" runs on into "5ABC".
        {"runs into from", with([](RbbsMessage& m) {
             // The letter A ends the number. 12345 still fits in 16 bits, so this case shows the
             // run-on alone, without the wrap that turns 40000 into -25536.
             m.number = 1234;
             m.from = "5ABC";
         }),
         12345, 3},
        {"wraps to 16 bits", with([](RbbsMessage& m) { m.numberText = "40000"; }), 40000 - 65536,
         3},
        {"blank count", with([](RbbsMessage& m) { m.recordCountText = "    "; }), 1, 1},
        {"zero count", with([](RbbsMessage& m) { m.recordCountText = "0"; }), 1, 1},
        {"negative count", with([](RbbsMessage& m) { m.recordCountText = "-7"; }), 1, 1},
        {"count not a number", with([](RbbsMessage& m) { m.recordCountText = "AB"; }), 1, 1},
        {"count read past width", with([](RbbsMessage& m) { m.recordCountText = "12345"; }), 1,
         12345},
    };
    for (const Case& c : cases) {
        const Record r = recordFrom(testing::headerRecord(c.message));
        EXPECT_EQ(messageNumber(r), c.number) << c.what;
        // A count that is blank, zero, negative or no number reads as 1. A walk adds the count to
        // its position, so a count of 0 would hold it on the same record for good.
        EXPECT_EQ(recordCount(r), c.count) << c.what;
    }
}

// The one writer of the record-count field keeps inside its four
// characters in both forms, whatever the count: the byte behind it belongs
// to the board.
TEST(MessagesFileNumbers, RecordCountStaysInItsField) {
    struct Case {
        int count;
        RecordCountForm form;
        // The Program form puts a blank in front of the number while there is room for it: 999
        // becomes a blank and three digits, 1000 takes all four places. The Board form starts at
        // the first digit. A number of five digits loses its last one.
        const char* field;
    } cases[] = {
        {5, RecordCountForm::Program, " 5  "},     {999, RecordCountForm::Program, " 999"},
        {1000, RecordCountForm::Program, "1000"},  {9999, RecordCountForm::Program, "9999"},
        {5, RecordCountForm::Board, "5   "},       {1000, RecordCountForm::Board, "1000"},
        {12345, RecordCountForm::Program, "1234"},
    };
    for (const Case& c : cases) {
        Record r;
        // With every byte preset to a character that no number contains, a write outside the field
        // shows up in the two comparisons around it. It also ends the number when 1000 or 9999
        // fills the field, since the reader does not stop at the field's width.
        r.fill('#');
        setRecordCount(r, c.count, c.form);
        const std::string all(r.begin(), r.end());
        EXPECT_EQ(all.substr(kHeaderRecordCount, kHeaderRecordCountWidth), c.field) << c.count;
        EXPECT_EQ(all.substr(0, kHeaderRecordCount), std::string(kHeaderRecordCount, '#'))
            << c.count;
        EXPECT_EQ(all.substr(kHeaderRecordCount + kHeaderRecordCountWidth),
                  std::string(kRecordSize - kHeaderRecordCount - kHeaderRecordCountWidth, '#'))
            << c.count;
        // 12345 was cut to 1234 and cannot read back as itself, so the round trip is checked only
        // for counts that fit.
        if (c.count <= 9999) {
            EXPECT_EQ(recordCount(r), c.count) << c.count;
        }
    }
}

TEST(MessagesFileNumbers, FlagsOfAHeader) {
    RbbsMessage m;
    Record r = recordFrom(testing::headerRecord(m));
    EXPECT_FALSE(isImported(r));
    EXPECT_FALSE(isPrivate(r));
    EXPECT_TRUE(isActive(r));
    // All three marks are set at once, so each reader has to find its own byte among the others.
    m.imported = true;
    m.status = '*';
    m.activity = testing::kKilledByte;
    r = recordFrom(testing::headerRecord(m));
    EXPECT_TRUE(isImported(r));
    EXPECT_TRUE(isPrivate(r));
    EXPECT_FALSE(isActive(r));
}

// Each setter writes its one byte and no other.
TEST(MessagesFileNumbers, SettersOfAHeaderChangeTheirByteAlone) {
    struct Case {
        const char* what;
        RbbsMessage before;
        void (*set)(Record&);
        RbbsMessage after;
    };
    RbbsMessage active;
    RbbsMessage killed;
    killed.activity = testing::kKilledByte;
    RbbsMessage imported;
    imported.time = "12:34:56";
    // The builder stores this flag in the time text: the second colon, at offset 63, becomes a
    // semicolon, and 12:34:56 is held as 12:34;56.
    imported.imported = true;
    RbbsMessage importedKilled = imported;
    importedKilled.activity = testing::kKilledByte;
    RbbsMessage notImported = imported;
    notImported.imported = false;
    RbbsMessage semicolonElsewhere;
    semicolonElsewhere.time = "12;34";  // offset 60, not the mark at 63
    const Case cases[] = {
        {"kill an active message", active, setKilled, killed},
        {"kill a killed message", killed, setKilled, killed},
        {"revive a killed message", importedKilled, setActive, imported},
        {"clear the import mark", importedKilled, clearImportMark,
         [&] {
             // The message was killed before and has to stay killed: taking away the import mark
             // leaves the activity byte alone.
             RbbsMessage m = notImported;
             m.activity = testing::kKilledByte;
             return m;
         }()},
        {"clear no import mark", semicolonElsewhere, clearImportMark, semicolonElsewhere},
    };
    for (const Case& c : cases) {
        Record r = recordFrom(testing::headerRecord(c.before));
        c.set(r);
        EXPECT_EQ(asString(r), testing::headerRecord(c.after)) << c.what;
    }
}

// The one encoder lays out every field in the board's form; the record
// count stays blank for setRecordCount.
TEST(MessagesFileNumbers, HeaderRecordFromItsFields) {
    struct Case {
        const char* what;
        HeaderFields fields;
        RbbsMessage expected;
    };
    RbbsMessage post;
    post.number = 7;
    post.from = "JANE DOE";
    post.to = "ALL";
    post.time = "22:46:05";
    post.date = "01-02-27";
    post.subject = "HELLO";
    // Overrides the count that the builder would otherwise work out from the text, because the
    // encoder leaves that field blank.
    post.recordCountText = "";
    RbbsMessage imported = post;
    imported.number = 9999;
    imported.status = '*';
    // The two sides express the mark differently. The builder swaps the colon because of this
    // flag, while HeaderFields carries the semicolon inside its time text, 22:46;05.
    imported.imported = true;
    imported.password = "^JJLU^";
    RbbsMessage full = post;
    full.number = 1000;
    full.from = std::string(31, 'F');
    full.to = std::string(22, 'T');
    full.subject = std::string(25, 'S');
    // These three are longer than their fields of 31, 22 and 25 characters. The surplus has to be
    // dropped, as it would otherwise run into the field that follows.
    const std::string longFrom(40, 'F');
    const std::string longTo(30, 'T');
    const std::string longSubject(30, 'S');
    const Case cases[] = {
        {"a caller's post",
         {7, false, "JANE DOE", "ALL", "22:46:05", "01-02-27", "HELLO", ""},
         post},
        {"an imported message",
         {9999, true, "JANE DOE", "ALL", "22:46;05", "01-02-27", "HELLO", "^JJLU^"},
         imported},
        {"texts cut to their fields",
         {1000, false, longFrom, longTo, "22:46:05xx", "01-02-27yy", longSubject, ""},
         full},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(asString(encodeHeaderRecord(c.fields)), testing::headerRecord(c.expected))
            << c.what;
    }
}

TEST(MessagesFileNumbers, PutFieldBlanksTheWholeField) {
    struct Case {
        int value;
        const char* field;  // the 8 bytes at offset 0 afterwards
    };
    for (const Case& c : {Case{0, " 0      "}, Case{57, " 57     "}, Case{-3, "-3      "},
                          Case{32767, " 32767  "}}) {
        // The filler proves two things: the field is blanked out to its full width of 8, and the
        // byte at offset 8 is left alone. A value of zero or more gets a blank where a negative
        // one has its minus sign.
        Record r;
        r.fill('#');
        putField(r, kCheckpointHighest, kCheckpointHighestWidth, c.value);
        EXPECT_EQ(asString(r).substr(0, 8), c.field) << c.value;
        EXPECT_EQ(r[8], '#') << c.value;
        EXPECT_EQ(readNumber(std::span<const std::uint8_t>(r)), c.value);
    }
    // A number wider than the field is written whole, but never past the record.
    Record r;
    r.fill('#');
    // Only offsets 125 to 127 are left in a 128-byte record, so the first three characters of the
    // number are all that is stored.
    putField(r, 125, 3, -12345);
    EXPECT_EQ(asString(r).substr(125), "-12");
}

// Gives a view that owns nothing: the string has to outlive it and must not be changed while it is
// in use.
std::span<const std::uint8_t> bytesOf(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(MessagesFileCheckpoint, RecordOneIsRecognisedBeforeItIsUsed) {
    using testing::checkpointRecord;
    // Overwrites as many bytes as it is given, so the record keeps its length and the other fields
    // stay in their places. The record comes in by value, which leaves the caller's copy as it
    // was.
    const auto with = [](std::string record, std::size_t offset, std::string_view bytes) {
        return record.replace(offset, bytes.size(), bytes);
    };
    // The check covers four number fields: the highest message number in the 8 bytes from offset
    // 0, then the first header record, the next free record and the last record in 7 bytes each
    // from offsets 67, 74 and 81. Bytes from 88 on may hold anything.
    const std::string sound = checkpointRecord(57, 2, 40, 50, 39, '.');
    // The board's files and the damaged record 1 that the programs repair.
    for (const std::string& accepted :
         {sound, freshConference(19), sound + std::string(70, 'x'),
          checkpointRecord(5, 2, 0, 10, 20), checkpointRecord(5, -7, -5, 10, 20),
          checkpointRecord(7, 1, 1, 4, 0, '.'), checkpointRecord(5, 9, 3, 10, 20),
          checkpointRecord(-32768, 2, 32767, 32767, 20), with(sound, 0, "0057    "),
          with(sound, 74, "     40"), with(sound, 88, "garbage")}) {
        // Only the form of the numbers and their 16-bit range are judged here. A first header
        // record of -7 or a next free record of 0 passes, because loadCheckpoint repairs such
        // values afterwards.
        EXPECT_EQ(checkpointFault(bytesOf(accepted)), std::nullopt) << accepted;
    }
    struct Case {
        const char* what;
        std::string bytes;
        std::string fault;
    } refused[] = {
        {"empty", "", "empty"},
        {"one byte short", sound.substr(0, 127), "127 bytes, shorter than one 128-byte record"},
        {"blank field", with(sound, 67, "       "),
         "the first header record field holds '       ', no number"},
        {"plus sign", with(sound, 0, " +57    "),
         "the highest message number field holds ' +57    ', no number"},
        {"letter behind the digits", with(sound, 74, " 40x   "),
         "the next free record field holds ' 40x   ', no number"},
        {"blank inside", with(sound, 81, " 5 0   "),
         "the last record field holds ' 5 0   ', no number"},
        {"tab", with(sound, 81, "\t50    "),
         "the last record field holds '\\x0950    ', no number"},
        {"lone minus", with(sound, 0, " -      "),
         "the highest message number field holds ' -      ', no number"},
        {"digits into the next field", with(sound, 67, "      24"),
         "the first header record field holds '      2', no number"},
        {"above 32767", with(sound, 81, "  32768"), "the last record 32768 is no 16-bit number"},
        {"below -32768", with(sound, 0, "-32769  "),
         "the highest message number -32769 is no 16-bit number"},
        {"NULs", std::string(128, '\0'),
         "the highest message number field holds "
         "'\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00', no number"},
    };
    // The first fault found is the one reported: a record of NULs is wrong in all four fields, but
    // the text names the highest message number. A digit in a field's last place followed by a
    // digit in the next field is refused as well, since a reader that ignores widths would take 2
    // and 4 for 24. Control bytes appear in the text as hexadecimal escapes.
    for (const Case& c : refused) {
        EXPECT_EQ(checkpointFault(bytesOf(c.bytes)), c.fault) << c.what;
    }
}

TEST(MessagesFileCheckpoint, EmptyChainMeansNoMessagesToTheImporterOnly) {
    // A damaged record 1 (first header record or next free record below 2,
    // next free below the first header) never puts the chain on record 1.
    struct Case {
        int firstHeader, nextFree;
        CheckpointReader reader;
        int highest, loadedFirst, loadedNextFree;
    };
    constexpr CheckpointReader kImporter = CheckpointReader::Importer;
    constexpr CheckpointReader kExporter = CheckpointReader::Exporter;
    // The repair comes before the test for an empty chain. With 6 and 4 the next free record is
    // first raised to 6; now both are equal, the chain is empty, and the importer gets a highest
    // number of 0. With 1 and 1 both rise to 2, but the exporter keeps 57 although its chain is
    // empty too.
    for (const Case& c : {Case{2, 2, kImporter, 0, 2, 2}, Case{2, 2, kExporter, 57, 2, 2},
                          Case{2, 5, kImporter, 57, 2, 5}, Case{2, 5, kExporter, 57, 2, 5},
                          Case{1, 1, kExporter, 57, 2, 2}, Case{-3, 5, kExporter, 57, 2, 5},
                          Case{6, 4, kImporter, 0, 6, 6}}) {
        std::string image = testing::checkpointRecord(57, c.firstHeader, c.nextFree, 9, 30, '.');
        // Eight blank records behind the checkpoint make nine, in agreement with the last record
        // of 9 that it names.
        for (int i = 0; i < 8; ++i) image += testing::blankRecord();
        OpenBoard board(image);
        loadCheckpoint(board.messages, c.reader);
        const Checkpoint& cp = board.messages.checkpoint;
        EXPECT_EQ(cp.highestMessage, c.highest)
            << c.firstHeader << " " << c.nextFree
            << (c.reader == kImporter ? " importer" : " exporter");
        EXPECT_EQ(cp.firstHeader, c.loadedFirst) << c.firstHeader;
        EXPECT_EQ(cp.nextFree, c.loadedNextFree) << c.nextFree;
        EXPECT_EQ(cp.lastRecord, 9);
    }
}

TEST(MessagesFileChain, WalkStepsOverBrokenRecordsAndNegativeNumbers) {
    RbbsMessage first;
    first.number = 1;
    first.text = std::string(130, 'a');  // 3 records
    RbbsMessage negative;
    negative.number = -3;
    RbbsMessage blankCount;
    blankCount.number = 4;
    blankCount.text = "short\xE3";
    blankCount.recordCountText = "    ";  // 2 records on disk, read as 1
    RbbsMessage last;
    last.number = 5;
    // Record 5 is a stray text record where a header is expected; record 8
    // is the text record of message 4, met because its count read as 1.
    const std::string stray = std::string(1, 'T') + std::string(127, 'x');
    // On disk message 1 takes records 2 to 4, the stray record is 5, message -3 is 6, message 4
    // takes 7 and 8, and message 5 is 9. The next free record is therefore 10, which is where the
    // walk has to end.
    const std::string chain = testing::messageRecords(first) + stray +
                              testing::messageRecords(negative) +
                              testing::messageRecords(blankCount) + testing::messageRecords(last);
    OpenBoard board(testing::messagesFileImage(chain, 5, 12));
    loadCheckpoint(board.messages, CheckpointReader::Exporter);
    ASSERT_EQ(board.messages.checkpoint.nextFree, 10);

    std::vector<std::pair<int, int>> seen;  // (record, number)
    std::string warnings;
    RecordWindow window;
    // The loop has no step of its own because takeLink moves the walk on: by the record count
    // behind a header, by one record behind anything else. That single step is how the walk finds
    // the chain again, from 5 to 6 and from 8 to 9. The record at walk.next is fetched before
    // takeLink changes it.
    for (ChainWalk walk = chainWalk(board.messages); walking(walk);) {
        const ChainLink link =
            takeLink(walk, windowRecord(board.messages, window, walk.next, walk.end));
        if (link.broken)
            warnings += brokenChainWarning(link.record);
        else
            seen.emplace_back(link.record, link.number);
    }
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{2, 1}, {6, -3}, {7, 4}, {9, 5}}));
    EXPECT_EQ(warnings,
              "\nWarning: Broken message chain at record 5... Ignored\n"
              "\nWarning: Broken message chain at record 8... Ignored\n");
}

TEST(MessagesFileChain, RecordCountPastTheLastRecordEndsTheWalk) {
    // The walk is never held in 16 bits: 32000 + 9999 ends it instead of
    // wrapping below the next free record.
    Record header;
    header.fill(' ');
    putField(header, kHeaderNumber, kHeaderNumberWidth, 7);
    putField(header, kHeaderRecordCount, kHeaderRecordCountWidth, 9999);
    // The walk starts at record 32000 with 32767 as its end. Held in 16 bits, 41999 would turn
    // into -23537, which lies below the end, and the walk would go on with a record that cannot
    // exist.
    ChainWalk walk{32000, 32767};
    const ChainLink link = takeLink(walk, header);
    EXPECT_EQ(walk.next, 41999);
    EXPECT_FALSE(walking(walk));
    EXPECT_EQ(link.count, 9999);
    // A blank record is no header either, so it counts as broken and moves the walk by one.
    ChainWalk broken{32000, 32767};
    EXPECT_TRUE(takeLink(broken, recordFrom(testing::blankRecord())).broken);
    EXPECT_EQ(broken.next, 32001);
}

TEST(MessagesFileRecords, ReadsOutsideTheFileFindNoRecord) {
    OpenBoard board(testing::messagesFileImage(testing::messageRecords(RbbsMessage{}), 1, 3));
    // Records are numbered from 1 and the file holds three, so 4 is the first one behind its end.
    // Such a read is no error: the caller learns of it from whole being false, which sets it apart
    // from a read that the host refuses.
    for (int n : {0, -1, 4, 100, 32768, 40000})
        EXPECT_FALSE(readRecord(board.messages, n).whole) << n;
    const RecordRead third = readRecord(board.messages, 3);
    EXPECT_TRUE(third.whole);
    EXPECT_EQ(asString(third.record), testing::blankRecord());
}

TEST(MessagesFileRecords, FailedReadIsFatalNeverTheEnd) {
    OpenBoard board(testing::messagesFileImage(testing::messageRecords(RbbsMessage{}), 1, 3));
    // The error texts show name and not the path that was opened. A fixed name gives a text that
    // can be compared, whatever the scratch directory is called.
    board.messages.name = "C:\\RBBS\\MESSAGES";
    host::closeFile(board.messages.file);  // every read of it fails
    const std::string message = "\nError: Can't Read RBBS Messages File C:\\RBBS\\MESSAGES\n";
    // Records 2 and 3 exist in the file, so only the closed file can make these calls fail.
    const std::function<void()> reads[] = {
        [&] { readRecord(board.messages, 2); },
        [&] { readRecords(board.messages, 2, 2); },
        [&] {
            // A new window for this call holds no record yet, so the call has to go to the file.
            RecordWindow window;
            windowRecord(board.messages, window, 2, 3);
        },
    };
    for (const auto& read : reads) {
        try {
            read();
            // Reports the missing exception without leaving the test, so the remaining ways of
            // reading are still tried.
            ADD_FAILURE() << "read";
        } catch (const FatalError& e) {
            // With the host's reason for refusing a read of a closed file.
            EXPECT_EQ(testing::withoutReason(e.message), message);
            EXPECT_NE(testing::reasonOf(e.message), "");
            EXPECT_EQ(e.exitCode, 1);
        }
    }
}

TEST(MessagesFileRecords, WriteOutsideTheRecordRangeIsRefusedBeforeTheDisk) {
    const std::string image = testing::messagesFileImage("", 0, 2);
    OpenBoard board(image);
    board.messages.name = "C:\\RBBS\\MESSAGES";
    Record w;
    w.fill('W');
    // Record numbers run from 1 to 32767. The sum is 65534, which would pass for -2 in 16 bits; it
    // has to be refused as too large all the same.
    for (int n : {0, -1, 32768, 32767 + 32767}) {
        try {
            writeRecord(board.messages, n, w);
            ADD_FAILURE() << n << " written";
        } catch (const FatalError& e) {
            EXPECT_EQ(
                e.message,
                "\nError: RBBS Messages File C:\\RBBS\\MESSAGES Would Exceed 32767 Records\n");
            EXPECT_EQ(e.exitCode, 1);
        }
    }
    // Two records from 32767 on would put the second at 32768.
    const std::string two(2 * kRecordSize, 'W');
    // The range is checked for the whole run before anything is written: the comparison with the
    // old image at the end shows that record 32767 was not written either.
    EXPECT_THROW(
        writeRecords(board.messages, 32767,
                     std::span(reinterpret_cast<const std::uint8_t*>(two.data()), two.size())),
        FatalError);
    EXPECT_THROW(requireRecordNumber(board.messages, 32768), FatalError);
    EXPECT_NO_THROW(requireRecordNumber(board.messages, 32767));
    // Closing comes first because output may still sit in a buffer. Only then does the file on
    // disk prove that no refused write left a trace.
    host::closeFile(board.messages.file);
    EXPECT_EQ(testing::readFile(board.path), image);
}

TEST(MessagesFileRecords, FailedWriteIsFatal) {
    testing::ScratchDir dir;
    testing::writeFile(dir.at("MSGS"), testing::messagesFileImage("", 0, 2));
    MessagesFile messages;
    messages.name = "MSGS";
    // Opened for reading only, so the host refuses each write. Record 2 is within the allowed
    // range, which leaves the host's refusal as the cause of the error.
    ASSERT_TRUE(host::openFile(messages.file, dir.at("MSGS"), host::OpenMode::ReadBinary));
    try {
        writeRecord(messages, 2, Record{});
        ADD_FAILURE() << "written";
    } catch (const FatalError& e) {
        EXPECT_EQ(testing::withoutReason(e.message),
                  "\nError: Can't Write RBBS Messages File MSGS\n");
        EXPECT_NE(testing::reasonOf(e.message), "");
    }
    const std::string one(kRecordSize, 'W');
    EXPECT_THROW(
        writeRecords(messages, 2,
                     std::span(reinterpret_cast<const std::uint8_t*>(one.data()), one.size())),
        FatalError);
}

TEST(MessagesFileRecords, WritesKeepTheBytesOfOtherRecordsAndFields) {
    const std::string image = testing::checkpointRecord(3, 2, 2, 3, 23, '.') +
                              testing::blankRecord() + testing::blankRecord();
    OpenBoard board(image);
    // First header and next free record are both 2, so the chain is empty. Read as the exporter,
    // the checkpoint keeps its highest number of 3; read as the importer, it would hold 0.
    loadCheckpoint(board.messages, CheckpointReader::Exporter);
    board.messages.checkpoint.nextFree = 3;
    storeCheckpoint(board.messages, CheckpointFields::Chain);
    const std::string text(2 * kRecordSize, 't');
    writeRecords(board.messages, 2,
                 std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    host::closeFile(board.messages.file);
    // The whole of record 1 is compared, so the new next free record must be its only change, and
    // the text must begin exactly at record 2.
    EXPECT_EQ(testing::readFile(board.path), testing::checkpointRecord(3, 2, 3, 3, 23, '.') + text);
}

TEST(MessagesFileRecords, MessageTextInOneReadShortAtTheEnd) {
    RbbsMessage m;
    m.number = 7;
    m.text = std::string(128, 'a') + std::string(10, 'b') + "\xE3";  // 2 text records
    const std::string records = testing::messageRecords(m);
    OpenBoard board(testing::messagesFileImage(records, 7, 4));
    // The header is record 2 and its 139 bytes of text fill records 3 and 4. The result includes
    // the padding of the second one, 256 bytes in all.
    EXPECT_EQ(readRecords(board.messages, 3, 2), records.substr(kRecordSize));
    // A count reaching past the end of the file gives what is there.
    EXPECT_EQ(readRecords(board.messages, 3, 8).size(), 2 * kRecordSize);
    // A count of 0 and a start at record 0 both give an empty string, not an error.
    EXPECT_EQ(readRecords(board.messages, 3, 0), "");
    EXPECT_EQ(readRecords(board.messages, 0, 3), "");
}

// A message of two records appended behind a one-record chain (next free
// record 3), in files whose length agrees with record 1's last record or
// not. Records from 3 on are listed one character each: 'M' the message,
// 'o' a free record as the file held it, ' ' a blank record.
TEST(MessagesFileAppend, GrowsTheFileToHoldTheNewNextFreeRecord) {
    struct Case {
        const char* what;
        int lastRecord;         // in record 1
        std::string freeBytes;  // the file behind record 2
        const char* after;      // the records from 3 on afterwards
        // The message goes into records 3 and 4, so the next free record becomes 5. The last
        // record rises to 5 if it was lower and stays as it is otherwise. The file is filled with
        // blank records up to that last record, but a longer file is never cut.
        int lastRecordAfter;
    };
    const std::string o(kRecordSize, 'o');
    const Case cases[] = {
        {"fits before the last record", 10, o + o + o + o + o + o + o + o, "MMoooooo", 10},
        {"ends at the last record", 4, o + o, "MM ", 5},
        {"reaches past the last record", 2, "", "MM ", 5},
        {"the file ends inside a record", 2, std::string(50, 'o'), "MM ", 5},
        {"the file is shorter than its last record", 10, o + o + o + o, "MMoo    ", 10},
        {"the file is longer than its last record", 3, o + o + o + o + o + o, "MMoooo", 5},
    };
    RbbsMessage first;
    first.number = 1;
    for (const Case& c : cases) {
        std::string image = testing::messagesFileImage(testing::messageRecords(first), 1, 2);
        std::string lastRecordField = testing::boardNumber(c.lastRecord);
        // Padding to the full 7 characters matters: the replacement below would otherwise shorten
        // record 1 and shift every record behind it.
        lastRecordField.resize(7, ' ');
        image.replace(81, 7, lastRecordField);
        image += c.freeBytes;
        OpenBoard board(image);
        loadCheckpoint(board.messages, CheckpointReader::Exporter);
        const std::string message(2 * kRecordSize, 'M');
        ASSERT_TRUE(appendMessage(board.messages, 7, bytesOf(message))) << c.what;

        // Record 1 is expected as it was, with its old numbers. appendMessage brings only the
        // checkpoint in memory up to date; putting it on disk takes a separate storeCheckpoint.
        std::string expected = image.substr(0, 2 * kRecordSize);
        for (const char* r = c.after; *r != '\0'; ++r) expected += std::string(kRecordSize, *r);
        EXPECT_EQ(testing::readFile(board.path), expected) << c.what;
        const Checkpoint& after = board.messages.checkpoint;
        EXPECT_EQ(after.nextFree, 5) << c.what;
        EXPECT_EQ(after.lastRecord, c.lastRecordAfter) << c.what;
        EXPECT_EQ(after.highestMessage, 7) << c.what;
    }
}

TEST(MessagesFileAppend, KeepsTheHighestNumberAndRefusesWhatCannotBeWritten) {
    RbbsMessage first;
    first.number = 40;
    const std::string image = testing::messagesFileImage(testing::messageRecords(first), 40, 3);
    const std::string message(kRecordSize, 'M');
    {
        // Under option F a stored message's number may be below the highest.
        OpenBoard board(image);
        loadCheckpoint(board.messages, CheckpointReader::Exporter);
        ASSERT_TRUE(appendMessage(board.messages, 12, bytesOf(message)));
        // The highest number only ever rises here: 12 is below 40, so 40 stays, while the next
        // free record moves on by the one record written.
        EXPECT_EQ(board.messages.checkpoint.highestMessage, 40);
        EXPECT_EQ(board.messages.checkpoint.nextFree, 4);
    }
    {
        // The new next free record would be record 32768.
        std::string high = image;
        high.replace(74, 7, " 32767 ");
        OpenBoard board(high);
        board.messages.name = "MSGS";
        loadCheckpoint(board.messages, CheckpointReader::Exporter);
        const std::string message2(2 * kRecordSize, 'M');
        try {
            (void)appendMessage(board.messages, 41, bytesOf(message2));
            ADD_FAILURE() << "appended";
        } catch (const FatalError& e) {
            EXPECT_EQ(e.message, "\nError: RBBS Messages File MSGS Would Exceed 32767 Records\n");
        }
        // The refusal comes before any change, so the checkpoint in memory and the file both
        // remain as they were.
        EXPECT_EQ(board.messages.checkpoint.nextFree, 32767);
        EXPECT_EQ(testing::readFile(board.path), high);
    }
    {
        // A file that cannot be lengthened takes nothing.
        testing::ScratchDir dir;
        testing::writeFile(dir.at("MSGS"), image);
        MessagesFile messages;
        ASSERT_TRUE(host::openFile(messages.file, dir.at("MSGS"), host::OpenMode::ReadBinary));
        loadCheckpoint(messages, CheckpointReader::Exporter);
        // Three records from 3 on make 6 the next free record, but the file ends at 3 and would
        // have to grow.
        const std::string message3(3 * kRecordSize, 'M');
        // Failure to lengthen the file is answered with false, unlike a failed writeRecord, which
        // throws. The checkpoint in memory is untouched, so it still describes the file on disk.
        EXPECT_FALSE(appendMessage(messages, 41, bytesOf(message3)));
        EXPECT_EQ(messages.checkpoint.nextFree, 3);
        EXPECT_EQ(messages.checkpoint.lastRecord, 3);
        EXPECT_EQ(messages.checkpoint.highestMessage, 40);
        host::closeFile(messages.file);
        EXPECT_EQ(testing::readFile(dir.at("MSGS")), image);
    }
}

TEST(MessagesFileMarkers, MarkerRecordIsTextNulAndBlanks) {
    OpenBoard board(testing::messagesFileImage("", 0, 4));
    writeMarker(board.messages, 3, kHighWaterMark);
    writeMarker(board.messages, 4, startImportingText(57));
    EXPECT_EQ(startImportingText(57), "* Start Importing At 57");

    // The file is read back while the board still has it open, so the markers must already have
    // left any output buffer by the time writeMarker returns.
    std::string file = testing::readFile(board.path);
    EXPECT_EQ(testing::recordOf(file, 3), testing::highWaterMarkRecord());
    EXPECT_EQ(testing::recordOf(file, 4), testing::startImportingRecord(57));

    EXPECT_TRUE(hasMarker(board.messages, 3, kHighWaterMark));
    EXPECT_FALSE(hasMarker(board.messages, 3, kStartImporting));
    EXPECT_TRUE(hasMarker(board.messages, 4, kStartImporting));
    // The number is recovered from the text of the marker itself, the 57 at its end.
    EXPECT_EQ(startImportingNumber(readRecord(board.messages, 4).record), 57);
    // Record 5 is not in the file.
    EXPECT_FALSE(hasMarker(board.messages, 5, kStartImporting));
}

TEST(MessagesFileMarkers, MarkerTextInsideARecordDoesNotCount) {
    std::string inside = testing::blankRecord();
    inside.replace(10, kHighWaterMark.size(), kHighWaterMark);
    // Only a marker at the very start of a record counts, so a message text that quotes it further
    // in is not taken for one.
    EXPECT_FALSE(beginsWith(recordFrom(inside), kHighWaterMark));
    EXPECT_TRUE(beginsWith(recordFrom(testing::highWaterMarkRecord()), kHighWaterMark));
    // The text alone need not be followed by its NUL to count.
    std::string longer = testing::blankRecord();
    longer.replace(0, 30, "* Tidewick High Water Marks!!");
    EXPECT_TRUE(beginsWith(recordFrom(longer), kHighWaterMark));
}

}  // namespace
}  // namespace tw::rbbs
