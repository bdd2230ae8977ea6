// The board and a real FidoNet tosser on one node: where the mail the board
// sends goes, netmail to other zones and their bosses, an area under its own
// address, transit netmail, the sysop's attaches and requests, and echo
// mail's control lines.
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

// A file attach makes the tosser send a file of this host. A caller's
// attach line goes out as plain netmail: nothing of the named file reaches
// the outbound. The sysop's attach is queued as before.
TEST_F(BoardOnCrashmailNode, OnlyTheSysopsAttachQueuesAFile) {
    startBoard("", "ML");
    writeFile(scratch.at("secret.txt"), "the users file's passwords\n");
    writeFile(scratch.at("newsletter.txt"), "the sysop's newsletter\n");

    RbbsMessage caller;
    caller.from = "JOHN DOE";
    caller.to = "REMOTE SENDER";
    caller.subject = "HELLO";
    caller.text = "250/20 attach: secret.txt\xE3Here it is\xE3";
    enterNativeMessage(scratch.at("NETMSGS"), caller);
    ProgramRun run = twexport();
    ASSERT_EQ(run.exitCode, kExportedExitCode) << run.output;
    EXPECT_NE(run.output.find("Warning: RBBS Message 1 File Attach Not Allowed... Sent as Netmail"),
              std::string::npos)
        << run.output;

    std::vector<PackedMessage> sent = allMessages(scan());
    ASSERT_EQ(sent.size(), 1u) << lastScanOutput;
    EXPECT_EQ(sent[0].subject, "Hello");
    EXPECT_EQ(sent[0].attribute & kFileAttachedBit, 0);
    // Beside the packets (taken away by scan) the outbound holds nothing.
    EXPECT_TRUE(directoryNames(node.outbound).empty()) << lastScanOutput;
    EXPECT_TRUE(exists(scratch.at("secret.txt")));

    RbbsMessage sysop = caller;
    sysop.from = "JOHN SYSOP";
    sysop.text = "250/20 attach: newsletter.txt\xE3Here it is\xE3";
    enterNativeMessage(scratch.at("NETMSGS"), sysop);
    run = twexport();
    ASSERT_EQ(run.exitCode, kExportedExitCode) << run.output;
    EXPECT_EQ(run.output.find("Not Allowed"), std::string::npos) << run.output;
    sent = allMessages(scan());
    ASSERT_EQ(sent.size(), 1u) << lastScanOutput;
    EXPECT_EQ(sent[0].subject, "newsletter.txt");
    EXPECT_NE(sent[0].attribute & kFileAttachedBit, 0);
    // A copy of the file and a flow file that names it.
    EXPECT_EQ(directoryNames(node.outbound),
              (std::vector<std::string>{"00fa0014.dlo", "newsletter.txt"}));
    EXPECT_EQ(readFile(node.outbound + "/newsletter.txt"), "the sysop's newsletter\n");
    EXPECT_EQ(readFile(node.outbound + "/00fa0014.dlo"), "^" + node.outbound + "/newsletter.txt\n");
}

// The sysop names the file as DOS names are named, in any case: the tosser
// gets the name of the file that exists, and queues it. The netmail goes to
// the other node's sysop under the name given, not to this board's sysop.
TEST_F(BoardOnCrashmailNode, TheSysopsAttachOfAnUpperCaseFileQueuesThatFile) {
    startBoard("", "ML");
    makeDirectory(scratch.at("Files"));
    writeFile(scratch.at("Files/README.TXT"), "read me\n");

    RbbsMessage sysop;
    sysop.from = "JOHN SYSOP";
    sysop.to = "SYSOP";
    sysop.subject = "HELLO";
    sysop.text = "250/20 attach: files/readme.txt\xE3Here it is\xE3";
    enterNativeMessage(scratch.at("NETMSGS"), sysop);
    const ProgramRun run = twexport();
    ASSERT_EQ(run.exitCode, kExportedExitCode) << run.output;
    EXPECT_EQ(run.output.find("Warning"), std::string::npos) << run.output;

    const std::vector<PackedMessage> sent = allMessages(scan());
    ASSERT_EQ(sent.size(), 1u) << lastScanOutput;
    EXPECT_EQ(sent[0].to, "Sysop");
    // The stored message names the file found; the packet names it without
    // its directory.
    EXPECT_EQ(readStored(node.netmailArea + "/2.msg").subject(), "Files/README.TXT");
    EXPECT_EQ(sent[0].subject, "README.TXT");
    EXPECT_NE(sent[0].attribute & kFileAttachedBit, 0);
    EXPECT_EQ(directoryNames(node.outbound),
              (std::vector<std::string>{"00fa0014.dlo", "README.TXT"}));
    EXPECT_EQ(readFile(node.outbound + "/README.TXT"), "read me\n");
    EXPECT_EQ(readFile(node.outbound + "/00fa0014.dlo"), "^" + node.outbound + "/README.TXT\n");
}

