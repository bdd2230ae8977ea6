/*
 * Covers both ends of an export run: finding the highest number in use in a stored-message
 * directory and telling whether the RBBS file holds anything new, then closing the update once the
 * walk is done. The tests build real files in scratch directories and check either the returned
 * value or the bytes left on disk. The checkpoint is loaded right after the RBBS file is opened,
 * because the closing step writes record 1 from the copy in memory.
 */
#include "exporter/export_bookkeeping.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/board_builder.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_board.h"

namespace tw::exporter {
namespace {

std::string plainMessage() { return testing::storedMessageImage(testing::StoredMessage{}); }

// The area directory as configured: the host path with a backslash, the
// way the configuration hands it on.
std::string areaDirectory(const testing::ScratchDir& dir) { return dir.path + "\\"; }

void addFiles(const testing::ScratchDir& dir, const std::vector<std::string>& names) {
    for (const std::string& name : names) testing::writeFile(dir.at(name), plainMessage());
}

TEST(FindHighestStoredMessage, StartsAtOneWhereMessageOneIsNoMessage) {
    struct Case {
        std::vector<std::string> files;
        bool netmail, tosserOwnsFirst;
        int highest;
    };
    // By name 2.MSG sorts after 10.MSG, so an answer of 10 shows that numbers are compared, not
    // names.
    const std::vector<std::string> mixed = {"1.MSG", "2.MSG", "10.MSG", "README.MSG"};
    // With no numbered file the answer is 1 in an echo area or under L, where message 1 is set
    // aside, and 0 in plain netmail, where 1.MSG is ordinary mail. ABC.MSG and 0.MSG do not move
    // that start.
    for (const Case& c :
         {Case{mixed, false, false, 10}, Case{mixed, true, false, 10}, Case{{}, false, false, 1},
          Case{{}, true, false, 0}, Case{{}, true, true, 1}, Case{{"1.MSG"}, true, false, 1},
          Case{{"ABC.MSG", "0.MSG"}, true, false, 0}, Case{{"7.msg", "3.MSG"}, false, false, 7}}) {
        testing::ScratchDir dir;
        addFiles(dir, c.files);
        const config::AreaOptions options = config::readAreaOptions(
            std::string(c.netmail ? "M" : "") + (c.tosserOwnsFirst ? "L" : ""));
        EXPECT_EQ(findHighestStoredMessage(areaDirectory(dir), options), c.highest)
            << c.files.size() << c.netmail << c.tosserOwnsFirst;
    }
}

TEST(FindHighestStoredMessage, OptionLNumbersAboveTheTossersHighWaterMark) {
    // The tosser's mark in 1.MSG says 9 was the last message it sent; after
    // the import has emptied the directory, a new message must still be 10.
    testing::ScratchDir dir;
    testing::StoredMessage mark;
    mark.replyTo = 9;
    testing::writeFile(dir.at("1.msg"), testing::storedMessageImage(mark));
    testing::writeFile(dir.at("4.msg"), plainMessage());
    // Under L the larger of the mark and the highest file number counts: 9 against 4 gives 9.
    // Without L the same 1.msg is plain mail, its reply field is ignored and 4 is the answer.
    EXPECT_EQ(findHighestStoredMessage(areaDirectory(dir), config::readAreaOptions("ML")), 9);
    EXPECT_EQ(findHighestStoredMessage(areaDirectory(dir), config::readAreaOptions("M")), 4);
    testing::writeFile(dir.at("12.msg"), plainMessage());
    EXPECT_EQ(findHighestStoredMessage(areaDirectory(dir), config::readAreaOptions("ML")), 12);
    // Too short to hold a header, so it yields no mark; the file names alone still give 12.
    testing::writeFile(dir.at("1.msg"), "short");
    EXPECT_EQ(findHighestStoredMessage(areaDirectory(dir), config::readAreaOptions("ML")), 12);
}

// A board of 50 records: messages in records 2 to 39, next free 40.
struct Board : testing::ScratchMessagesFile {
    std::string image;

