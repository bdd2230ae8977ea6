#include "importer/messages_maintenance.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/base/fatal.h"
#include "common/format/messages_file.h"
#include "common/host/host_file.h"
#include "tests/support/board_builder.h"
#include "tests/support/host_texts.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_board.h"

namespace tw::importer {
namespace {

using testing::RbbsMessage;
using testing::ScratchDir;

constexpr std::size_t R = testing::kBoardRecordSize;

// Replaces record n (1-based) of a file image.
void putRecord(std::string& image, int n, const std::string& record) {
    image.replace(static_cast<std::size_t>(n - 1) * R, R, record);
}

RbbsMessage oneRecord(int number, std::uint8_t activity = testing::kActiveByte) {
    RbbsMessage m;
    m.number = number;
    m.activity = activity;
    return m;
}

// A one-record message that came in from FidoNet (the import mark).
RbbsMessage importedRecord(int number, std::uint8_t activity = testing::kActiveByte) {
    RbbsMessage m = oneRecord(number, activity);
    m.imported = true;
    return m;
}

std::string chainOf(const std::vector<RbbsMessage>& messages) {
    std::string chain;
    for (const auto& m : messages) chain += testing::messageRecords(m);
    return chain;
}

// A messages file on disk, opened and its checkpoint loaded as the importer does.
struct Board : testing::ScratchMessagesFile {
    explicit Board(const std::string& image, const char* name = "MSGS")
        : ScratchMessagesFile(name) {
        EXPECT_TRUE(writeAndOpen(image));
        rbbs::loadCheckpoint(messages, rbbs::CheckpointReader::Importer);
    }
    std::string image() const { return bytes(); }
};

struct PackResult {
    int removed = 0;
    int purge = 0;
    int tally = 0;
    rbbs::Checkpoint checkpoint;
    std::string image;
};

PackResult runPack(const std::string& image, int purge, bool conversion) {
    Board board(image);
    PackResult result;
    result.purge = purge;
    result.removed = packMessagesFile(board.messages, result.purge, result.tally, conversion);
    result.checkpoint = board.messages.checkpoint;
    result.image = board.image();
    return result;
}

// The pack as the board's format describes it: one record at a time through
// the record buffer. Used only on sound files.
PackResult referencePack(const std::string& image, int purge, bool conversion) {
    Board board(image, "REF");
    rbbs::MessagesFile& m = board.messages;
    PackResult result;
    result.purge = purge;
    int read = m.checkpoint.firstHeader;
    int write = read;
    int highest = 0;
    int firstRemoved = 0;
    // One record buffer that a read outside the file leaves as it was.
    rbbs::Record buffer{};
    const auto readInto = [&](int n) {
        if (const rbbs::RecordRead got = rbbs::readRecord(m, n); got.whole) buffer = got.record;
    };
    while (read < m.checkpoint.nextFree) {
        readInto(read);
        const int number = rbbs::messageNumber(buffer);
        const int count = rbbs::recordCount(buffer);
        if (number == 0) {
            ++read;
            continue;
        }
        highest = number;
        const bool post = buffer[115] == testing::kActiveByte && buffer[63] != ';';
        if (number >= 1 && (conversion || (result.purge > 0 && !post))) {
            read += count;
            --result.purge;
            ++result.removed;
            if (conversion && firstRemoved == 0) firstRemoved = number;
            continue;
        }
        ++result.tally;
        if (read == write) {
            read += count;
            write += count;
            continue;
        }
        for (int i = 0; i < count; ++i) {
            readInto(read++);
            rbbs::writeRecord(m, write++, buffer);
        }
    }
    if (highest == 0) highest = 1;
    m.checkpoint.highestMessage = static_cast<std::int16_t>(highest);
    m.checkpoint.nextFree = static_cast<std::int16_t>(write);
    readInto(1);
    rbbs::putField(buffer, 0, 8, highest);
    rbbs::putField(buffer, 74, 7, write);
    rbbs::writeRecord(m, 1, buffer);
    if (conversion && firstRemoved != 0) {
        rbbs::writeMarker(m, write, "* Start Importing At " + std::to_string(firstRemoved));
    }
    result.checkpoint = m.checkpoint;
    result.image = board.image();
    return result;
}

// Record 1 of an image after the pack wrote highest and next free into it.
std::string packedCheckpoint(const std::string& image, int highest, int nextFree) {
    std::string record = testing::recordOf(image, 1);
    const std::string h = testing::boardNumber(highest);
    const std::string f = testing::boardNumber(nextFree);
    record.replace(0, 8, h + std::string(8 - h.size(), ' '));
    record.replace(74, 7, f + std::string(7 - f.size(), ' '));
    return record;
}

TEST(ComputePurgeCount, Table) {
    struct Case {
        int active, incoming, maximum, expected;
    } cases[] = {
        {90, 20, 100, 10},
        {90, 120, 100, 90},
        {50, 20, 100, 0},
        {80, 20, 100, 0},
        {5, 0, 0, 5},
        {0, 3, 0, 0},
        {30000, 3000, 100, 30000},
        {32000, 1000, 32500, 500},  // the sum passes 32767
    };
    for (const Case& c : cases) {
        EXPECT_EQ(computePurgeCount(c.active, c.incoming, c.maximum), c.expected)
            << c.active << " " << c.incoming << " " << c.maximum;
    }
}

TEST(CountActiveMessages, CountsActivePositiveMessagesAndWarnsPerBrokenRecord) {
    RbbsMessage twoRecords = oneRecord(4);
    twoRecords.text = std::string(130, 'x');
    RbbsMessage wrongCount = oneRecord(5);
    wrongCount.recordCountText = "1";  // its text record is met as a header
    wrongCount.text = "NOT A HEADER";
    RbbsMessage blankCount = oneRecord(6);
    blankCount.recordCountText = "    ";
    const std::string chain =
        chainOf({oneRecord(1), oneRecord(2, testing::kKilledByte), oneRecord(-3), twoRecords,
                 wrongCount, blankCount, oneRecord(7)});
    Board board(testing::messagesFileImage(chain, 7, 0));

    ::testing::internal::CaptureStdout();
    EXPECT_EQ(countActiveMessages(surveyChain(board.messages)), 5);  // 1, 4, 5, 6, 7
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "\nWarning: Broken message chain at record 9... Ignored\n");
}

// Under option F the imported messages tell how far the directory has come
// onto the board: the survey finds the highest imported number (a killed
// one counts, a post of a higher number does not) and the last record that
// holds it, and the highest number of all.
TEST(SurveyChain, FindsTheHighestImportedMessage) {
    const std::string chain =
        chainOf({importedRecord(9), oneRecord(10), importedRecord(12), oneRecord(13),
                 importedRecord(12, testing::kKilledByte), oneRecord(-20)});
    Board board(testing::messagesFileImage(chain, 13, 0));
    const ChainCensus census = surveyChain(board.messages);
    EXPECT_EQ(census.active, 4);
    EXPECT_EQ(census.importedMessages, 3);
    EXPECT_EQ(census.highestImported, 12);
    EXPECT_EQ(census.highestImportedRecord, 6);
    EXPECT_EQ(census.highestNumber, 13);
    EXPECT_TRUE(census.brokenRecords.empty());

    Board posts(testing::messagesFileImage(chainOf({oneRecord(4), oneRecord(5)}), 5, 0));
    EXPECT_EQ(surveyChain(posts.messages).highestImported, 0);
    EXPECT_EQ(surveyChain(posts.messages).highestImportedRecord, 0);
}

TEST(CountActiveMessages, StopsAtTheEndOfTheFile) {
    // Record 1 claims a next free record far past the four records there are.
    std::string image =
        testing::messagesFileImage(chainOf({oneRecord(1), oneRecord(2), oneRecord(3)}), 3, 0);
    image.replace(74, 7, " 60    ");
    Board board(image);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(countActiveMessages(surveyChain(board.messages)), 3);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST(PackMessagesFile, RemovesTheOldestAndMovesTheRestDown) {
    const std::string chain = chainOf({importedRecord(10), importedRecord(11), importedRecord(12),
                                       importedRecord(13), importedRecord(14)});
    const std::string image =
        testing::messagesFileImage(chain, 14, 10, testing::highWaterMarkRecord());
    const PackResult r = runPack(image, 2, false);

    EXPECT_EQ(r.removed, 2);
    EXPECT_EQ(r.purge, 0);
    EXPECT_EQ(r.tally, 3);
    EXPECT_EQ(r.checkpoint.nextFree, 5);
    EXPECT_EQ(r.checkpoint.highestMessage, 14);
    std::string expected = image;
    putRecord(expected, 1, packedCheckpoint(image, 14, 5));
    putRecord(expected, 2, testing::recordOf(image, 4));
    putRecord(expected, 3, testing::recordOf(image, 5));
    putRecord(expected, 4, testing::recordOf(image, 6));
    EXPECT_EQ(r.image, expected);  // records 5 and 6 keep their old content
}

// A conversion run empties the conference on purpose, posts that never
// left included.
TEST(PackMessagesFile, ConversionRemovesEveryPositiveMessageAndLeavesTheStartRecord) {
    const std::string chain = chainOf({oneRecord(10), importedRecord(11), oneRecord(12),
                                       importedRecord(13, testing::kKilledByte), oneRecord(14)});
    const std::string image = testing::messagesFileImage(chain, 14, 10);
    const PackResult r = runPack(image, 0, true);

    EXPECT_EQ(r.removed, 5);
    EXPECT_EQ(r.tally, 0);
    EXPECT_EQ(r.checkpoint.nextFree, 2);
    EXPECT_EQ(r.checkpoint.highestMessage, 14);
    std::string expected = image;
    putRecord(expected, 1, packedCheckpoint(image, 14, 2));
    putRecord(expected, 2, testing::startImportingRecord(10));
    EXPECT_EQ(r.image, expected);
}

TEST(PackMessagesFile, KeepsNegativeNumbersUnderConversion) {
    RbbsMessage negative = oneRecord(-5);
    negative.text = std::string(200, 'n');  // three records
    const std::string chain = chainOf({oneRecord(10), negative, oneRecord(12)});
    const std::string image = testing::messagesFileImage(chain, 12, 0);
    const PackResult r = runPack(image, 0, true);

    EXPECT_EQ(r.removed, 2);
    EXPECT_EQ(r.tally, 1);
    EXPECT_EQ(r.checkpoint.nextFree, 5);
    EXPECT_EQ(r.checkpoint.highestMessage, 12);
    std::string expected = image;
    putRecord(expected, 1, packedCheckpoint(image, 12, 5));
    for (int i = 0; i < 3; ++i) putRecord(expected, 2 + i, testing::recordOf(image, 3 + i));
    putRecord(expected, 5, testing::startImportingRecord(10));
    EXPECT_EQ(r.image, expected);
}

TEST(PackMessagesFile, NothingToRemoveWritesOnlyRecordOne) {
    RbbsMessage longer = oneRecord(3, testing::kKilledByte);
    longer.text = std::string(300, 't');
    const std::string chain = chainOf({oneRecord(1), oneRecord(2, testing::kKilledByte), longer});
    // An odd highest in record 1 and non-blank board bytes around the fields.
    const std::string image =
        testing::messagesFileImage(chain, 99, 0) + testing::highWaterMarkRecord();
    std::string withFiller = image;
    putRecord(withFiller, 1, testing::checkpointRecord(99, 2, 8, 8, 23, '#'));
    const PackResult r = runPack(withFiller, 0, false);

    EXPECT_EQ(r.removed, 0);
    EXPECT_EQ(r.tally, 3);  // killed messages count
    std::string expected = withFiller;
    putRecord(expected, 1, packedCheckpoint(withFiller, 3, 8));
    EXPECT_EQ(r.image, expected);
}

TEST(PackMessagesFile, KilledMessagesGoOnlyWhenThePurgeReachesThem) {
    const std::string chain = chainOf({oneRecord(1, testing::kKilledByte), importedRecord(2),
                                       oneRecord(3, testing::kKilledByte), importedRecord(4)});
    const std::string image = testing::messagesFileImage(chain, 4, 0);
    const PackResult r = runPack(image, 2, false);
    EXPECT_EQ(r.removed, 2);
    EXPECT_EQ(r.tally, 2);
    EXPECT_EQ(testing::recordOf(r.image, 2), testing::recordOf(image, 4));  // killed 3 kept
    EXPECT_EQ(testing::recordOf(r.image, 3), testing::recordOf(image, 5));
}

// The chain as letters, numbered from 1: P a caller's post not yet sent
// (native, active), I imported, K a killed native message (a post that
// has left), k a killed imported one, N a post with a negative number.
RbbsMessage ofKind(char kind, int number) {
    RbbsMessage m = kind == 'I' || kind == 'k' ? importedRecord(number) : oneRecord(number);
    if (kind == 'K' || kind == 'k') m.activity = testing::kKilledByte;
    if (kind == 'N') m.number = -number;
    m.from = std::string("AUTHOR ") + kind;
    m.text = std::string(static_cast<std::size_t>(number) * 50, kind);  // 1 to 3 text records
    return m;
}

TEST(PackMessagesFile, PassesOverPostsThatHaveNotLeft) {
    struct Case {
        const char* chain;
        int purge;
        std::vector<int> kept;  // numbers, in order
    } cases[] = {
        {"PIPKI", 2, {1, 3, 5}},  // the oldest two that are no posts
        {"PIPKI", 9, {1, 3}},     // all there are: still over the limit
        {"PPP", 2, {1, 2, 3}},   {"kPI", 1, {2, 3}}, {"NPIP", 5, {1, 2, 4}}, {"IPI", 0, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chain + std::string(" purge ") + std::to_string(c.purge));
        std::vector<RbbsMessage> messages;
        const int n = static_cast<int>(std::string(c.chain).size());
        for (int i = 0; i < n; ++i) messages.push_back(ofKind(c.chain[i], i + 1));
        const std::string image =
            testing::messagesFileImage(chainOf(messages), n, 40, testing::highWaterMarkRecord());
        const PackResult r = runPack(image, c.purge, false);

        const int removed = n - static_cast<int>(c.kept.size());
        EXPECT_EQ(r.removed, removed);
        EXPECT_EQ(r.purge, c.purge - removed);
        EXPECT_EQ(r.tally, static_cast<int>(c.kept.size()));
        std::string keptChain;
        for (int number : c.kept) keptChain += testing::messageRecords(messages[number - 1]);
        EXPECT_EQ(r.checkpoint.nextFree, 2 + static_cast<int>(keptChain.size() / R));
        EXPECT_EQ(r.image.substr(R, keptChain.size()), keptChain);
    }
}

TEST(PackMessagesFile, EmptyChainSetsHighestToOne) {
    const std::string image = testing::messagesFileImage("", 0, 21);
    const PackResult r = runPack(image, 5, false);
    EXPECT_EQ(r.removed, 0);
    EXPECT_EQ(r.checkpoint.highestMessage, 1);
    EXPECT_EQ(r.checkpoint.nextFree, 2);
}

// Boards of a few thousand records (several transfer blocks) with messages of
// one to five records, broken records, blank record counts, killed messages
// and negative numbers.
std::string generatedBoard(unsigned seed, int messageCount) {
    unsigned state = seed;
    auto next = [&state](unsigned range) {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % range;
    };
    std::string chain;
    int number = 1;
    for (int i = 0; i < messageCount; ++i) {
        const unsigned kind = next(20);
        if (kind == 0) {
            chain += testing::blankRecord();  // no header: a broken record
            continue;
        }
        RbbsMessage m = oneRecord(kind == 1 ? -number : number);
        ++number;
        if (kind == 2) m.activity = testing::kKilledByte;
        if (kind >= 11) m.imported = true;  // the rest are posts not sent yet
        if (kind == 3) m.recordCountText = "    ";
        m.from = "AUTHOR " + std::to_string(i);
        m.text = std::string(next(600), static_cast<char>('a' + i % 26));
        if (kind == 3) m.text.clear();
        chain += testing::messageRecords(m);
    }
    const int nextFree = 2 + static_cast<int>(chain.size() / R);
    return testing::messagesFileImage(chain, number - 1, nextFree + 7,
                                      testing::highWaterMarkRecord());
}

// The count as a walk of single records through the record buffer.
int referenceCount(rbbs::MessagesFile& m, std::string& warnings) {
    int count = 0;
    rbbs::Record buffer{};
    for (int r = m.checkpoint.firstHeader; r < m.checkpoint.nextFree;) {
        if (const rbbs::RecordRead got = rbbs::readRecord(m, r); got.whole) buffer = got.record;
        const int number = rbbs::messageNumber(buffer);
        if (number == 0) {
            warnings +=
                "\nWarning: Broken message chain at record " + std::to_string(r) + "... Ignored\n";
            ++r;
            continue;
        }
        if (number >= 1 && buffer[115] == testing::kActiveByte) ++count;
        r += rbbs::recordCount(buffer);
    }
    return count;
}

TEST(CountActiveMessages, LargeBoardsMatchTheRecordByRecordCount) {
    for (unsigned seed : {11u, 12u}) {
        Board board(generatedBoard(seed, 2500));
        std::string warnings;
        const int want = referenceCount(board.messages, warnings);
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(countActiveMessages(surveyChain(board.messages)), want);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), warnings);
        EXPECT_NE(warnings, "");
    }
}

