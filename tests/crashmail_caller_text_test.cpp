// A caller's text against the network, through the node's tosser and a hub:
// control lines, names and first lines that a caller writes neither route
// the mail, nor name its sender, nor make it echo mail, a file attach or a
// crash call.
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
// A caller's text against the network: the node's packets tossed by a second
// crashmail, the hub 2:250/20, which also links 2:250/30 and carries
// TIDE.TEST and OTHERAREA for both its links.

class BoardBehindAHub : public BoardOnCrashmailNode {
  protected:
    void startBoardAndHub(std::string_view echoOptions, std::string_view netmailOptions) {
        startBoard(echoOptions, netmailOptions);
        CrashmailSettings settings;
        settings.ourAddress = "2:250/20";
        settings.linkAddress = "2:250/10";
        settings.sysop = "Hub Sysop";
        settings.moreLinks = {"2:250/30"};
        settings.moreEchoLinks = {"2:250/30"};
        settings.routes = {{"2:250/30.*", "2:250/30", "2:250/20"}};
        settings.moreAreas = {{"OTHERAREA", "2:250/20", "other", "2:250/10 2:250/30"}};
        makeDirectory(scratch.at("hub"));
        hub = setUpCrashmailNode(scratch.at("hub"), settings);
    }

    void post(const std::string& file, const std::string& from, const std::string& text) {
        RbbsMessage message;
        message.from = from;
        message.to = "REMOTE SENDER";
        message.subject = "HELLO";
        message.text = text;
        enterNativeMessage(scratch.at(file), message);
    }

    // twexport, then the node's scan: the packets it left for sending, by
    // name, which then go to the hub's inbound.
    std::map<std::string, Packet> exportAndScan() {
        exportOutput = twexport({}, {{"TZ", "UTC0"}}).output;
        const ProgramRun scanned = runCrashmail(crashmail, node, "SCAN");
        EXPECT_EQ(scanned.exitCode, 0) << scanned.output;
        std::map<std::string, Packet> packets;
        for (const std::string& name : outboundPacketNames(node))
            packets[name] = readPacket(readFile(node.outbound + "/" + name));
        deliverPackets(node, hub, packetSerial);
        return packets;
    }

    void hubTosses() {
        const ProgramRun run = runCrashmail(crashmail, hub, "TOSS");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        ASSERT_TRUE(directoryNames(hub.inbound).empty()) << run.output;
        hubOutput = run.output;
    }

    // What the hub sends on, by the path of its packet below the hub's root.
    std::map<std::string, Packet> hubSends() { return takeAllPackets(hub); }

    std::vector<std::string> storedLines(const std::string& directory, const std::string& name) {
        return textLines(readStored(directory + "/" + name).text);
    }

    CrashmailNode hub;
    std::string exportOutput;
    std::string hubOutput;
};

bool hasLineStartingWith(const std::vector<std::string>& lines, std::string_view start) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.starts_with(start); });
}

class CallersControlLines : public BoardBehindAHub,
                            public ::testing::WithParamInterface<const char*> {};