// The board's request: sets the FileRequest bit, and the tosser drops it
// when it packs: the link gets plain netmail that asks for nothing, and no
// request file is left for the mailer. Requests go through the mailer.
TEST_F(BoardOnCrashmailNode, ARequestReachesTheLinkWithoutItsFileRequestBit) {
    constexpr std::uint16_t kFileRequestBit = 0x0800;
    startBoard("", "ML");
    RbbsMessage post;
    post.to = "SYSOP";
    post.subject = "HELLO";
    post.text = "250/20 request: NODELIST\xE3Please\xE3";
    enterNativeMessage(scratch.at("NETMSGS"), post);
    const ProgramRun run = twexport();
    ASSERT_EQ(run.exitCode, kExportedExitCode) << run.output;
    EXPECT_NE(readStored(node.netmailArea + "/2.msg").attribute() & kFileRequestBit, 0);

    const std::vector<PackedMessage> sent = allMessages(scan());
    ASSERT_EQ(sent.size(), 1u) << lastScanOutput;
    EXPECT_EQ(sent[0].subject, "nodelist");
    EXPECT_EQ(sent[0].attribute & kFileRequestBit, 0);
    EXPECT_TRUE(directoryNames(node.outbound).empty()) << lastScanOutput;
}

// ---------------------------------------------------------------------------
// Today's FidoNet: two zones, points, and the control lines in the packets.

// A node in zone 2 with links in two zones: 2:250/20 (everything by
// default), 2:250/30 (the boss of the point 2:250/30.7) and 1:234/1 (zone 1).
CrashmailSettings twoZoneSettings() {
    CrashmailSettings settings;
    settings.moreLinks = {"1:234/1", "2:250/30"};
    settings.routes = {{"1:*/*.*", "1:234/1", "2:250/10"},
                       {"2:250/30.*", "2:250/30.0", "2:250/10"}};
    return settings;
}

struct TwoZoneCase {
    const char* name;
    const char* netmailOptions;
    std::vector<std::string> zoneOneLines;  // the text before the trailer
    std::vector<std::string> pointLines;
    std::string viaLine;  // the board's Via line, its time stamp as <stamp>
};

void PrintTo(const TwoZoneCase& c, std::ostream* os) { *os << c.name; }

class TwoZoneNetmail : public BoardOnCrashmailNode,
                       public ::testing::WithParamInterface<TwoZoneCase> {};

TEST_P(TwoZoneNetmail, GoesToTheZoneAndTheBossItsControlLinesName) {
    const TwoZoneCase& c = GetParam();
    startBoard("", c.netmailOptions, twoZoneSettings());
    RbbsMessage post;
    post.to = "SOMEONE ELSE";
    post.subject = "HELLO";
    post.text = "1:234/6\xE3To zone one\xE3";
    enterNativeMessage(scratch.at("NETMSGS"), post);
    post.text = "250/30.7\xE3To a point\xE3";
    enterNativeMessage(scratch.at("NETMSGS"), post);
    const ProgramRun run = twexport({}, {{"TZ", "CET-1"}});
    ASSERT_EQ(run.exitCode, kExportedExitCode) << run.output;

    const ProgramRun scanned = runCrashmail(crashmail, node, "SCAN");
    ASSERT_EQ(scanned.exitCode, 0) << scanned.output;
    const std::map<std::string, Packet> packets = takeAllPackets(node);
    std::vector<std::string> paths;
    for (const auto& [path, packet] : packets) paths.push_back(path);
    // Zone 1's mail in zone 1's outbound for the zone 1 link, routed by its
    // INTL line (by the header zone alone it would go to 2:250/20); the
    // point's mail for its boss.
    ASSERT_EQ(paths,
              (std::vector<std::string>{"outbound.001/00ea0001.out", "outbound/00fa001e.out"}))
        << scanned.output;
    const Packet& zoneOne = packets.at("outbound.001/00ea0001.out");
    EXPECT_EQ(zoneOne.header.destination.zone, 1);
    EXPECT_EQ(zoneOne.header.destination.net, 234);
    EXPECT_EQ(zoneOne.header.destination.node, 1);
    const Packet& boss = packets.at("outbound/00fa001e.out");
    EXPECT_EQ(boss.header.destination.zone, 2);
    EXPECT_EQ(boss.header.destination.node, 30);
    EXPECT_EQ(boss.header.destination.point, 0);
    for (const Packet* packet : {&zoneOne, &boss}) {
        ASSERT_EQ(packet->messages.size(), 1u);
        EXPECT_EQ(packet->header.origin.zone, 2);
        EXPECT_EQ(packet->header.origin.net, 250);
        EXPECT_EQ(packet->header.origin.node, 10);
    }
    const PackedMessage& toZoneOne = zoneOne.messages[0];
    EXPECT_EQ(toZoneOne.destNet, 234);
    EXPECT_EQ(toZoneOne.destNode, 6);
    const PackedMessage& toPoint = boss.messages[0];
    EXPECT_EQ(toPoint.destNet, 250);
    EXPECT_EQ(toPoint.destNode, 30);
    // The tosser's own Via line follows the board's.
    const std::vector<std::string> trailer = {"", "---", c.viaLine, ""};
    for (const auto& [message, expected] :
         {std::pair{&toZoneOne, &c.zoneOneLines}, std::pair{&toPoint, &c.pointLines}}) {
        std::vector<std::string> lines = linesWithSerial(message->text, "2:250/10");
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(lines.back().starts_with("\x01Via 2:250/10 @")) << lines.back();
        lines.pop_back();
        std::transform(lines.begin(), lines.end(), lines.begin(), withViaStamp);
        std::vector<std::string> want = *expected;
        want.insert(want.end(), trailer.begin(), trailer.end());
        EXPECT_EQ(lines, want);
    }
}