TEST(PackMessagesFile, BlockMovesMatchTheRecordByRecordPack) {
    struct Case {
        unsigned seed;
        int messages;
        int purge;
        bool conversion;
    } cases[] = {
        {1, 2500, 0, false}, {2, 2500, 3, false}, {3, 2500, 1200, false}, {4, 2500, 100000, false},
        {5, 2500, 0, true},  {6, 40, 7, false},   {7, 3000, 2999, false},
    };
    for (const Case& c : cases) {
        const std::string image = generatedBoard(c.seed, c.messages);
        const PackResult got = runPack(image, c.purge, c.conversion);
        const PackResult want = referencePack(image, c.purge, c.conversion);
        SCOPED_TRACE(c.seed);
        EXPECT_EQ(got.removed, want.removed);
        EXPECT_EQ(got.purge, want.purge);
        EXPECT_EQ(got.tally, want.tally);
        EXPECT_EQ(got.checkpoint.nextFree, want.checkpoint.nextFree);
        EXPECT_EQ(got.checkpoint.highestMessage, want.checkpoint.highestMessage);
        EXPECT_TRUE(got.image == want.image);
    }
}

TEST(PackMessagesFile, DamagedLastMessageKeepsOnlyItsRecordsOnTheChain) {
    RbbsMessage damaged = oneRecord(3);
    damaged.text = std::string(130, 'd');  // two text records on the chain
    damaged.recordCountText = "40";        // but claims forty
    const std::string chain = chainOf({importedRecord(1), importedRecord(2), damaged});
    const std::string image =
        testing::messagesFileImage(chain, 3, 12, testing::highWaterMarkRecord());
    const int oldNextFree = 7;
    const PackResult r = runPack(image, 1, false);

    EXPECT_EQ(r.removed, 1);
    EXPECT_EQ(r.tally, 2);
    EXPECT_EQ(r.checkpoint.nextFree, 6);
    ASSERT_EQ(r.image.size(), image.size());
    // The moved header now tells its real size, and the rest of it came along.
    std::string header = testing::recordOf(image, 4);
    header.replace(116, 4, " 3  ");
    EXPECT_EQ(testing::recordOf(r.image, 3), header);
    EXPECT_EQ(testing::recordOf(r.image, 4), testing::recordOf(image, 5));
    EXPECT_EQ(testing::recordOf(r.image, 5), testing::recordOf(image, 6));
    // Nothing at or after the old next free record was touched.
    EXPECT_EQ(r.image.substr((oldNextFree - 1) * R), image.substr((oldNextFree - 1) * R));

    // Unmoved, it is clipped in place.
    const PackResult kept = runPack(image, 0, false);
    EXPECT_EQ(kept.checkpoint.nextFree, 7);
    header.replace(116, 4, " 3  ");
    EXPECT_EQ(testing::recordOf(kept.image, 4), header);
    EXPECT_EQ(kept.image.substr(R), image.substr(R).replace(2 * R, R, header));
}