// A caller's INTL, FMPT and TOPT lines neither route the netmail nor give it
// another sender, with or without the exporter's own INTL (option I): it
// goes where its address line says, from this node, and the hub routes it
// there.
TEST_P(CallersControlLines, NeitherRouteNetmailNorNameItsSender) {
    startBoardAndHub("", GetParam());
    post("NETMSGS", "JOHN DOE",
         "250/30\xE3\x01INTL 2:250/40 1:999/1\xE3\x01"
         "FMPT 3\xE3\x01TOPT 9\xE3Hello 30\xE3");
    const std::map<std::string, Packet> sent = exportAndScan();
    ASSERT_EQ(sent.size(), 1u) << exportOutput;
    const auto& [name, packet] = *sent.begin();
    EXPECT_EQ(name, "00fa0014.out") << "routed to the hub, nothing else";
    EXPECT_EQ(packet.header.origin.net, 250);
    EXPECT_EQ(packet.header.origin.node, 10);
    EXPECT_EQ(packet.header.origin.point, 0);
    ASSERT_EQ(packet.messages.size(), 1u);
    const PackedMessage& m = packet.messages[0];
    EXPECT_EQ(m.destNet, 250);
    EXPECT_EQ(m.destNode, 30);
    EXPECT_EQ(m.origNet, 250);
    EXPECT_EQ(m.origNode, 10);
    const std::vector<std::string> lines = textLines(m.text);
    for (const char* line : {"@INTL 2:250/40 1:999/1", "@FMPT 3", "@TOPT 9", "Hello 30"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    for (const std::string& line : lines) {
        if (!line.starts_with('\x01')) continue;
        EXPECT_TRUE(line == "\x01INTL 2:250/30 2:250/10" ||
                    line.starts_with("\x01MSGID: 2:250/10 ") || line.starts_with("\x01TZUTC: ") ||
                    line.starts_with("\x01"
                                     "CHRS: ") ||
                    line.starts_with("\x01Via 2:250/10 "))
            << line;
    }

    hubTosses();
    EXPECT_TRUE(msgFiles(hub.netmailArea).empty()) << hubOutput;
    EXPECT_TRUE(msgFiles(hub.badArea).empty()) << hubOutput;
    const std::map<std::string, Packet> onward = hubSends();
    ASSERT_EQ(onward.size(), 1u) << hubOutput;
    EXPECT_EQ(onward.begin()->first, "outbound/00fa001e.out");
    ASSERT_EQ(onward.begin()->second.messages.size(), 1u);
    EXPECT_EQ(onward.begin()->second.messages[0].destNode, 30);
    EXPECT_EQ(onward.begin()->second.messages[0].origNode, 10);
}

INSTANTIATE_TEST_SUITE_P(NetmailOptions, CallersControlLines, ::testing::Values("ML", "MLI"),
                         [](const auto& info) { return std::string(info.param); });

// A caller's MSGID behind the exporter's own (option I) would be the one the
// hub keeps for its dupe check, and the genuine message of 1:234/7 would go
// to the hub's BAD area; a caller's PATH line would be a second PATH line.
TEST_F(BoardBehindAHub, ACallersMsgidAndPathAreText) {
    startBoardAndHub("I", "ML");
    post("MESSAGES", "JOHN DOE",
         "\x01MSGID: 1:234/7 0badf00d\xE3\x01PATH: 9/9 1/1\xE3Hello all\xE3" +
             std::string(197, 'x') + "x\x01PATH: 8/8\xE3");
    ASSERT_EQ(exportAndScan().size(), 1u) << exportOutput;
    hubTosses();
    ASSERT_EQ(msgFiles(hub.echoArea), (std::vector<std::string>{"2.msg"})) << hubOutput;
    const std::vector<std::string> lines = storedLines(hub.echoArea, "2.msg");
    EXPECT_TRUE(hasLineStartingWith(lines, "@MSGID: 1:234/7 0badf00d"));
    EXPECT_TRUE(hasLineStartingWith(lines, "@PATH: 9/9 1/1"));
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.starts_with("\x01PATH:"); }),
              1);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "\x01PATH: 250/10 20"), lines.end());

    PackedMessage genuine;
    genuine.origNet = genuine.destNet = 250;
    genuine.origNode = 30;
    genuine.destNode = 20;
    genuine.from = "Someone Else";
    genuine.to = "All";
    genuine.subject = "The real one";
    genuine.area = "TIDE.TEST";
    genuine.text =
        "\x01MSGID: 1:234/7 0badf00d\rGenuine\r--- Other\r * Origin: Other (1:234/7)\r"
        "SEEN-BY: 250/30\r\x01PATH: 250/30\r";
    Packet fromThirty;
    fromThirty.header.origin = {2, 250, 30, 0};
    fromThirty.header.destination = {2, 250, 20, 0};
    fromThirty.messages = {genuine};
    dropInboundPacket(hub, writePacket(fromThirty), ++packetSerial);
    hubTosses();
    EXPECT_TRUE(msgFiles(hub.badArea).empty()) << hubOutput;
    ASSERT_EQ(msgFiles(hub.echoArea), (std::vector<std::string>{"2.msg", "3.msg"})) << hubOutput;
    EXPECT_EQ(readStored(hub.echoArea + "/3.msg").subject(), "The real one");
}

// A netmail whose first text line is AREA:OTHERAREA would be echomail to
// the hub (no INTL without option I), tossed into OTHERAREA and sent on to
// 2:250/30 under the caller's origin line.
TEST_F(BoardBehindAHub, NetmailNeverArrivesAsEchomail) {
    startBoardAndHub("", "ML");
    post("NETMSGS", "JOHN DOE",
         "250/20\xE3"
         "AREA:OTHERAREA\xE3"
         "Anonymous\xE3 * Origin: Nobody (1:999/1)\xE3");
    post("NETMSGS", "JOHN DOE",
         "250/20\xE3"
         "area:OTHERAREA\xE3"
         "Again\xE3");
    ASSERT_EQ(exportAndScan().size(), 1u) << exportOutput;
    hubTosses();
    EXPECT_TRUE(msgFiles(scratch.at("hub/other")).empty()) << hubOutput;
    EXPECT_TRUE(msgFiles(hub.badArea).empty()) << hubOutput;
    EXPECT_TRUE(hubSends().empty()) << hubOutput;
    ASSERT_EQ(msgFiles(hub.netmailArea), (std::vector<std::string>{"2.msg", "3.msg"})) << hubOutput;
    EXPECT_EQ(storedLines(hub.netmailArea, "2.msg")[0], " AREA:OTHERAREA");
    EXPECT_EQ(storedLines(hub.netmailArea, "3.msg")[0], " area:OTHERAREA");
    EXPECT_EQ(readStored(hub.netmailArea + "/2.msg").to(), "Remote Sender");
}

