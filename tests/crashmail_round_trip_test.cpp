// The board and a real FidoNet tosser on one node: what the tosser writes
// into the *.MSG directories and what it sends from them, the whole road of a
// message from a linked node into the board and of a board reply back out,
// and what a rescan, option I's Via line and UTF-8 mail make of that road.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/board_builder.h"
#include "tests/support/crashmail_board.h"
#include "tests/support/crashmail_node.h"
#include "tests/support/fido_packet.h"
#include "tests/support/scratch_dir.h"

namespace tw::testing::crashmail_runs {
namespace {

// ---------------------------------------------------------------------------
// What the tosser writes and what it sends.

TEST_F(CrashmailNodeTest, TossWritesLowerCaseFilesFromTwoWithCrLineEndsAndSentBit) {
    startNode();
    toss(linkMail());

    ASSERT_EQ(msgFiles(node.echoArea), (std::vector<std::string>{"2.msg", "3.msg"}));
    ASSERT_EQ(msgFiles(node.netmailArea), (std::vector<std::string>{"2.msg"}));

    const StoredFile first = readStored(node.echoArea + "/2.msg");
    EXPECT_EQ(first.from(), "Remote Sender");
    EXPECT_EQ(first.to(), "All");
    EXPECT_EQ(first.subject(), "First echo");
    EXPECT_EQ(first.date(), "05 Mar 91  14:22:07");
    // Echomail keeps no address in the header: every word is zero but the
    // attribute word, which holds the Sent bit alone.
    for (std::size_t offset = 164; offset < 186; offset += 2)
        EXPECT_EQ(first.word(offset), 0) << "header word at " << offset;
    EXPECT_EQ(first.attribute(), kSentBit);
    EXPECT_EQ(first.word(188), 0);
    // CR-only lines; the AREA and SEEN-BY lines are gone, our node is on the
    // PATH line; the file ends with the text's NUL.
    EXPECT_EQ(first.text,
              "\x01MSGID: 2:250/20 12345679\rHello there\rSecond line\r--- LinkMail\r"
              " * Origin: The Link (2:250/20)\r\x01PATH: 250/20 10\r");
    EXPECT_EQ(first.tail, std::string(1, '\0'));
    EXPECT_EQ(readStored(node.echoArea + "/3.msg").subject(), "Second echo");

    const StoredFile netmail = readStored(node.netmailArea + "/2.msg");
    EXPECT_EQ(netmail.from(), "Remote Sender");
    EXPECT_EQ(netmail.to(), "John Doe");
    EXPECT_EQ(netmail.word(166), 10);   // destination node
    EXPECT_EQ(netmail.word(168), 20);   // origin node
    EXPECT_EQ(netmail.word(172), 250);  // origin net
    EXPECT_EQ(netmail.word(174), 250);  // destination net
    EXPECT_EQ(netmail.word(176), 2);    // destination zone
    EXPECT_EQ(netmail.word(178), 2);    // origin zone
    EXPECT_EQ(netmail.attribute(), kPrivateBit | kSentBit);
    EXPECT_EQ(netmail.text, "\x01INTL 2:250/10 2:250/20\rJust between us.\r");

    // The next number is the highest present plus one, found case-blind.
    writeFile(node.echoArea + "/9.MSG", storedFile(kSentBit, "Old one"));
    toss(packetFromLink({echoFromLink("Remote Sender", "All", "Third echo", "1234567b", "C\r")}));
    EXPECT_EQ(msgFiles(node.echoArea),
              (std::vector<std::string>{"10.msg", "2.msg", "3.msg", "9.MSG"}));
    EXPECT_EQ(readStored(node.echoArea + "/10.msg").subject(), "Third echo");
}

TEST_F(CrashmailNodeTest, ScanSendsOnlyLowerCaseLocalUnsentFilesFromTwoAndKeepsThem) {
    startNode();
    struct Case {
        const char* name;
        std::uint16_t attribute;
        bool sent;
    };
    const Case cases[] = {
        {"1.msg", kLocalBit, false},  // never a message to the tosser
        {"2.msg", kLocalBit, true},
        {"3.MSG", kLocalBit, false},  // listed, but opened as 3.msg
        {"4.msg", 0, false},          // not Local
        {"5.msg", kLocalBit | kSentBit, false},
        {"6.msg", kLocalBit | kPrivateBit, true},
    };
    for (const Case& c : cases)
        writeFile(node.echoArea + "/" + c.name, storedFile(c.attribute, c.name));

    const std::vector<PackedMessage> sent = allMessages(scan());
    std::vector<std::string> subjects;
    for (const PackedMessage& m : sent) subjects.push_back(m.subject);
    EXPECT_EQ(subjects, (std::vector<std::string>{"2.msg", "6.msg"})) << lastScanOutput;
    for (const Case& c : cases) {
        const std::string path = node.echoArea + "/" + c.name;
        ASSERT_TRUE(exists(path)) << c.name << " kept";
        EXPECT_EQ(readStored(path).attribute(), c.attribute | (c.sent ? kSentBit : 0)) << c.name;
    }
    EXPECT_TRUE(allMessages(scan()).empty()) << "a second scan sends nothing";
}

// With MSG_HIGHWATER the tosser keeps the number of the highest message it
// sent in the reply-to word of 1.msg and never looks at lower numbers again,
// in the netmail directory too. A directory emptied by the importer and
// refilled from 2 on is therefore not sent: the node must run without it
// (or keep its messages with option F, so that numbers keep rising).
TEST_F(CrashmailNodeTest, HighWaterMarkInFirstFileHidesLowerNumbers) {
    CrashmailSettings settings;
    settings.highWater = true;
    startNode(settings);
    writeFile(node.netmailArea + "/3.msg", storedFile(kLocalBit, "Above the mark", 20));
    ASSERT_EQ(allMessages(scan()).size(), 1u);
    ASSERT_TRUE(exists(node.netmailArea + "/1.msg"));
    const StoredFile mark = readStored(node.netmailArea + "/1.msg");
    EXPECT_EQ(mark.word(184), 3);
    EXPECT_EQ(mark.attribute() & kLocalBit, 0);

    std::remove((node.netmailArea + "/3.msg").c_str());
    writeFile(node.netmailArea + "/2.msg", storedFile(kLocalBit, "Below the mark", 20));
    EXPECT_TRUE(allMessages(scan()).empty()) << lastScanOutput;
    EXPECT_EQ(readStored(node.netmailArea + "/2.msg").attribute(), kLocalBit) << "never sent";
}

struct RoundTripCase {
    const char* name;
    bool keepMessages;  // option F in both areas
    bool highWater;     // the tosser keeps its mark in 1.msg
};

void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

class CrashmailRoundTrip : public BoardOnCrashmailNode,
                           public ::testing::WithParamInterface<RoundTripCase> {};

// Link -> tosser -> twimport -> board reply -> twexport -> tosser -> link,
// then the sent file comes back into the board. At the end every message is
// on the board exactly once: the two echo messages and the netmail as
// imported, and each reply once, as the imported copy of what went out (its
// native original was killed and cut off the chain by the export). The link
// receives each reply exactly once.
TEST_P(CrashmailRoundTrip, ReplyReachesTheLinkOnceAndReturnsOnce) {
    const bool keep = GetParam().keepMessages;
    CrashmailSettings settings;
    settings.highWater = GetParam().highWater;
    startBoard(keep ? "F" : "", keep ? "MLF" : "ML", settings);
    toss(linkMail());

    ProgramRun run = twimport();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::vector<std::string> keptEcho =
        keep ? std::vector<std::string>{"2.msg", "3.msg"} : std::vector<std::string>{};
    const std::vector<std::string> keptNetmail =
        keep ? std::vector<std::string>{"2.msg"} : std::vector<std::string>{};
    EXPECT_EQ(msgFiles(node.echoArea), keptEcho);
    EXPECT_EQ(msgFiles(node.netmailArea), keptNetmail);
    EXPECT_EQ(subjectsOf(echoBoard()), (std::vector<std::string>{"FIRST ECHO", "SECOND ECHO"}));
    EXPECT_EQ(subjectsOf(netmailBoard()), (std::vector<std::string>{"PRIVATE NOTE"}));

    RbbsMessage echoReply;
    echoReply.from = "JOHN DOE";
    echoReply.to = "REMOTE SENDER";
    echoReply.subject = "(R)FIRST ECHO";
    echoReply.date = "03-06-91";
    echoReply.time = "10:15";
    echoReply.text = "Hello back\xE3Second reply line\xE3";
    enterNativeMessage(scratch.at("MESSAGES"), echoReply);
    RbbsMessage netReply = echoReply;
    netReply.from = "JOHN SYSOP";  // crash is the sysop's
    netReply.subject = "(R)PRIVATE NOTE";
    netReply.text = "250/20 crash pvt\xE3Thanks for the note\xE3See you\xE3";
    enterNativeMessage(scratch.at("NETMSGS"), netReply);

    run = twexport();
    ASSERT_EQ(run.exitCode, kExportedExitCode) << run.output;
    // The new files are lower case, numbered above what is there, never 1.
    const std::string echoFile = keep ? "4.msg" : "2.msg";
    const std::string netFile = keep ? "3.msg" : "2.msg";
    using Names = std::vector<std::string>;
    ASSERT_EQ(msgFiles(node.echoArea), (keep ? Names{"2.msg", "3.msg", "4.msg"} : Names{"2.msg"}))
        << run.output;
    ASSERT_EQ(msgFiles(node.netmailArea), (keep ? Names{"2.msg", "3.msg"} : Names{"2.msg"}))
        << run.output;
    EXPECT_EQ(readStored(node.echoArea + "/" + echoFile).attribute(), kLocalBit);
    EXPECT_EQ(readStored(node.netmailArea + "/" + netFile).attribute(),
              kLocalBit | kPrivateBit | kCrashBit);
    EXPECT_TRUE(echoBoard().size() == 2 && netmailBoard().size() == 1)
        << "the native replies left the chain";

    const std::vector<Packet> packets = scan();
    const std::vector<PackedMessage> sent = allMessages(packets);
    ASSERT_EQ(sent.size(), 2u) << lastScanOutput;
    for (const Packet& p : packets) {
        EXPECT_EQ(p.header.origin.net, 250);
        EXPECT_EQ(p.header.origin.node, 10);
        EXPECT_EQ(p.header.destination.node, 20);
        EXPECT_EQ(p.header.origin.zone, 2);
    }
    const auto echoIt = std::find_if(sent.begin(), sent.end(),
                                     [](const PackedMessage& m) { return !m.area.empty(); });
    const auto netIt = std::find_if(sent.begin(), sent.end(),
                                    [](const PackedMessage& m) { return m.area.empty(); });
    ASSERT_TRUE(echoIt != sent.end() && netIt != sent.end());

    const PackedMessage& echo = *echoIt;
    EXPECT_EQ(echo.area, "TIDE.TEST");
    EXPECT_EQ(echo.from, "John Doe");
    EXPECT_EQ(echo.to, "Remote Sender");
    EXPECT_EQ(echo.subject, "Re: First echo");
    EXPECT_EQ(echo.date, "06 Mar 91  10:15:00");  // no seconds on the board: "00"
    EXPECT_EQ(echo.origNode, 10);
    EXPECT_EQ(echo.destNode, 20);
    EXPECT_EQ(echo.attribute, 0);
    // The tosser keeps the LF of every CR LF and replaces the SEEN-BY line
    // with its own at the end, so the empty line behind it now stands
    // between the origin line and SEEN-BY.
    EXPECT_EQ(
        textLines(echo.text),
        (std::vector<std::string>{"Hello back", "Second reply line", "", "--- Tidewick v0.82b",
                                  " * Origin: Tidewick Test Board (2:250/10)", "",
                                  "SEEN-BY: 250/10 20", "\x01PATH: 250/10"}));

    const PackedMessage& net = *netIt;
    EXPECT_EQ(net.from, "John Sysop");
    EXPECT_EQ(net.to, "Remote Sender");
    EXPECT_EQ(net.subject, "Re: Private note");
    EXPECT_EQ(net.destNet, 250);
    EXPECT_EQ(net.destNode, 20);
    EXPECT_EQ(net.origNode, 10);
    EXPECT_EQ(net.attribute, kPrivateBit | kCrashBit);
    std::vector<std::string> netLines = textLines(net.text);
    ASSERT_FALSE(netLines.empty());
    EXPECT_TRUE(netLines.back().starts_with("\x01Via 2:250/10 @")) << netLines.back();
    netLines.pop_back();
    EXPECT_EQ(netLines, (std::vector<std::string>{"Thanks for the note", "See you", "", "---",
                                                  " * Via Tidewick v0.82b", ""}));
    // Crash netmail goes out in a packet of its own, of crash flavour.
    EXPECT_TRUE(std::any_of(lastScanPackets.begin(), lastScanPackets.end(),
                            [](const std::string& name) { return name == "00fa0014.cut"; }))
        << lastScanOutput;

    // The tosser kept both files, now with the Sent bit.
    EXPECT_EQ(readStored(node.echoArea + "/" + echoFile).attribute(), kLocalBit | kSentBit);
    EXPECT_EQ(readStored(node.netmailArea + "/" + netFile).attribute(),
              kLocalBit | kPrivateBit | kCrashBit | kSentBit);

    // The sent files come back into the board as imported messages.
    run = twimport();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::vector<BoardEntry> echoChain = echoBoard();
    const std::vector<BoardEntry> netChain = netmailBoard();
    EXPECT_EQ(subjectsOf(echoChain),
              (std::vector<std::string>{"FIRST ECHO", "SECOND ECHO", "(R)FIRST ECHO"}));
    EXPECT_EQ(subjectsOf(netChain), (std::vector<std::string>{"PRIVATE NOTE", "(R)PRIVATE NOTE"}));
    for (const auto* chain : {&echoChain, &netChain}) {
        std::vector<int> numbers;
        for (const BoardEntry& e : *chain) {
            EXPECT_TRUE(e.imported && e.active) << e.subject;
            numbers.push_back(e.number);
        }
        EXPECT_TRUE(std::adjacent_find(numbers.begin(), numbers.end(), std::greater_equal<>()) ==
                    numbers.end())
            << "numbers rise";
    }
    EXPECT_EQ(echoChain.back().from, "JOHN DOE");
    EXPECT_EQ(netChain.back().to, "REMOTE SENDER");
    if (GetParam().highWater) {
        // The tosser's mark: gone from the echo area (both programs delete
        // 1.msg there), left alone in the netmail area (option L).
        EXPECT_FALSE(exists(node.echoArea + "/1.msg"));
        ASSERT_TRUE(exists(node.netmailArea + "/1.msg"));
        EXPECT_EQ(readStored(node.netmailArea + "/1.msg").word(184), keep ? 3 : 2);
    }

    // Nothing leaves twice: twexport finds nothing new, the tosser sends nothing.
    run = twexport();
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(allMessages(scan()).empty()) << lastScanOutput;
    EXPECT_EQ(echoBoard().size(), 3u);
    EXPECT_EQ(netmailBoard().size(), 2u);

    if (GetParam().highWater) {
        // A second round: the directory holds only the tosser's 1.msg, whose
        // mark says 2 was sent. The next reply must be numbered above the
        // mark, or the tosser would never send it.
        RbbsMessage second = netReply;
        second.subject = "(R)SECOND ROUND";
        second.text = "250/20\xE3One more\xE3";
        enterNativeMessage(scratch.at("NETMSGS"), second);
        run = twexport();
        ASSERT_EQ(run.exitCode, kExportedExitCode) << run.output;
        EXPECT_EQ(msgFiles(node.netmailArea), (Names{"1.msg", "3.msg"}));
        const std::vector<PackedMessage> again = allMessages(scan());
        ASSERT_EQ(again.size(), 1u) << lastScanOutput;
        EXPECT_EQ(again[0].subject, "Re: Second round");
    }
}

INSTANTIATE_TEST_SUITE_P(Areas, CrashmailRoundTrip,
                         ::testing::Values(RoundTripCase{"MessagesDeleted", false, false},
                                           RoundTripCase{"MessagesKeptOptionF", true, false},
                                           RoundTripCase{"MessagesDeletedHighWater", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A rescan rebuilds the stored messages the tosser wrote: the 190 header
// bytes exactly (what stands behind the NULs of the texts included) and the
// text up to and including the NUL that ends it, its last line end as the
// tosser wrote it.
TEST_F(BoardOnCrashmailNode, RescanRebuildsWhatTheTosserWrote) {
    startBoard("", "ML");
    toss(linkMail());
    const std::string echoFirst = readFile(node.echoArea + "/2.msg");
    const std::string echoSecond = readFile(node.echoArea + "/3.msg");
    const std::string netmail = readFile(node.netmailArea + "/2.msg");

    ProgramRun run = twimport();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ASSERT_TRUE(msgFiles(node.echoArea).empty());
    run = twexport({"/RESCAN"});
    ASSERT_EQ(run.exitCode, kExportedExitCode) << run.output;
    ASSERT_EQ(msgFiles(node.echoArea), (std::vector<std::string>{"2.msg", "3.msg"}));
    ASSERT_EQ(msgFiles(node.netmailArea), (std::vector<std::string>{"2.msg"}));

    const auto expectRebuilt = [](const std::string& original, const std::string& rebuilt) {
        ASSERT_GE(rebuilt.size(), kStoredHeaderSize);
        EXPECT_EQ(rebuilt.substr(0, kStoredHeaderSize), original.substr(0, kStoredHeaderSize));
        const std::size_t nul = original.find('\0', kStoredHeaderSize);
        ASSERT_NE(nul, std::string::npos);
        EXPECT_EQ(rebuilt.substr(kStoredHeaderSize),
                  original.substr(kStoredHeaderSize, nul + 1 - kStoredHeaderSize));
    };
    expectRebuilt(echoFirst, readFile(node.echoArea + "/2.msg"));
    expectRebuilt(echoSecond, readFile(node.echoArea + "/3.msg"));
    expectRebuilt(netmail, readFile(node.netmailArea + "/2.msg"));

    // They keep the Sent bit they were tossed with, so the tosser does not
    // send them out again.
    EXPECT_TRUE(allMessages(scan()).empty()) << lastScanOutput;
}

// Under option I the board's Via line is a control line. When the sent
// file comes back, the importer keeps it as it keeps the tosser's own Via
// line, and a rescan gives it back where it stood.
TEST_F(BoardOnCrashmailNode, TheViaControlLineComesBackAsAControlLine) {
    startBoard("", "MLI");
    RbbsMessage post;
    post.to = "REMOTE SENDER";
    post.subject = "HELLO";
    post.text = "250/20\xE3Hi\xE3";
    enterNativeMessage(scratch.at("NETMSGS"), post);
    ProgramRun run = twexport();
    ASSERT_EQ(run.exitCode, kExportedExitCode) << run.output;
    ASSERT_EQ(allMessages(scan()).size(), 1u) << lastScanOutput;

    const std::string sent = readFile(node.netmailArea + "/2.msg");
    const std::size_t via = sent.find("\r\n---\r\n\x01Via 2:250/10 @");
    ASSERT_NE(via, std::string::npos);
    const std::string viaLine = sent.substr(via + 7, sent.find("\r\n", via + 7) + 2 - via - 7);
    EXPECT_TRUE(viaLine.ends_with(".UTC Tidewick 0.82b\r\n")) << viaLine;
    EXPECT_EQ(sent.find(" * Via Tidewick"), std::string::npos);

    run = twimport();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const Chain chain = readChain(readFile(scratch.at("NETMSGS")));
    ASSERT_EQ(chain.messages.size(), 1u);
    const std::string& onBoard = chain.messages[0].bytes;
    EXPECT_TRUE(chain.messages[0].imported());
    // A control line of the received text, its 0x01 escaped as every other.
    EXPECT_NE(onBoard.find("\xE3\x01\x01Via 2:250/10 @"), std::string::npos);

    run = twexport({"/RESCAN"});
    ASSERT_EQ(run.exitCode, kExportedExitCode) << run.output;
    ASSERT_EQ(msgFiles(node.netmailArea), (std::vector<std::string>{"2.msg"}));
    const std::string rebuilt = readFile(node.netmailArea + "/2.msg");
    EXPECT_EQ(rebuilt.substr(0, via + 7 + viaLine.size()),
              sent.substr(0, via + 7 + viaLine.size()));
}

// A UTF-8 echo message from the link, through the tosser, onto a board
// whose area has options C and U: names, subject and text stand there in
// code page 437, transliterated where code page 437 lacks a character.
TEST_F(BoardOnCrashmailNode, Utf8MailIsReadableOnTheBoard) {
    startBoard("CU", "ML");
    PackedMessage utf8 =
        echoFromLink("Jos\xC3\xA9 M\xC3\xBCller", "All", "Caf\xC3\xA9 au lait", "1234567c",
                     "don\xE2\x80\x99t \xE2\x80\x9Cna\xC3\xAFve\xE2\x80\x9D "
                     "caf\xC3\xA9 \xE2\x80\xA6\r");
    utf8.text =
        "\x01"
        "CHRS: UTF-8 4\r" +
        utf8.text;
    toss(packetFromLink({utf8}));
    ASSERT_EQ(msgFiles(node.echoArea), (std::vector<std::string>{"2.msg"}));
    ASSERT_NE(readStored(node.echoArea + "/2.msg")
                  .text.find("\x01"
                             "CHRS: UTF-8 4\r"),
              std::string::npos)
        << "the tosser keeps the CHRS line";

    const ProgramRun run = twimport();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("Warning"), std::string::npos) << run.output;
    const Chain chain = readChain(readFile(scratch.at("MESSAGES")));
    ASSERT_EQ(chain.messages.size(), 1u);
    const std::string& bytes = chain.messages[0].bytes;
    EXPECT_EQ(bytes.substr(5, 31), "JOS\x82 M\x81LLER" + std::string(20, ' '));
    EXPECT_EQ(bytes.substr(75, 25), "CAF\x82 AU LAIT" + std::string(13, ' '));
    const std::string text =
        "don't \"na\x8Bve\" caf\x82 ...\xE3"
        "--- LinkMail\xE3"
        " * Origin: The Link (2:250/20)\xE3";
    EXPECT_EQ(bytes.substr(kBoardRecordSize),
              text + std::string(kBoardRecordSize - text.size(), ' '));

    const ProgramRun rescan = twexport({"/RESCAN"});
    EXPECT_NE(rescan.output.find("Scanning Area TIDE.TEST [ MESSAGES ]: Can't Rescan\n"),
              std::string::npos)
        << rescan.output;
}

}  // namespace
}  // namespace tw::testing::crashmail_runs