TEST(PackMessagesFile, ChainPastTheEndOfTheFileEndsAtTheEnd) {
    RbbsMessage last = oneRecord(3);
    last.recordCountText = "9";  // reaches past the end of the file as well
    const std::string chain = chainOf({importedRecord(1), importedRecord(2), last});
    std::string image = testing::messagesFileImage(chain, 3, 0);  // four records
    image.replace(74, 7, " 300   ");                              // next free far beyond
    const PackResult r = runPack(image, 1, false);

    EXPECT_EQ(r.removed, 1);
    EXPECT_EQ(r.checkpoint.nextFree, 4);
    ASSERT_EQ(r.image.size(), image.size());  // no record written past the end
    EXPECT_EQ(testing::recordOf(r.image, 2), testing::recordOf(image, 3));
    std::string header = testing::recordOf(image, 4);
    header.replace(116, 4, " 1  ");
    EXPECT_EQ(testing::recordOf(r.image, 3), header);
}

// Record 1 of an image after the update.
std::string updatedCheckpoint(const std::string& image, int highest, int nextFree, int last,
                              int capacity) {
    std::string record = packedCheckpoint(image, highest, nextFree);
    const std::string l = testing::boardNumber(last);
    const std::string c = testing::boardNumber(capacity);
    record.replace(81, 7, l + std::string(7 - l.size(), ' '));
    record.replace(88, 7, c + std::string(7 - c.size(), ' '));
    return record;
}

