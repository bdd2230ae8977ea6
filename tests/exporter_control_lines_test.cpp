// End-to-end runs of the real twexport on the control lines it opens a
// message with under option I: MSGID and its serials, TZUTC, REPLY.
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

TEST(ExporterEndToEndTest, OptionIOpensEveryMessageWithItsControlLines) {
    Board board;
    board.configure(
        "ECHO,BOARD\\MESSAGES,,100,FIDO\\ECHO,I\n"
        "NET,BOARD\\NETMSGS,,100,FIDO\\NET,MI\n"
        "PLAIN,BOARD\\PLAIN,,100,FIDO\\ECHO,\n");
    writeFile(board.at("twmsgid.dat"), kSerialsBefore);
    // 67 characters: with the address the origin line would be 88 long.
    const std::string origin =
        "The Tidewick Sample Board, Anytown, where the harbour meets the sea";
    writeFile(board.at("FIDO/ECHO/ORIGIN"), origin + "\n");
    writeFile(board.at("BOARD/MESSAGES"),
              boardFile(checkpoint(2, 4, 4, 22), messageRecords(native(2, "Hello\xE3"))));
    writeFile(board.at("BOARD/PLAIN"),
              boardFile(checkpoint(2, 4, 4, 22), messageRecords(native(2, "Plain\xE3"))));
    writeFile(
        board.at("BOARD/NETMSGS"),
        boardFile(checkpoint(5, 8, 8, 27), messageRecords(native(3, "250/10\xE3Hi\xE3")) +
                                               messageRecords(native(4, "2:250/10.3\xE3Hi\xE3")) +
                                               messageRecords(native(5, "Dear Bob\xE3"))));

    const ProgramRun result = board.exportRun({}, {{"TZ", "EST5"}});
    EXPECT_EQ(result.exitCode, 2) << result.output;

    const std::string tzChrs =
        "\x01TZUTC: -0500\r\n\x01"
        "CHRS: CP437 2\r\n";
    // The origin text is cut so that the whole origin line holds 79 characters.
    const std::string originLine = " * Origin: " + origin.substr(0, 58) + " (1:234/5)";
    ASSERT_EQ(originLine.size(), 79u);
    EXPECT_EQ(filesOf(board.at("FIDO/ECHO")),
              (std::map<std::string, std::string>{
                  {"ORIGIN", origin + "\n"},
                  {createdName("2.MSG"), storedHeader(ownHeader(kLocal)) +
                                             "\x01MSGID: 1:234/5 f0000000\r\n" + tzChrs +
                                             "Hello\r\n\r\n--- Tidewick v0.82b\r\n" + originLine +
                                             "\r\nSEEN-BY: 234/5\r\n\r\n" + std::string(1, '\0')},
                  // Without option I nothing changes, the origin line included.
                  {createdName("3.MSG"), storedHeader(ownHeader(kLocal)) +
                                             "Plain\r\n\r\n--- Tidewick v0.82b\r\n"
                                             " * Origin: " +
                                             origin + " (1:234/5)\r\nSEEN-BY: 234/5\r\n\r\n" +
                                             std::string(1, '\0')},
              }));

    StoredMessage sameZone = ownHeader(0);
    sameZone.destNet = 250;
    sameZone.destNode = 10;
    StoredMessage point = sameZone;
    point.destZone = 2;
    point.destPoint = 3;
    // The Via line at the end is a control line too.
    EXPECT_EQ(
        maskViaStamps(filesOf(board.at("FIDO/NET"))),
        (std::map<std::string, std::string>{
            // INTL in every netmail message of the area, within one zone too.
            {createdName("1.MSG"), netmailMessageI(sameZone,
                                                   "\x01INTL 1:250/10 1:234/5\r\n"
                                                   "\x01MSGID: 1:234/5 f0000001\r\n" +
                                                       tzChrs + "Hi\r\n")},
            {createdName("2.MSG"), netmailMessageI(point,
                                                   "\x01INTL 2:250/10 1:234/5\r\n\x01TOPT 3\r\n"
                                                   "\x01MSGID: 1:234/5 f0000002\r\n" +
                                                       tzChrs + "Hi\r\n")},
            {createdName("3.MSG"), netmailMessageI(ownHeader(0),
                                                   "\x01INTL 1:234/5 1:234/5\r\n"
                                                   "\x01MSGID: 1:234/5 f0000003\r\n" +
                                                       tzChrs + "Dear Bob\r\n")},
        }));
    // The block f0000000 to f00000ff is reserved in the other slot.
    EXPECT_EQ(readFile(board.at("twmsgid.dat")), kSerialsBefore + "f0000100 0ffffeff\n");
}

