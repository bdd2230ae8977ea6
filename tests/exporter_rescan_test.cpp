// End-to-end runs of the real twexport's rescan: the stored messages rebuilt
// from the board exactly as they came, and the areas it refuses.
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

TEST(ExporterEndToEndTest, RescanInAnAreaWithOptionIRebuildsExactly) {
    Board board;
    board.configure("ECHO,BOARD\\MESSAGES,,100,FIDO\\ECHO,I\n");
    const std::string header(190, 'h');
    writeFile(
        board.at("BOARD/MESSAGES"),
        boardFile(checkpoint(1, 5, 5, 21), messageRecords(imported(1, "\x01" + header +
                                                                          "\xE3"
                                                                          "One\xE3\x01\r\n\xE3"))));
    ASSERT_EQ(board.exportRun({"/RESCAN"}).exitCode, 2);
    EXPECT_EQ(filesOf(board.at("FIDO/ECHO")),
              (std::map<std::string, std::string>{
                  {createdName("2.MSG"), header + "One\r\n\r\n" + std::string(1, '\0')}}));
    EXPECT_FALSE(exists(board.at("twmsgid.dat")));  // no serial taken
}

TEST(ExporterEndToEndTest, RescanRefusesAreasWithOptionFUOrC) {
    Board board;
    board.configure(
        "NET,BOARD\\NETMSGS,,100,FIDO\\NET,FM\nLOCAL,BOARD\\LOCAL,,100,FIDO\\ECHO,U\n"
        "UTF,BOARD\\UTF,,100,FIDO\\ECHO,c\n");
    const std::string before = boardFile(checkpoint(1, 4, 4, 21), messageRecords(native(1, "x")));
    writeFile(board.at("BOARD/NETMSGS"), before);
    writeFile(board.at("BOARD/LOCAL"), before);
    writeFile(board.at("BOARD/UTF"), before);
    const ProgramRun result = board.exportRun({"/Rescan"});
    EXPECT_EQ(result.output, std::string(kBanner) + kRescanning +
                                 "Scanning Area NET [ BOARD\\NETMSGS ]: Can't Rescan\n"
                                 "Scanning Area LOCAL [ BOARD\\LOCAL ]: Can't Rescan\n"
                                 "Scanning Area UTF [ BOARD\\UTF ]: Can't Rescan\n\n");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(readFile(board.at("BOARD/NETMSGS")), before);
    EXPECT_EQ(readFile(board.at("BOARD/LOCAL")), before);
    EXPECT_EQ(readFile(board.at("BOARD/UTF")), before);
    EXPECT_TRUE(filesOf(board.at("FIDO/NET")).empty());
    EXPECT_TRUE(filesOf(board.at("FIDO/ECHO")).empty());
}

TEST(ExporterEndToEndTest, ImportThenRescanGivesBackTheReceivedStoredMessages) {
    Board board;
    board.configure("ECHO,BOARD\\MESSAGES,,100,FIDO\\ECHO,\nNET,BOARD\\NETMSGS,,100,FIDO\\NET,M\n");
    const std::string empty = boardFile(checkpoint(0, 2, 2, 20), blanks(19));
    writeFile(board.at("BOARD/MESSAGES"), empty);
    writeFile(board.at("BOARD/NETMSGS"), empty);

    // Received headers and texts hold bytes the imported text must escape,
    // and lines that a caller's post could not send (the network's mail
    // goes out again as it came).
    StoredMessage echo;
    echo.from = "Bob \x01 Smith";
    echo.to = "All";
    echo.subject = "Price list";
    echo.origNet = 0x00E3;
    echo.origNode = 0x0101;
    echo.attribute = 0x0100;
    echo.garbage = '\xE3';
    echo.body = "Hello \xE3  \r\n\x01MSGID: 227:257/1 12345678\rSecond line\rSEEN-BY: 227/1\r" +
                std::string(1, '\0');
    StoredMessage net;
    net.from = "Carol";
    net.to = "Jane Doe";
    net.subject = "Netmail";
    net.origNet = 250;
    net.origNode = 10;
    net.destNet = 234;
    net.destNode = 5;
    net.attribute = 0x0083;
    net.body = "AREA:FAKE\rHi Jane \xE3\x01\xE3\r\n" + std::string(1, '\0');
    writeFile(board.at("FIDO/ECHO/2.MSG"), storedMessageImage(echo));
    writeFile(board.at("FIDO/NET/3.MSG"), storedMessageImage(net));

    const ProgramRun imported = runProgram(board.scratch.path, TWIMPORT_PATH, {"TIDEWICK.CFG"});
    ASSERT_EQ(imported.exitCode, 0) << imported.output;
    ASSERT_TRUE(filesOf(board.at("FIDO/ECHO")).empty());
    ASSERT_TRUE(filesOf(board.at("FIDO/NET")).empty());
    const std::string echoImported = readFile(board.at("BOARD/MESSAGES"));
    const std::string netImported = readFile(board.at("BOARD/NETMSGS"));

    const ProgramRun result = board.exportRun({"/RESCAN"});
    EXPECT_EQ(
        result.output,
        std::string(kBanner) + kRescanning +
            walkedArea("ECHO", "BOARD\\MESSAGES", "FIDO\\ECHO", "No Messages Found", "1 Message") +
            walkedArea("NET", "BOARD\\NETMSGS", "FIDO\\NET", "No Messages Found", "1 Message") +
            "\n");
    EXPECT_EQ(result.exitCode, 2);
    // The received header and text exactly, up to the NUL that ends it.
    EXPECT_EQ(
        filesOf(board.at("FIDO/ECHO")),
        (std::map<std::string, std::string>{{createdName("2.MSG"), storedMessageImage(echo)}}));
    EXPECT_EQ(
        filesOf(board.at("FIDO/NET")),
        (std::map<std::string, std::string>{{createdName("1.MSG"), storedMessageImage(net)}}));

    // The chain is empty now; the start-importing record at its end tells
    // the importer to go on numbering from the first message taken out.
    for (const auto& [file, before] :
         {std::pair{"BOARD/MESSAGES", echoImported}, std::pair{"BOARD/NETMSGS", netImported}}) {
        const std::string after = readFile(board.at(file));
        ASSERT_EQ(after.size(), before.size()) << file;
        const int number = std::atoi(recordOf(before, 2).substr(1, 4).c_str());
        EXPECT_EQ(recordOf(after, 2), startImportingRecord(number)) << file;
        const std::string record1 = recordOf(after, 1);
        EXPECT_EQ(record1.substr(0, 8), " 1      ") << file;
        EXPECT_EQ(record1.substr(74, 7), " 2     ") << file;
    }
}