    // Each message takes one header and one text record, so 19 of them fill 38 records. The
    // caller's text must be exactly one record long, or the filler no longer starts at record 41.
    explicit Board(const std::string& atNextFree) : ScratchMessagesFile("MESSAGES") {
        std::string chain;
        for (int n = 1; n <= 19; ++n) {
            testing::RbbsMessage m;
            m.number = n;
            m.text = "line\xE3";
            chain += testing::messageRecords(m);
        }
        image = testing::checkpointRecord(19, 2, 40, 50, 39, '.') + chain + atNextFree;
        while (image.size() < 50 * rbbs::kRecordSize) image += std::string(rbbs::kRecordSize, 'x');
        // A constructor cannot use the ASSERT macros, which return from the function, so a failed
        // open is only recorded here.
        EXPECT_TRUE(writeAndOpen(image));
        rbbs::loadCheckpoint(messages, rbbs::CheckpointReader::Exporter);
    }
    std::string file() const { return bytes(); }
};

TEST(HasNewRbbsMessages, FalseOnlyWhileTheMarkStandsAtTheNextFreeRecord) {
    // The marker's wording at byte 10 of an otherwise blank record is not the mark: the text has
    // to stand in its proper place.
    std::string inside = testing::blankRecord();
    inside.replace(10, 26, "* Tidewick High Water Mark");
    struct Case {
        std::string atNextFree;
        bool rescan;
        bool expected;
    };
    // A rescan answers true even where the mark stands, since the whole chain is to be walked
    // again.
    for (const Case& c : {Case{testing::highWaterMarkRecord(), false, false},
                          Case{testing::highWaterMarkRecord(), true, true},
                          Case{testing::startImportingRecord(5), false, true},
                          Case{testing::blankRecord(), false, true}, Case{inside, false, true},
                          Case{testing::headerRecord(testing::RbbsMessage{}), false, true}}) {
        Board board(c.atNextFree);
        EXPECT_EQ(hasNewRbbsMessages(board.messages, c.rescan), c.expected)
            << c.atNextFree.substr(0, 30);
    }
}

TEST(HasNewRbbsMessages, TrueWhenTheNextFreeRecordIsPastTheEnd) {
    testing::ScratchDir dir;
    // The next free record 3 is past the end; the record before it is a
    // marker, which must not be taken for record 3.
    testing::writeFile(dir.at("M"),
                       testing::checkpointRecord(0, 2, 3, 3, 20) + testing::highWaterMarkRecord());
    rbbs::MessagesFile messages;
    ASSERT_TRUE(rbbs::openMessagesFile(messages, dir.at("M")));
    rbbs::loadCheckpoint(messages, rbbs::CheckpointReader::Exporter);
    EXPECT_TRUE(hasNewRbbsMessages(messages, false));
}

TEST(FinishExportUpdate, WritesCheckpointMarkAndBlanksTheFreeRecords) {
    for (const bool rescan : {false, true}) {
        // Filled with x up to record 50, so that a record the update skips can be told from one it
        // blanks.
        Board board(std::string(rbbs::kRecordSize, 'x'));
        // Raised from 19 in memory only; record 1 shows 21 only if the update writes it.
        board.messages.checkpoint.highestMessage = 21;  // as the walk left them
        board.messages.checkpoint.nextFree = 40;
        finishExportUpdate(board.messages, rescan);
        host::closeFile(board.messages.file);

        const std::string after = board.file();
        // Fatal on a mismatch, as the record comparisons below rely on the full 50 records being
        // there.
        ASSERT_EQ(after.size(), board.image.size()) << rescan;
        // Record 1: fields at 0 and 74 only; first header, last record,
        // capacity and the board's bytes stay.
        EXPECT_EQ(testing::recordOf(after, 1), testing::checkpointRecord(21, 2, 40, 50, 39, '.'));
        // Records 2 to 39, the messages themselves, must come through untouched.
        EXPECT_EQ(after.substr(rbbs::kRecordSize, 38 * rbbs::kRecordSize),
                  board.image.substr(rbbs::kRecordSize, 38 * rbbs::kRecordSize));
        // A rescan sets no mark and does not blank record 40 either; blanking starts at 41 in both
        // modes.
        EXPECT_EQ(testing::recordOf(after, 40),
                  rescan ? std::string(rbbs::kRecordSize, 'x') : testing::highWaterMarkRecord());
        for (int r = 41; r <= 50; ++r)
            EXPECT_EQ(testing::recordOf(after, r), testing::blankRecord()) << r;
    }
}

}  // namespace
}  // namespace tw::exporter