TEST(ExporterEndToEndTest, TzutcIsTheHostsOffsetAsTzGivesIt) {
    const struct {
        const char* tz;
        const char* offset;
    } cases[] = {
        {"UTC0", "0000"},     {"CET-1", "0100"}, {"IST-5:30", "0530"},
        {"NST3:30", "-0330"}, {"EST5", "-0500"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tz);
        Board board;
        board.configure("ECHO,BOARD\\MESSAGES,,100,FIDO\\ECHO,I\n");
        writeFile(board.at("twmsgid.dat"), kSerialsBefore);
        writeFile(board.at("BOARD/MESSAGES"),
                  boardFile(checkpoint(2, 4, 4, 22), messageRecords(native(2, "Hello\xE3"))));
        ASSERT_EQ(board.exportRun({}, {{"TZ", c.tz}}).exitCode, 2);
        EXPECT_EQ(filesOf(board.at("FIDO/ECHO")).at(createdName("2.MSG")),
                  echoMessage("\x01MSGID: 1:234/5 f0000000\r\n\x01TZUTC: " + std::string(c.offset) +
                              "\r\n\x01"
                              "CHRS: CP437 2\r\nHello\r\n"));
    }
}

// TZUTC is the offset in force at the post's own date and time: a post of
// July had summer time, whenever it is exported.
TEST(ExporterEndToEndTest, TzutcIsTheOffsetAtThePostsOwnDate) {
#ifdef _WIN32
    const char* newYork = "EST5EDT";  // the C runtime's own zone names, with US rules
#else
    const char* newYork = "America/New_York";
#endif
    Board board;
    board.configure("ECHO,BOARD\\MESSAGES,,100,FIDO\\ECHO,I\n");
    writeFile(board.at("twmsgid.dat"), kSerialsBefore);
    RbbsMessage july = native(2, "Hello\xE3");
    july.date = "07-15-26";
    RbbsMessage january = native(3, "Hello\xE3");
    january.date = "01-02-27";
    writeFile(board.at("BOARD/MESSAGES"),
              boardFile(checkpoint(3, 6, 6, 22), messageRecords(july) + messageRecords(january)));
    ASSERT_EQ(board.exportRun({}, {{"TZ", newYork}}).exitCode, 2);
    const std::map<std::string, std::string> files = filesOf(board.at("FIDO/ECHO"));
    for (const auto& [name, offset] : {std::pair{"2.MSG", "-0400"}, std::pair{"3.MSG", "-0500"}}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(files.count(createdName(name)), 1u);
        EXPECT_NE(files.at(createdName(name)).find("\x01TZUTC: " + std::string(offset) + "\r\n"),
                  std::string::npos);
    }
}

// Every MSGID serial found in the stored messages of a directory.
std::vector<std::string> msgidSerials(const std::string& hostDirectory) {
    std::vector<std::string> serials;
    for (const auto& [name, bytes] : filesOf(hostDirectory)) {
        const std::string key = "\x01MSGID: 1:234/5 ";
        const auto at = bytes.find(key);
        if (at != std::string::npos) serials.push_back(bytes.substr(at + key.size(), 8));
    }
    return serials;
}

bool allDistinct(std::vector<std::string> values) {
    std::sort(values.begin(), values.end());
    return std::adjacent_find(values.begin(), values.end()) == values.end();
}

TEST(ExporterEndToEndTest, MsgidSerialsNeverRepeatOverManyMessagesAndRuns) {
    Board board;
    board.configure("ECHO,BOARD\\MESSAGES,,400,FIDO\\ECHO,I\n");
    // More messages than one reserved block, then two runs in quick succession
    // (within one second on any ordinary machine).
    std::string chain;
    for (int n = 1; n <= 300; ++n) chain += messageRecords(native(n, "Hi\xE3"));
    writeFile(board.at("BOARD/MESSAGES"), boardFile(checkpoint(300, 602, 602, 620), chain));
    ASSERT_EQ(board.exportRun().exitCode, 2);
    for (int run = 0; run < 2; ++run) {
        RbbsMessage next = native(0, "Again\xE3");
        next.number = 0;
        enterNativeMessage(board.at("BOARD/MESSAGES"), next);
        ASSERT_EQ(board.exportRun().exitCode, 2);
    }
    const std::vector<std::string> serials = msgidSerials(board.at("FIDO/ECHO"));
    EXPECT_EQ(serials.size(), 302u);
    EXPECT_TRUE(allDistinct(serials));
}