// Netmail imported before whole addresses and the text's end were kept
// (information block of net/node, last line-end group CR LF) rebuilds as it
// always has; netmail imported now (zone:net/node.point, the last group
// with the text's own line ends and its NUL) rebuilds byte for byte.
TEST(ExporterEndToEndTest, RescanRebuildsNetmailOfTheOldAndTheNewForm) {
    Board board;
    board.configure("NET,BOARD\\NETMSGS,,100,FIDO\\NET,M\n");
    StoredMessage received;
    received.from = "Carol";
    received.to = "Jane Doe";
    received.subject = "Netmail";
    received.origNet = 250;
    received.origNode = 10;
    received.destNet = 234;
    received.destNode = 5;
    received.body =
        "\x01INTL 1:234/5 2:250/10\r\x01"
        "FMPT 3\rHi\r" +
        std::string(1, '\0');
    const std::string copy = "\x01" + storedHeader(received) + "\xE3";
    const std::string kludges =
        "\x01\x01INTL 1:234/5 2:250/10\xE3\x01\r\xE3\x01\x01"
        "FMPT 3\xE3\x01\r\xE3";
    const std::string flags = "Message Flags ......... <None>\xE3\xE3";
    const RbbsMessage older = imported(1, copy +
                                              "Origin Address ........ 250/10\xE3"
                                              "Destination Address ... 234/5\xE3" +
                                              flags + kludges + "Hi\xE3\x01\r\n\xE3");
    const RbbsMessage newer =
        imported(2, copy +
                        "Origin Address ........ 2:250/10.3\xE3"
                        "Destination Address ... 1:234/5\xE3" +
                        flags + kludges + "Hi\xE3\x01\r" + std::string(1, '\0') + "\xE3");
    const std::string records = messageRecords(older) + messageRecords(newer);
    const int next = 2 + static_cast<int>(records.size() / 128);
    writeFile(board.at("BOARD/NETMSGS"), boardFile(checkpoint(2, next, next, 40), records));

    const ProgramRun result = board.exportRun({"/RESCAN"});
    EXPECT_EQ(result.exitCode, 2) << result.output;
    const std::string text =
        "\x01INTL 1:234/5 2:250/10\r\x01"
        "FMPT 3\r";
    EXPECT_EQ(filesOf(board.at("FIDO/NET")),
              (std::map<std::string, std::string>{
                  {createdName("1.MSG"),
                   storedHeader(received) + text + "Hi\r\n\r\n" + std::string(1, '\0')},
                  {createdName("2.MSG"), storedMessageImage(received)}}));
}

TEST(ExporterEndToEndTest, RescanPutsTheStartImportingRecordBehindTheMessagesKept) {
    Board board;
    board.configure("ECHO,BOARD\\MESSAGES,,100,FIDO\\ECHO,\n");
    // Imported texts as the importer keeps them: the header-copy line (a
    // header without bytes to escape), then the line-end groups.
    const std::string header(190, 'h');
    const RbbsMessage first = imported(1, "\x01" + header +
                                              "\xE3"
                                              "One\xE3\x01\r\n\xE3");
    RbbsMessage killed = native(2, "Gone\xE3");
    killed.activity = kKilledByte;
    const RbbsMessage third = imported(3, "\x01" + header +
                                              "\xE3"
                                              "Three\xE3\x01\r\n\xE3");
    // Records 2-4, 5-6 and 7-9.
    writeFile(board.at("BOARD/MESSAGES"),
              boardFile(checkpoint(3, 10, 10, 26),
                        messageRecords(first) + messageRecords(killed) + messageRecords(third)));

    const ProgramRun result = board.exportRun({"/RESCAN"});
    EXPECT_EQ(result.output, std::string(kBanner) + kRescanning +
                                 walkedArea("ECHO", "BOARD\\MESSAGES", "FIDO\\ECHO",
                                            "No Messages Found", "2 Messages") +
                                 "\n");
    EXPECT_EQ(result.exitCode, 2);
    const std::string nul(1, '\0');
    EXPECT_EQ(filesOf(board.at("FIDO/ECHO")),
              (std::map<std::string, std::string>{
                  {createdName("2.MSG"), header + "One\r\n\r\n" + nul},
                  {createdName("3.MSG"), header + "Three\r\n\r\n" + nul}}));
    // The killed message moves down to record 2; the start-importing record
    // names the first message taken out and stands at the next free record.
    EXPECT_EQ(readFile(board.at("BOARD/MESSAGES")),
              boardFile(checkpoint(2, 4, 10, 26),
                        messageRecords(killed) + startImportingRecord(1) + blanks(6)));
}

}  // namespace
}  // namespace tw::testing::exporter_runs