// A caller's SEEN-BY line would tell the node's tosser that the hub has the
// post (so it never leaves) and the hub that 2:250/30 has it; so would one
// where crashmail cuts a long line into pieces of 198 bytes. A post without
// any such line goes out as it always did.
TEST_F(BoardBehindAHub, ACallersSeenByKeepsTheEchoPostFromNoNode) {
    startBoardAndHub("", "ML");
    post("MESSAGES", "JOHN DOE", "Hello\xE3SEEN-BY: 250/20 30\xE3");
    post("MESSAGES", "JOHN DOE", "Long\xE3" + std::string(198, 'x') + "SEEN-BY: 250/20 30\xE3");
    post("MESSAGES", "JOHN DOE", "Plain text\xE3Second line\xE3");
    const std::map<std::string, Packet> sent = exportAndScan();
    ASSERT_EQ(allMessages({sent.begin()->second}).size(), 3u) << exportOutput;
    hubTosses();
    ASSERT_EQ(msgFiles(hub.echoArea), (std::vector<std::string>{"2.msg", "3.msg", "4.msg"}))
        << hubOutput;
    EXPECT_EQ(storedLines(hub.echoArea, "2.msg")[1], " SEEN-BY: 250/20 30");
    EXPECT_EQ(storedLines(hub.echoArea, "3.msg")[1], std::string(198, 'x') + " SEEN-BY: 250/20 30");
    EXPECT_EQ(storedLines(hub.echoArea, "4.msg"),
              (std::vector<std::string>{"Plain text", "Second line", "", "--- Tidewick v0.82b",
                                        " * Origin: Tidewick Test Board (2:250/10)", "",
                                        "\x01PATH: 250/10 20"}));

    const std::map<std::string, Packet> onward = hubSends();
    std::vector<PackedMessage> toThirty;
    for (const auto& [path, packet] : onward) {
        if (packet.header.destination.node != 30) continue;
        toThirty.insert(toThirty.end(), packet.messages.begin(), packet.messages.end());
    }
    ASSERT_EQ(toThirty.size(), 3u) << hubOutput;
    for (const PackedMessage& m : toThirty) {
        EXPECT_EQ(m.area, "TIDE.TEST");
        EXPECT_TRUE(hasLineStartingWith(textLines(m.text), "SEEN-BY: 250/10 20 30")) << m.text;
    }
}

// Names that the board shows as the sysop's but that hold a control byte or
// NUL: the posts neither attach the file they name nor call 2:250/30
// directly; they go out routed through the hub as plain netmail.
TEST_F(BoardBehindAHub, NoCallerAttachesAFileOrCallsANodeDirectly) {
    startBoardAndHub("", "ML");
    writeFile(scratch.at("secret.txt"), "the users file's passwords\n");
    const std::vector<std::pair<std::string, std::string>> callers = {
        {"JOHN SYSOP\n", "John Sysop"}, {"JOHN SYSOP\r", "John Sysop"},
        {"SYSOP\r", "Sysop"},           {std::string("JOHN SYSOP\0X", 12), "John Sysop X"},
        {"JOHN DOE", "John Doe"},
    };
    for (const auto& [from, written] : callers)
        post("NETMSGS", from, "250/30 crash attach: secret.txt\xE3Hi\xE3");
    const std::map<std::string, Packet> sent = exportAndScan();
    for (int n = 1; n <= 5; ++n) {
        for (const char* what : {"File Attach", "Crash"}) {
            const std::string warning = "\nWarning: RBBS Message " + std::to_string(n) + " " +
                                        what + " Not Allowed... Sent as Netmail\n";
            EXPECT_NE(exportOutput.find(warning), std::string::npos) << n << " " << what << "\n"
                                                                     << exportOutput;
        }
    }
    // One packet, for the hub; no crash packet or flow file for 2:250/30, no
    // copy of the file.
    EXPECT_EQ(directoryNames(node.outbound), (std::vector<std::string>{})) << "delivered";
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent.begin()->first, "00fa0014.out");
    const std::vector<PackedMessage>& messages = sent.begin()->second.messages;
    ASSERT_EQ(messages.size(), callers.size());
    for (std::size_t i = 0; i < callers.size(); ++i) {
        EXPECT_EQ(messages[i].from, callers[i].second);
        EXPECT_EQ(messages[i].subject, "Hello");
        EXPECT_EQ(messages[i].attribute & (kCrashBit | kFileAttachedBit), 0) << messages[i].from;
        EXPECT_EQ(messages[i].destNode, 30);
    }

    hubTosses();
    const std::map<std::string, Packet> onward = hubSends();
    ASSERT_EQ(onward.size(), 1u) << hubOutput;
    EXPECT_EQ(onward.begin()->first, "outbound/00fa001e.out");
    EXPECT_EQ(onward.begin()->second.messages.size(), callers.size());
    EXPECT_EQ(directoryNames(hub.outbound), (std::vector<std::string>{})) << "nothing else";
}

}  // namespace
}  // namespace tw::testing::crashmail_runs