TEST(UpdateMessagesFile, SizesTheFileWritesRecordOneAndTheMark) {
    struct Case {
        int inUse;        // records from the first header record on
        int fileRecords;  // records in the file before the update
        int expectedLast;
    } cases[] = {
        {25, 27, 32},  // lengthened to 120 %
        {25, 60, 32},  // shortened
        {10, 12, 22},  // at least 20
        {0, 5, 22},    // empty chain
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inUse);
        std::string chain;
        for (int i = 0; i < c.inUse; ++i) chain += testing::messageRecords(oneRecord(i + 1));
        std::string image = testing::messagesFileImage(chain, c.inUse, 0);
        image.resize(static_cast<std::size_t>(c.fileRecords) * R, 'z');
        Board board(image);
        const int nextFree = 2 + c.inUse;
        updateMessagesFile(board.messages, 37, true);

        EXPECT_EQ(board.messages.checkpoint.lastRecord, c.expectedLast);
        const std::string after = board.image();
        ASSERT_EQ(after.size(), static_cast<std::size_t>(c.expectedLast) * R);
        std::string expected = image.substr(0, static_cast<std::size_t>(nextFree - 1) * R);
        putRecord(expected, 1, updatedCheckpoint(image, c.inUse, nextFree, c.expectedLast, 57));
        expected += testing::highWaterMarkRecord();
        while (expected.size() < after.size()) expected += testing::blankRecord();
        EXPECT_TRUE(after == expected);
    }
}