TEST(ExporterEndToEndTest, MsgidSerialsNeverRepeatAfterARunDiesAnywhere) {
    // A run killed at its k-th file operation, then a run that finishes:
    // the messages the first one wrote stay in the directory and are sent
    // again by the second, each time under a serial of its own.
    for (int k = 1;; ++k) {
        SCOPED_TRACE("killed at operation " + std::to_string(k));
        Board board;
        board.configure("ECHO,BOARD\\MESSAGES,,100,FIDO\\ECHO,I\n");
        writeFile(board.at("BOARD/MESSAGES"),
                  boardFile(checkpoint(3, 8, 8, 22), messageRecords(native(1, "One\xE3")) +
                                                         messageRecords(native(2, "Two\xE3")) +
                                                         messageRecords(native(3, "Three\xE3"))));
        const ProgramRun killed = board.exportRun(
            {}, {{"TIDEWICK_FAULT", "any:" + std::to_string(k) + ":kill"}}, TWEXPORT_FAULTS_PATH);
        if (killed.errors.find("fault injected") == std::string::npos) {
            EXPECT_GT(k, 8) << "the sweep reached the serial file";
            break;
        }
        ASSERT_EQ(killed.exitCode, kKilledExitCode);
        const ProgramRun after = board.exportRun();
        ASSERT_NE(after.exitCode, 1) << after.output;
        const std::vector<std::string> serials = msgidSerials(board.at("FIDO/ECHO"));
        EXPECT_GE(serials.size(), 3u);
        EXPECT_TRUE(allDistinct(serials));
    }
}

// Under option I a caller's reply names the MSGID of the message it answers,
// as the board kept it from the import; in an area with option U the board
// keeps none, and the reply goes out without REPLY. A post to the same
// author under another subject answers nothing.
TEST(ExporterEndToEndTest, AReplyUnderOptionINamesTheMsgidItsOriginalKept) {
    Board board;
    makeDirectory(board.at("FIDO/PLAIN"));
    board.configure(
        "ECHO,BOARD\\MESSAGES,,100,FIDO\\ECHO,I\n"
        "PLAIN,BOARD\\PLAIN,,100,FIDO\\PLAIN,IU\n");
    writeFile(board.at("twmsgid.dat"), kSerialsBefore);
    StoredMessage original;
    original.from = "Bob Smith";
    original.to = "All";
    original.subject = "Price list";
    original.body = "\x01MSGID: 227:257/1 1234abcd\rHello\r" + std::string(1, '\0');
    for (const char* area : {"BOARD/MESSAGES", "BOARD/PLAIN"}) {
        writeFile(board.at(area), boardFile(checkpoint(0, 2, 2, 20), blanks(19)));
    }
    writeFile(board.at("FIDO/ECHO/2.MSG"), storedMessageImage(original));
    writeFile(board.at("FIDO/PLAIN/2.MSG"), storedMessageImage(original));
    const ProgramRun imported = runProgram(board.scratch.path, TWIMPORT_PATH, {"TIDEWICK.CFG"});
    ASSERT_EQ(imported.exitCode, 0) << imported.output;

    for (const char* area : {"BOARD/MESSAGES", "BOARD/PLAIN"}) {
        RbbsMessage reply = native(0, "Thanks\xE3");
        reply.to = "BOB SMITH";
        reply.subject = "(R)PRICE LIST";
        enterNativeMessage(board.at(area), reply);
        RbbsMessage other = native(0, "Other\xE3");
        other.to = "BOB SMITH";
        other.subject = "ANOTHER THING";
        enterNativeMessage(board.at(area), other);
    }
    const ProgramRun result = board.exportRun({}, {{"TZ", "UTC0"}});
    EXPECT_EQ(result.exitCode, 2) << result.output;

    StoredMessage replyHeader = ownHeader(kLocal);
    replyHeader.to = "Bob Smith";
    replyHeader.subject = "Re: Price list";
    StoredMessage otherHeader = replyHeader;
    otherHeader.subject = "Another thing";
    const std::string tzChrs =
        "\x01TZUTC: 0000\r\n\x01"
        "CHRS: CP437 2\r\n";
    const auto message = [](const StoredMessage& header, const std::string& body) {
        return storedHeader(header) + body + kEchoTrailer + std::string(1, '\0');
    };
    EXPECT_EQ(filesOf(board.at("FIDO/ECHO")),
              (std::map<std::string, std::string>{
                  {createdName("2.MSG"), message(replyHeader,
                                                 "\x01MSGID: 1:234/5 f0000000\r\n"
                                                 "\x01REPLY: 227:257/1 1234abcd\r\n" +
                                                     tzChrs + "Thanks\r\n")},
                  {createdName("3.MSG"),
                   message(otherHeader, "\x01MSGID: 1:234/5 f0000001\r\n" + tzChrs + "Other\r\n")},
              }));
    EXPECT_EQ(filesOf(board.at("FIDO/PLAIN")),
              (std::map<std::string, std::string>{
                  {createdName("2.MSG"),
                   message(replyHeader, "\x01MSGID: 1:234/5 f0000002\r\n" + tzChrs + "Thanks\r\n")},
                  {createdName("3.MSG"),
                   message(otherHeader, "\x01MSGID: 1:234/5 f0000003\r\n" + tzChrs + "Other\r\n")},
              }));
}

}  // namespace
}  // namespace tw::testing::exporter_runs
