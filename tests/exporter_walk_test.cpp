// End-to-end runs of the real twexport on the walk along the messages file:
// what leaves and what stays, the high-water mark, the holes closed behind
// the messages that stay, damaged files and the format's limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/board_builder.h"
#include "tests/support/exporter_board.h"
#include "tests/support/host_texts.h"
#include "tests/support/program_run.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_board.h"

namespace tw::testing::exporter_runs {
namespace {

TEST(ExporterEndToEndTest, EchoAreaWritesNewMessagesAndMarksThemGone) {
    TwoAreas board;
    const ProgramRun result = board.exportRun();
    EXPECT_EQ(result.output, std::string(kBanner) +
                                 walkedArea("ECHO", "BOARD\\MESSAGES", "FIDO\\ECHO",
                                            "Highest Message is 7", "2 Messages") +
                                 "Scanning Area QUIET [ BOARD\\QUIET ]: No New Messages\n\n");
    EXPECT_EQ(result.exitCode, 2);

    StoredMessage reply = ownHeader(kLocal);
    reply.subject = "Re: Hello";  // private, but without option K it goes out public
    EXPECT_EQ(filesOf(board.at("FIDO/ECHO")),
              (std::map<std::string, std::string>{
                  {"7.MSG", "seven"},
                  {createdName("8.MSG"), echoMessage("Hello there\r\nSecond line\r\n")},
                  {createdName("9.MSG"),
                   storedHeader(reply) + "Secret\r\n" + kEchoTrailer + std::string(1, '\0')},
              }));
    // The imported message stays; the next free record comes back to the
    // first message that left, where the high-water-mark record now stands.
    EXPECT_EQ(readFile(board.at("BOARD/MESSAGES")),
              boardFile(checkpoint(1, 4, 9, 23), messageRecords(imported(1, "Imported\xE3")) +
                                                     highWaterMarkRecord() + blanks(5) +
                                                     std::string(128, 'z')));
    EXPECT_EQ(readFile(board.at("BOARD/QUIET")), board.quietBefore);
}

TEST(ExporterEndToEndTest, StandingHighWaterMarkSkipsTheAreaWithExitZero) {
    TwoAreas board;
    const ProgramRun result = board.exportRun({"/AQUIET"});
    EXPECT_EQ(result.output,
              std::string(kBanner) + "Scanning Area QUIET [ BOARD\\QUIET ]: No New Messages\n\n");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(readFile(board.at("BOARD/MESSAGES")), board.echoBefore);
    EXPECT_EQ(readFile(board.at("BOARD/QUIET")), board.quietBefore);
    EXPECT_EQ(filesOf(board.at("FIDO/ECHO")),
              (std::map<std::string, std::string>{{"1.MSG", "one"}, {"7.MSG", "seven"}}));
}

TEST(ExporterEndToEndTest, AreaOptionsDecideWhatLeavesAndWhatStays) {
    // A killed imported message whose stored message is still in the
    // directory, a private native message and a public one.
    const struct {
        std::string options;
        bool revived;         // the killed imported message is active again
        bool storedKept;      // 3.MSG still there
        bool privateWritten;  // the private message goes out (as 4.msg)
        std::uint16_t privateAttribute;
    } cases[] = {
        {"", true, true, true, kLocal},
        {"K", true, true, true, kLocal | 0x0001},
        {"D", true, true, false, 0},
        {"DK", true, true, false, 0},
        {"A", false, true, true, kLocal},
        {"AF", false, true, true, kLocal},  // 3.MSG is the directory's highest
        {"F", true, true, true, kLocal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("options " + c.options);
        Board board;
        board.configure("ECHO,BOARD\\MESSAGES,,100,FIDO\\ECHO," + c.options + "\n");
        RbbsMessage killed = imported(3, "In\xE3", kKilledByte);
        writeFile(board.at("BOARD/MESSAGES"),
                  boardFile(checkpoint(5, 8, 8, 25),
                            messageRecords(killed) + messageRecords(native(4, "Secret\xE3", '*')) +
                                messageRecords(native(5, "Public\xE3"))));
        writeFile(board.at("FIDO/ECHO/3.MSG"), "three");

        const ProgramRun result = board.exportRun();
        EXPECT_EQ(result.output,
                  std::string(kBanner) +
                      walkedArea("ECHO", "BOARD\\MESSAGES", "FIDO\\ECHO", "Highest Message is 3",
                                 c.privateWritten ? "2 Messages" : "1 Message",
                                 c.privateWritten ? ""
                                                  : "\nWarning: RBBS Message 4 Private... "
                                                    "Killed, Not Exported\n") +
                      "\n");
        EXPECT_EQ(result.exitCode, 2);

        std::map<std::string, std::string> files;
        if (c.storedKept) files["3.MSG"] = "three";
        if (c.privateWritten) {
            files[createdName("4.MSG")] = echoMessage("Secret\r\n", c.privateAttribute);
            files[createdName("5.MSG")] = echoMessage("Public\r\n");
        } else {
            files[createdName("4.MSG")] = echoMessage("Public\r\n");
        }
        EXPECT_EQ(filesOf(board.at("FIDO/ECHO")), files);

        if (c.revived) killed.activity = kActiveByte;
        EXPECT_EQ(readFile(board.at("BOARD/MESSAGES")),
                  boardFile(checkpoint(3, 4, 8, 25),
                            messageRecords(killed) + highWaterMarkRecord() + blanks(4)));
    }
}

// Under A and F the stored messages of killed imported messages go, but the
// directory's highest stays: the tosser would give its number to its next
// message, which the importer, having imported that number, would never take.
TEST(ExporterEndToEndTest, OptionsAAndFKeepTheHighestStoredMessage) {
    Board board;
    board.configure("ECHO,BOARD\\MESSAGES,,100,FIDO\\ECHO,AF\n");
    const RbbsMessage two = imported(2, "Two\xE3", kKilledByte);
    const RbbsMessage three = imported(3, "Three\xE3", kKilledByte);
    writeFile(board.at("BOARD/MESSAGES"),
              boardFile(checkpoint(4, 8, 8, 25), messageRecords(two) + messageRecords(three) +
                                                     messageRecords(native(4, "Hi\xE3"))));
    writeFile(board.at("FIDO/ECHO/2.MSG"), "two");
    writeFile(board.at("FIDO/ECHO/3.MSG"), "three");

    const ProgramRun result = board.exportRun();
    EXPECT_EQ(result.exitCode, 2) << result.output;
    EXPECT_EQ(filesOf(board.at("FIDO/ECHO")),
              (std::map<std::string, std::string>{{"3.MSG", "three"},
                                                  {createdName("4.MSG"), echoMessage("Hi\r\n")}}));
}

TEST(ExporterEndToEndTest, StoredMessageThatCannotBeWrittenStaysActiveForTheNextRun) {
    const std::string progress =
        "Scanning Area ECHO [ BOARD\\MESSAGES ]: New Messages Available\n"
        "  Searching Directory FIDO\\ECHO...\b\b\b: Highest Message is 7\n"
        "  Exporting New RBBS Messages...";
    const struct {
        std::string name;
        bool directoryInTheWay;  // 8.msg exists as a directory
        std::string fault;       // TIDEWICK_FAULT for the fault-injecting build
        std::string error;
    } cases[] = {
        {"directory in the way", true, "",
         withReason("\nError: Can't Open Fido Message File FIDO\\ECHO\\8.MSG\n",
                    kIsADirectoryReason)},
        // The configuration file and the messages file are opened first.
        {"failed open", false, "open:3",
         "\nError: Can't Open Fido Message File FIDO\\ECHO\\8.MSG (Injected fault)\n"},
        {"short write", false, "write:1:short",
         "\nError: Can't Write Fido Message File FIDO\\ECHO\\8.MSG (Injected fault)\n"},
        {"failed write", false, "write:1",
         "\nError: Can't Write Fido Message File FIDO\\ECHO\\8.MSG (Injected fault)\n"},
        {"failed flush", false, "flush:1",
         "\nError: Can't Write Fido Message File FIDO\\ECHO\\8.MSG (Injected fault)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Board board;
        board.configure("ECHO,BOARD\\MESSAGES,,100,FIDO\\ECHO,\n");
        const std::string before =
            boardFile(checkpoint(2, 4, 4, 22), messageRecords(native(2, "Hi\xE3")));
        writeFile(board.at("BOARD/MESSAGES"), before);
        writeFile(board.at("FIDO/ECHO/7.MSG"), "seven");
        writeFile(board.at("FIDO/ECHO/1.MSG"), "one");
        if (c.directoryInTheWay) makeDirectory(board.at("FIDO/ECHO/" + createdName("8.MSG")));

        const ProgramRun failed =
            c.fault.empty()
                ? board.exportRun()
                : board.exportRun({}, {{"TIDEWICK_FAULT", c.fault}}, TWEXPORT_FAULTS_PATH);
        EXPECT_EQ(failed.output, std::string(kBanner) + progress + c.error);
        EXPECT_EQ(failed.exitCode, 1);
        EXPECT_EQ(readFile(board.at("BOARD/MESSAGES")), before);
        EXPECT_EQ(filesOf(board.at("FIDO/ECHO")),
                  (std::map<std::string, std::string>{{"1.MSG", "one"}, {"7.MSG", "seven"}}));

        if (c.directoryInTheWay)
            std::filesystem::remove(board.at("FIDO/ECHO/" + createdName("8.MSG")));
        const ProgramRun again = board.exportRun();
        EXPECT_EQ(again.exitCode, 2);
        EXPECT_EQ(filesOf(board.at("FIDO/ECHO")),
                  (std::map<std::string, std::string>{
                      {"7.MSG", "seven"}, {createdName("8.MSG"), echoMessage("Hi\r\n")}}));
    }
}

TEST(ExporterEndToEndTest, ADamagedCheckpointNeverTurnsRecordOneIntoAMessage) {
    // First header record and next free record 1: the walk must not take
    // the checkpoint for a message, nor the marker go over it.
    Board board;
    board.configure("ECHO,BOARD\\MESSAGES,,100,FIDO\\ECHO,\n");
    std::string recordOne = checkpointRecord(7, 1, 1, 4, 0, '.');
    recordOne[115] = static_cast<char>(kActiveByte);
    writeFile(board.at("BOARD/MESSAGES"), recordOne + blanks(3));

    const ProgramRun result = board.exportRun();
    EXPECT_EQ(result.exitCode, 0);
    const std::string after = readFile(board.at("BOARD/MESSAGES"));
    ASSERT_EQ(after.size(), 4u * 128);
    EXPECT_EQ(
        after.substr(0, 128),
        checkpointRecord(1, 1, 2, 4, 0, '.').replace(115, 1, 1, static_cast<char>(kActiveByte)));
    EXPECT_EQ(after.substr(128, 128), highWaterMarkRecord());
    EXPECT_TRUE(filesOf(board.at("FIDO/ECHO")).empty());
}

TEST(ExporterEndToEndTest, ANextFreeRecordPastTheEndOfTheFileEndsTheWalkThere) {
    Board board;
    board.configure("ECHO,BOARD\\MESSAGES,,100,FIDO\\ECHO,\n");
    // Record 1 says the chain runs to record 300; the file ends after the
    // one message in records 2 and 3.
    writeFile(board.at("BOARD/MESSAGES"),
              boardFile(checkpoint(10, 300, 310, 40), messageRecords(native(10, "Hi\xE3"))));

    const ProgramRun result = board.exportRun();
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.output.find("Broken message chain"), std::string::npos) << result.output;
    EXPECT_EQ(filesOf(board.at("FIDO/ECHO")),
              (std::map<std::string, std::string>{{createdName("2.MSG"), echoMessage("Hi\r\n")}}));
    const std::string after = readFile(board.at("BOARD/MESSAGES"));
    ASSERT_GE(after.size(), 3u * 128);
    EXPECT_EQ(after.substr(128, 128), highWaterMarkRecord());
}

TEST(ExporterEndToEndTest, AStayingMessageSmallerThanTheHoleInFrontMovesDown) {
    Board board;
    board.configure("ECHO,BOARD\\MESSAGES,,100,FIDO\\ECHO,\n");
    const RbbsMessage longNative = native(10, std::string(200, 'a') + "\xE3");  // 3 records
    const RbbsMessage importedActive = imported(12, "Kept\xE3");                // 2 records
    const RbbsMessage shortNative = native(13, "Short\xE3");                    // 2 records
    const std::string chain =
        messageRecords(longNative) + messageRecords(importedActive) + messageRecords(shortNative);
    ASSERT_EQ(chain.size(), 7u * 128);
    writeFile(board.at("BOARD/MESSAGES"), boardFile(checkpoint(13, 9, 12, 40), chain + blanks(3)));

    const ProgramRun result = board.exportRun();
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(filesOf(board.at("FIDO/ECHO")).size(), 2u);
    // The imported message moves over the three records of the first one
    // that left; the next free record stands right behind it.
    EXPECT_EQ(readFile(board.at("BOARD/MESSAGES")),
              boardFile(checkpoint(12, 4, 12, 40),
                        messageRecords(importedActive) + highWaterMarkRecord() + blanks(8)));
}

// A hole of a thousand records or more is closed under a killed filler
// whose record count fills its four characters and no more: a run that dies
// at any write leaves the filler's other bytes as the board wrote them.
TEST(ExporterEndToEndTest, AFillerOfAThousandRecordsKeepsToItsCountField) {
    Board board;
    board.configure("ECHO,BOARD\\MESSAGES,,100,FIDO\\ECHO,D\n");
    // A private post of 1001 records, killed under option D, then an
    // imported message of two records that moves down over it.
    const RbbsMessage privatePost = native(10, std::string(1000 * 128 - 1, 'a') + "\xE3", '*');
    const RbbsMessage importedActive = imported(12, "Kept\xE3");
    ASSERT_EQ(recordCountOf(privatePost), 1001);
    const std::string chain = messageRecords(privatePost) + messageRecords(importedActive);
    const std::string before = boardFile(checkpoint(12, 1005, 1010, 1009), chain + blanks(6));
    const std::string originalHeader = headerRecord(privatePost);
    constexpr std::size_t kCountEnd = 116 + 4;

    for (int k = 1;; ++k) {
        ASSERT_LT(k, 50) << "the run never ends";
        writeFile(board.at("BOARD/MESSAGES"), before);
        const ProgramRun run = board.exportRun(
            {}, {{"TIDEWICK_FAULT", "write:" + std::to_string(k) + ":kill"}}, TWEXPORT_FAULTS_PATH);
        const std::string after = readFile(board.at("BOARD/MESSAGES"));
        // Record 2 holds the private post (active or killed), a filler over
        // the hole of its 1001 records, or the moved message; neither of the
        // first two has a byte behind its count changed.
        const std::string record2 = after.substr(kBoardRecordSize, kBoardRecordSize);
        if (record2.substr(1, 4) == "10  ") {
            EXPECT_EQ(record2.substr(kCountEnd), originalHeader.substr(kCountEnd)) << "write " << k;
            EXPECT_EQ(record2.substr(116, 4), "1001") << "write " << k;
        }
        if (run.errors.find("fault injected") == std::string::npos) {
            EXPECT_EQ(run.exitCode, 0);
            break;
        }
    }
}

TEST(ExporterEndToEndTest, MessagesThatStayBehindARemovedOneKeepTheirPlaceOnTheChain) {
    Board board;
    board.configure("ECHO,BOARD\\MESSAGES,,100,FIDO\\ECHO,\n");
    RbbsMessage broken;  // a record that is no message header
    broken.numberText = "    ";
    broken.recordCountText = "9";
    RbbsMessage killedNative = native(12, "Gone\xE3");
    killedNative.activity = kKilledByte;
    RbbsMessage negative = native(-5, "Minus\xE3");
    // 560 lines of 57 'x': each 0xE3 becomes CR LF, so the stored message
    // would pass the 32,767-byte buffer.
    std::string large;
    for (int i = 0; i < 560; ++i) large += std::string(57, 'x') + "\xE3";
    const RbbsMessage tooLarge = native(14, large);
    const RbbsMessage importedActive = imported(11, std::string(130, 'i'));
    const std::string staying = messageRecords(importedActive) + messageRecords(killedNative) +
                                messageRecords(negative) + messageRecords(tooLarge);
    const std::string chain = headerRecord(broken) + messageRecords(native(10, "Ten\xE3")) +
                              messageRecords(importedActive) + messageRecords(killedNative) +
                              messageRecords(native(13, "Thirteen\xE3")) +
                              messageRecords(negative) + messageRecords(tooLarge) +
                              headerRecord(broken);
    const int chainRecords = static_cast<int>(chain.size() / 128);
    const int nextFree = 2 + chainRecords;
    writeFile(board.at("BOARD/MESSAGES"),
              boardFile(checkpoint(14, nextFree, nextFree + 2, 40), chain + blanks(2)));

    const ProgramRun result = board.exportRun();
    const int stayingRecords = static_cast<int>(staying.size() / 128);
    const int lastBroken = nextFree - 1;
    EXPECT_EQ(
        result.output,
        std::string(kBanner) +
            walkedArea("ECHO", "BOARD\\MESSAGES", "FIDO\\ECHO", "No Messages Found", "2 Messages",
                       "\nWarning: Broken message chain at record 2... Ignored\n"
                       "\nWarning: RBBS Message 14 Too Large... Not Exported\n"
                       "\nWarning: Broken message chain at record " +
                           std::to_string(lastBroken) + "... Ignored\n") +
            "\n");
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(
        filesOf(board.at("FIDO/ECHO")),
        (std::map<std::string, std::string>{{createdName("2.MSG"), echoMessage("Ten\r\n")},
                                            {createdName("3.MSG"), echoMessage("Thirteen\r\n")}}));
    // Every staying message is at least as large as the hole in front of
    // it, so none can move in single-record steps that a dying run would
    // leave sound: the messages that left stay on the chain, killed, and the
    // next free record moves back behind the last message kept (the broken
    // record behind it is dropped, the one in front stays).
    RbbsMessage ten = native(10, "Ten\xE3");
    ten.activity = kKilledByte;
    RbbsMessage thirteen = native(13, "Thirteen\xE3");
    thirteen.activity = kKilledByte;
    const std::string kept = headerRecord(broken) + messageRecords(ten) +
                             messageRecords(importedActive) + messageRecords(killedNative) +
                             messageRecords(thirteen) + messageRecords(negative) +
                             messageRecords(tooLarge);
    EXPECT_EQ(stayingRecords + 5, static_cast<int>(kept.size() / 128));
    EXPECT_EQ(readFile(board.at("BOARD/MESSAGES")),
              boardFile(checkpoint(14, lastBroken, nextFree + 2, 40),
                        kept + highWaterMarkRecord() + blanks(nextFree + 2 - lastBroken)));

    // The next run finds the mark and walks nothing.
    EXPECT_EQ(board.exportRun().exitCode, 0);
}

TEST(ExporterEndToEndTest, OptionLLeavesMessageOneToTheTosserAndMarksNetmailLocal) {
    Board board;
    board.configure("NET,BOARD\\NETMSGS,,100,FIDO\\NET,ML\n");
    writeFile(board.at("BOARD/NETMSGS"),
              boardFile(checkpoint(1, 4, 4, 21), messageRecords(native(1, "5/6\xE3Hi\xE3"))));
    writeFile(board.at("FIDO/NET/1.MSG"), "tosser");
    const ProgramRun result = board.exportRun();
    EXPECT_EQ(result.output, std::string(kBanner) +
                                 walkedArea("NET", "BOARD\\NETMSGS", "FIDO\\NET",
                                            "No Messages Found", "1 Message") +
                                 "\n");
    EXPECT_EQ(result.exitCode, 2);
    StoredMessage header = ownHeader(kLocal);
    header.destNet = 5;
    header.destNode = 6;
    EXPECT_EQ(filesOf(board.at("FIDO/NET")),
              (std::map<std::string, std::string>{
                  {"1.MSG", "tosser"}, {createdName("2.MSG"), netmailMessage(header, "Hi\r\n")}}));
}

TEST(ExporterEndToEndTest, AreaFilterMatchingNoAreaIsRefused) {
    TwoAreas board;
    const ProgramRun result = board.exportRun({"/ANONE"});
    EXPECT_EQ(result.output,
              std::string(kBanner) + "Can't Find Area 'NONE' in Configuration File TIDEWICK.CFG\n");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(readFile(board.at("BOARD/MESSAGES")), board.echoBefore);
}

TEST(ExporterEndToEndTest, MessagesFileThatCannotBeOpenedIsFatal) {
    TwoAreas board;
    // The configuration file is the first file opened, the messages file the second.
    const ProgramRun result =
        board.exportRun({}, {{"TIDEWICK_FAULT", "open:2"}}, TWEXPORT_FAULTS_PATH);
    EXPECT_EQ(result.output,
              std::string(kBanner) +
                  "Scanning Area ECHO [ BOARD\\MESSAGES ]: "
                  "Can't Open RBBS Messages File BOARD\\MESSAGES (Injected fault)\n");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(readFile(board.at("BOARD/MESSAGES")), board.echoBefore);
}

TEST(ExporterEndToEndTest, StoredMessageNumbersNeverPass32767) {
    Board board;
    board.configure("ECHO,BOARD\\MESSAGES,,100,FIDO\\ECHO,\n");
    const std::string before =
        boardFile(checkpoint(2, 4, 4, 22), messageRecords(native(2, "Hi\xE3")));
    writeFile(board.at("BOARD/MESSAGES"), before);
    writeFile(board.at("FIDO/ECHO/32767.MSG"), "last");
    const ProgramRun result = board.exportRun();
    EXPECT_EQ(result.output,
              std::string(kBanner) +
                  "Scanning Area ECHO [ BOARD\\MESSAGES ]: New Messages Available\n"
                  "  Searching Directory FIDO\\ECHO...\b\b\b: Highest Message is 32767\n"
                  "  Exporting New RBBS Messages..."
                  "\nError: Fido Message Directory FIDO\\ECHO Would Exceed Message Number 32767\n");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(readFile(board.at("BOARD/MESSAGES")), before);
    EXPECT_EQ(filesOf(board.at("FIDO/ECHO")),
              (std::map<std::string, std::string>{{"32767.MSG", "last"}}));
}

}  // namespace
}  // namespace tw::testing::exporter_runs