// Without the mark the next free record goes blank, whatever it held: a
// high-water mark left there by an earlier run, before a pack moved the
// chain's end back, must not hide the posts in front of it.
TEST(UpdateMessagesFile, ExactSizeKeepsTheFreeRecords) {
    std::string chain;
    for (int i = 0; i < 10; ++i) chain += testing::messageRecords(oneRecord(i + 1));
    std::string image = testing::messagesFileImage(chain, 10, 0);
    image.resize(22 * R, 'z');  // free records 12 to 22 full of 'z'
    putRecord(image, 12, testing::highWaterMarkRecord());
    for (const bool leaveMark : {true, false}) {
        SCOPED_TRACE(leaveMark);
        Board board(image);
        updateMessagesFile(board.messages, 10, leaveMark);

        std::string expected = image;
        putRecord(expected, 1, updatedCheckpoint(image, 10, 12, 22, 30));
        putRecord(expected, 12,
                  leaveMark ? testing::highWaterMarkRecord() : testing::blankRecord());
        EXPECT_TRUE(board.image() == expected);
    }
}

TEST(UpdateMessagesFile, LastRecordNeverPassesTheHighestRecordNumber) {
    std::string image = testing::messagesFileImage("", 0, 0);
    image.replace(74, 7, " 30000 ");  // 29998 records in use: 120 % is 35997
    image.resize(30000 * R, ' ');
    Board board(image);
    updateMessagesFile(board.messages, 0, true);
    EXPECT_EQ(board.messages.checkpoint.lastRecord, 32767);
    EXPECT_EQ(host::fileLength(board.messages.file), 32767LL * 128);
    EXPECT_EQ(testing::recordOf(board.image(), 30000), testing::highWaterMarkRecord());
}

TEST(UpdateMessagesFile, SizeThatCannotChangeIsFatalAndLeavesRecordOne) {
    const std::string image =
        testing::messagesFileImage(chainOf({oneRecord(1), oneRecord(2)}), 2, 0);
    ScratchDir dir;
    const std::string path = dir.at("MSGS");
    testing::writeFile(path, image);
    rbbs::MessagesFile messages;
    messages.name = "MSGS";
    ASSERT_TRUE(host::openFile(messages.file, path, host::OpenMode::ReadBinary));  // no resize
    rbbs::loadCheckpoint(messages, rbbs::CheckpointReader::Importer);
    try {
        updateMessagesFile(messages, 2, true);
        FAIL() << "no error";
    } catch (const FatalError& e) {
        EXPECT_EQ(testing::withoutReason(e.message),
                  "\nError: Unable to Change Messages Filesize\n");
        EXPECT_NE(testing::reasonOf(e.message), "");
        EXPECT_EQ(e.exitCode, 1);
    }
    EXPECT_EQ(testing::readFile(path), image);

    host::closeFile(messages.file);  // neither flush nor length
    EXPECT_THROW(updateMessagesFile(messages, 2, true), FatalError);
}

}  // namespace
}  // namespace tw::importer