INSTANTIATE_TEST_SUITE_P(Options, TwoZoneNetmail,
                         ::testing::Values(
                             // INTL only for the other zone, TOPT for the point: nothing else.
                             TwoZoneCase{"WithoutOptionI",
                                         "ML",
                                         {"\x01INTL 1:234/6 2:250/10", "To zone one"},
                                         {"\x01TOPT 7", "To a point"},
                                         " * Via Tidewick v0.82b"},
                             TwoZoneCase{"WithOptionI",
                                         "MLI",
                                         {"\x01INTL 1:234/6 2:250/10",
                                          "\x01MSGID: 2:250/10 <serial>", "\x01TZUTC: 0100",
                                          "\x01"
                                          "CHRS: CP437 2",
                                          "To zone one"},
                                         {"\x01INTL 2:250/30 2:250/10", "\x01TOPT 7",
                                          "\x01MSGID: 2:250/10 <serial>", "\x01TZUTC: 0100",
                                          "\x01"
                                          "CHRS: CP437 2",
                                          "To a point"},
                                         "\x01Via 2:250/10 @<stamp>.UTC Tidewick 0.82b"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BoardOnCrashmailNode, EchomailKeepsItsControlLinesAndAFittedOriginLine) {
    startBoard("I", "ML");
    writeFile(node.echoArea + "/ORIGIN",
              "Tidewick Test Board in the harbour town of Anytown by the sea, since 1991\n");
    RbbsMessage post;
    post.subject = "HELLO";
    post.text = "Hello all\xE3";
    enterNativeMessage(scratch.at("MESSAGES"), post);
    const ProgramRun run = twexport({}, {{"TZ", "EST5"}});
    ASSERT_EQ(run.exitCode, kExportedExitCode) << run.output;

    const std::vector<PackedMessage> sent = allMessages(scan());
    ASSERT_EQ(sent.size(), 1u) << lastScanOutput;
    EXPECT_EQ(sent[0].area, "TIDE.TEST");
    const std::string origin =
        " * Origin: Tidewick Test Board in the harbour town of Anytown by the (2:250/10)";
    ASSERT_EQ(origin.size(), 79u);
    EXPECT_EQ(linesWithSerial(sent[0].text, "2:250/10"),
              (std::vector<std::string>{"\x01MSGID: 2:250/10 <serial>", "\x01TZUTC: -0500",
                                        "\x01"
                                        "CHRS: CP437 2",
                                        "Hello all", "", "--- Tidewick v0.82b", origin, "",
                                        "SEEN-BY: 250/10 20", "\x01PATH: 250/10"}));
}

// A board in two networks: the area OTHER.ECHO has its own address 1:234/5,
// which is also the tosser's second AKA, and its link is 1:234/1.
TEST_F(BoardOnCrashmailNode, AnAreaWithItsOwnAddressIsPackedUnderThatAka) {
    CrashmailSettings settings;
    settings.moreAkas = {"1:234/5"};
    settings.moreLinks = {"1:234/1"};
    settings.moreAreas = {{"OTHER.ECHO", "1:234/5", "other", "1:234/1"}};
    startBoard("I", "ML", settings, "OTHER.ECHO,OTHERMSG,USERS,100,OTHER,I,1:234/5\n");
    writeFile(scratch.at("OTHERMSG"), messagesFileImage("", 0, 20));
    RbbsMessage post;
    post.subject = "HELLO";
    post.text = "Hello, other network\xE3";
    enterNativeMessage(scratch.at("OTHERMSG"), post);
    post.text = "Hello, FidoNet\xE3";
    enterNativeMessage(scratch.at("MESSAGES"), post);
    const ProgramRun run = twexport({}, {{"TZ", "UTC0"}});
    ASSERT_EQ(run.exitCode, kExportedExitCode) << run.output;

    const ProgramRun scanned = runCrashmail(crashmail, node, "SCAN");
    ASSERT_EQ(scanned.exitCode, 0) << scanned.output;
    // Echo mail goes into packets of their own names, each named in the flow
    // file of its link (in that link's zone's outbound).
    EXPECT_EQ(directoryNames(node.root + "/outbound.001"),
              (std::vector<std::string>{"00ea0001.flo"}));
    std::vector<Packet> packets;
    for (const auto& [path, packet] : takeAllPackets(node)) packets.push_back(packet);
    ASSERT_EQ(packets.size(), 2u) << scanned.output;
    if (packets[0].header.origin.zone != 1) std::swap(packets[0], packets[1]);

    const Packet& other = packets[0];
    EXPECT_EQ(other.header.origin.zone, 1);
    EXPECT_EQ(other.header.origin.net, 234);
    EXPECT_EQ(other.header.origin.node, 5);
    EXPECT_EQ(other.header.destination.node, 1);
    ASSERT_EQ(other.messages.size(), 1u);
    EXPECT_EQ(other.messages[0].area, "OTHER.ECHO");
    EXPECT_EQ(linesWithSerial(other.messages[0].text, "1:234/5"),
              (std::vector<std::string>{"\x01MSGID: 1:234/5 <serial>", "\x01TZUTC: 0000",
                                        "\x01"
                                        "CHRS: CP437 2",
                                        "Hello, other network", "", "--- Tidewick v0.82b",
                                        " * Origin: Tidewick Test Board (1:234/5)", "",
                                        "SEEN-BY: 234/1 5", "\x01PATH: 234/5"}));

    // The FidoNet area keeps the node line's address.
    const Packet& fido = packets[1];
    EXPECT_EQ(fido.header.destination.node, 20);
    EXPECT_EQ(fido.header.origin.zone, 2);
    EXPECT_EQ(fido.header.origin.node, 10);
    ASSERT_EQ(fido.messages.size(), 1u);
    EXPECT_EQ(fido.messages[0].area, "TIDE.TEST");
    EXPECT_EQ(linesWithSerial(fido.messages[0].text, "2:250/10"),
              (std::vector<std::string>{"\x01MSGID: 2:250/10 <serial>", "\x01TZUTC: 0000",
                                        "\x01"
                                        "CHRS: CP437 2",
                                        "Hello, FidoNet", "", "--- Tidewick v0.82b",
                                        " * Origin: Tidewick Test Board (2:250/10)", "",
                                        "SEEN-BY: 250/10 20", "\x01PATH: 250/10"}));
}

// Netmail that a tosser keeps in the netmail directory for its own scan,
// routed through this node to another, stays there for it: twimport
// neither imports nor deletes it and says how many it left, and the
// tosser's scan then forwards it to the link. The netmail for this node is
// imported as before.
TEST_F(BoardOnCrashmailNode, TransitNetmailStaysForTheTosserToForward) {
    constexpr std::uint16_t kInTransitBit = 0x0020;
    startBoard("", "ML");
    toss(linkMail());
    StoredMessage transit;
    transit.from = "Remote Sender";
    transit.to = "Far Away";
    transit.subject = "Passing through";
    transit.date = "06 Mar 91  10:00:00";
    transit.origZone = transit.destZone = 2;
    transit.origNet = transit.destNet = 250;
    transit.origNode = 20;
    transit.destNode = 99;
    transit.attribute = kInTransitBit | kLocalBit;  // crashmail sends Local mail only
    transit.body = "\x01INTL 2:250/99 2:250/20\rFor the next node\r" + std::string(1, '\0');
    const std::string image = storedMessageImage(transit);
    writeFile(node.netmailArea + "/5.msg", image);

    const ProgramRun run = twimport();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Scanning Area NETMAIL [ NETMAIL ]: 1 New Message\n"
                              "\nWarning: 1 Fido Message for Other Nodes... Left for the Tosser\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(subjectsOf(netmailBoard()), (std::vector<std::string>{"PRIVATE NOTE"}));
    EXPECT_EQ(msgFiles(node.netmailArea), (std::vector<std::string>{"5.msg"}));
    EXPECT_EQ(readFile(node.netmailArea + "/5.msg"), image);

    const std::vector<PackedMessage> sent = allMessages(scan());
    ASSERT_EQ(sent.size(), 1u) << lastScanOutput;
    EXPECT_EQ(sent[0].subject, "Passing through");
    EXPECT_EQ(sent[0].destNode, 99);
    EXPECT_NE(sent[0].text.find("For the next node"), std::string::npos);
}

}  // namespace
}  // namespace tw::testing::crashmail_runs
