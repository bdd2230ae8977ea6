// The sample batch job examples/node-batch.sh run for real: crashmail as the
// tosser, twimport and twexport from this build, a board and a node in a
// scratch directory. The crashmail the job calls is a small wrapper placed
// first on PATH that notes every command in a file and hands it on to the
// real crashmail, so the tests can see which commands ran and in what
// order; for SCAN it fails on request, as a full disk or a broken outbound
// would.
//
// Skipped only when crashmail is not installed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/board_builder.h"
#include "tests/support/crashmail_node.h"
#include "tests/support/fido_packet.h"
#include "tests/support/scratch_dir.h"

namespace tw::testing {
namespace {

// ---------------------------------------------------------------------------
// The board's messages files, read and written as the board does.

// "SUBJECT" for an imported message, "SUBJECT (native)" for one entered on
// the board, in chain order.
std::vector<std::string> boardSubjects(const std::string& hostPath) {
    std::vector<std::string> subjects;
    for (const ChainMessage& message : readChain(readFile(hostPath)).messages) {
        std::string subject = message.bytes.substr(75, 25);
        subject.erase(subject.find_last_not_of(' ') + 1);
        if (!message.imported()) subject += " (native)";
        if (!message.active()) subject += " (killed)";
        subjects.push_back(subject);
    }
    return subjects;
}

// ---------------------------------------------------------------------------
// Mail from the linked node 2:250/20.

PackedMessage fromLink(std::string subject, std::string area, std::string text) {
    PackedMessage m;
    m.origNet = m.destNet = 250;
    m.origNode = 20;
    m.destNode = 10;
    m.from = "Remote Sender";
    m.to = area.empty() ? "John Doe" : "All";
    m.subject = std::move(subject);
    m.area = std::move(area);
    m.text = std::move(text);
    return m;
}

PackedMessage echoFromLink(std::string subject, const std::string& msgid) {
    return fromLink(std::move(subject), "TIDE.TEST",
                    "\x01MSGID: 2:250/20 " + msgid +
                        "\rHello there\r--- LinkMail\r"
                        " * Origin: The Link (2:250/20)\rSEEN-BY: 250/10 20\r\x01PATH: 250/20\r");
}

std::string linkPacket(std::vector<PackedMessage> messages) {
    Packet packet;
    packet.header.origin = {2, 250, 20, 0};
    packet.header.destination = {2, 250, 10, 0};
    packet.messages = std::move(messages);
    return writePacket(packet);
}

// ---------------------------------------------------------------------------

const char kPendingMark[] = ".tidewick-scan-pending";

class NodeBatch : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto found = findCrashmail();
        if (!found)
            GTEST_SKIP() << "crashmail (Crashmail II) is not installed: apt-get install crashmail";
        // The node and the board share one directory; the job is started
        // from its parent, so it must find everything through BOARD_DIR.
        boardDir = scratch.at("node");
        makeDirectory(boardDir);
        node = setUpCrashmailNode(boardDir, {});
        makeDirectory(scratch.at("bin"));
        const std::string wrapper = scratch.at("bin/crashmail");
        writeFile(wrapper,
                  "#!/bin/sh\n"
                  "echo \"$3\" >>'" +
                      scratch.at("crashmail-calls") +
                      "'\n"
                      "if [ \"$3\" = SCAN ] && [ -n \"${FAIL_SCAN:-}\" ]; then\n"
                      "    echo 'crashmail: cannot write the outbound'\n"
                      "    exit 5\n"
                      "fi\n"
                      "exec '" +
                      *found + "' \"$@\"\n");
        std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all);

        writeFile(boardDir + "/MESSAGES", messagesFileImage("", 0, 20));
        writeFile(boardDir + "/NETMSGS", messagesFileImage("", 0, 20));
        writeFile(boardDir + "/USERS", usersFileImage(16, {}));
        writeFile(boardDir + "/tidewick.cfg",
                  "; Tidewick on the crashmail node\n"
                  "John Sysop\n"
                  "JOHN SYSOP\n"
                  "2:250/10\n"
                  "Tidewick Test Board\n"
                  "TIDE.TEST,MESSAGES,USERS,100,ECHO,\n"
                  "NETMAIL,NETMSGS,USERS,100,NETMAIL,ML\n");
    }

    // One cycle of the job; returns its run and the crashmail commands it
    // gave, in order.
    ProgramRun cycle(bool failScan = false) {
        const std::string bin = std::filesystem::path(TWIMPORT_PATH).parent_path().string();
        const char* path = std::getenv("PATH");
        std::vector<std::pair<std::string, std::string>> environment = {
            {"PATH", scratch.at("bin") + ":" + (path ? path : "/usr/bin:/bin")},
            {"BOARD_DIR", boardDir},
            {"TIDEWICK_CFG", "tidewick.cfg"},
            {"CRASHMAIL_PREFS", node.settingsFile},
            {"TIDEWICK_BIN", bin},
        };
        if (failScan) {
            environment.push_back({"CRASHMAIL", scratch.at("bin/crashmail")});
            environment.push_back({"FAIL_SCAN", "1"});
        }
        std::remove(scratch.at("crashmail-calls").c_str());
        ProgramRun run =
            runProgram(scratch.path, "sh",
                       {std::string(TIDEWICK_SOURCE_DIR) + "/examples/node-batch.sh"}, environment);
        run.output += run.errors;
        calls.clear();
        if (exists(scratch.at("crashmail-calls"))) {
            const std::string text = readFile(scratch.at("crashmail-calls"));
            for (std::size_t start = 0; start < text.size();) {
                const std::size_t end = text.find('\n', start);
                calls.push_back(text.substr(start, end - start));
                start = end == std::string::npos ? text.size() : end + 1;
            }
        }
        return run;
    }

    // Every message in the outbound packets, which are then removed as the
    // mailer would after sending them.
    std::vector<PackedMessage> takeOutbound() {
        std::vector<PackedMessage> messages;
        for (const std::string& name : outboundPacketNames(node)) {
            const std::string file = node.outbound + "/" + name;
            const Packet packet = readPacket(readFile(file));
            messages.insert(messages.end(), packet.messages.begin(), packet.messages.end());
            std::remove(file.c_str());
        }
        return messages;
    }

    // The link's mail is tossed and imported by a first cycle with nothing
    // to send; then a caller replies in both conferences.
    void firstCycleAndReplies() {
        dropInboundPacket(node,
                          linkPacket({echoFromLink("First echo", "12345679"),
                                      fromLink("Private note", "",
                                               "\x01INTL 2:250/10 2:250/20\rJust between us.\r")}),
                          0x1001);
        const ProgramRun run = cycle();
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(calls, Names{"TOSS"}) << "nothing written, so no scan";
        EXPECT_NE(run.output.find("node-batch: nothing to send"), std::string::npos) << run.output;
        EXPECT_TRUE(directoryNames(node.inbound).empty()) << run.output;
        EXPECT_EQ(echoBoard(), Names{"FIRST ECHO"});
        EXPECT_EQ(netmailBoard(), Names{"PRIVATE NOTE"});
        EXPECT_TRUE(outboundPacketNames(node).empty());
        EXPECT_FALSE(exists(pendingMark()));

        RbbsMessage reply;
        reply.from = "JOHN DOE";
        reply.to = "REMOTE SENDER";
        reply.subject = "(R)FIRST ECHO";
        reply.text = "Hello back\xE3";
        enterNativeMessage(boardDir + "/MESSAGES", reply);
        reply.subject = "(R)PRIVATE NOTE";
        reply.text = "250/20\xE3Thanks for the note\xE3";
        enterNativeMessage(boardDir + "/NETMSGS", reply);
    }

    // The two replies as the link receives them.
    static void expectReplies(const std::vector<PackedMessage>& sent) {
        ASSERT_EQ(sent.size(), 2u);
        const auto echo = std::find_if(sent.begin(), sent.end(),
                                       [](const PackedMessage& m) { return !m.area.empty(); });
        const auto net = std::find_if(sent.begin(), sent.end(),
                                      [](const PackedMessage& m) { return m.area.empty(); });
        ASSERT_TRUE(echo != sent.end() && net != sent.end());
        EXPECT_EQ(echo->area, "TIDE.TEST");
        EXPECT_EQ(echo->subject, "Re: First echo");
        EXPECT_EQ(net->subject, "Re: Private note");
        EXPECT_EQ(net->destNet, 250);
        EXPECT_EQ(net->destNode, 20);
    }

    std::vector<std::string> echoBoard() { return boardSubjects(boardDir + "/MESSAGES"); }
    std::vector<std::string> netmailBoard() { return boardSubjects(boardDir + "/NETMSGS"); }
    std::string pendingMark() const { return boardDir + "/" + kPendingMark; }

    using Names = std::vector<std::string>;
    ScratchDir scratch;
    std::string boardDir;
    CrashmailNode node;
    std::vector<std::string> calls;
};

TEST_F(NodeBatch, CyclesImportSendRepliesOnceAndBringThemBack) {
    firstCycleAndReplies();
    if (HasFatalFailure()) return;

    ProgramRun run = cycle();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(calls, (Names{"TOSS", "SCAN"}));
    expectReplies(takeOutbound());
    EXPECT_FALSE(exists(pendingMark())) << run.output;

    run = cycle();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(calls, Names{"TOSS"});
    EXPECT_TRUE(takeOutbound().empty()) << "nothing leaves twice";
    EXPECT_EQ(echoBoard(), (Names{"FIRST ECHO", "(R)FIRST ECHO"}));
    EXPECT_EQ(netmailBoard(), (Names{"PRIVATE NOTE", "(R)PRIVATE NOTE"}));
}

// A scan that fails leaves the written mail in the directories. The job must
// say so in its exit code and keep the mark, and the next cycle must scan
// first: its twexport writes nothing new, so no later scan of that cycle
// would send the waiting mail. The import in between leaves it alone.
TEST_F(NodeBatch, FailedScanIsRetriedBeforeTheNextImport) {
    firstCycleAndReplies();
    if (HasFatalFailure()) return;

    ProgramRun run = cycle(/*failScan=*/true);
    EXPECT_NE(run.exitCode, 0) << run.output;
    EXPECT_EQ(calls, (Names{"TOSS", "SCAN"}));
    EXPECT_TRUE(exists(pendingMark())) << run.output;
    EXPECT_TRUE(outboundPacketNames(node).empty());

    // New mail arrives before the retry.
    dropInboundPacket(node, linkPacket({echoFromLink("Later echo", "1234567a")}), 0x1002);
    run = cycle();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(calls, (Names{"SCAN", "TOSS"}));
    expectReplies(takeOutbound());
    EXPECT_FALSE(exists(pendingMark())) << run.output;
    EXPECT_EQ(echoBoard(), (Names{"FIRST ECHO", "(R)FIRST ECHO", "LATER ECHO"}));
    EXPECT_EQ(netmailBoard(), (Names{"PRIVATE NOTE", "(R)PRIVATE NOTE"}));
}

// crashmail ends with exit code 0 when it refuses a packet or a bundle; it
// renames the file NAME.bad in its inbound and logs the fault. The job must
// name every such file of its toss on standard error (with the logged fault
// where crashmail gave one), still carry the other mail onto the board, and
// end with exit code 1; a later cycle does not name the same file again.
TEST_F(NodeBatch, RefusedPacketsAreNamedAndTheRestOfTheMailComesIn) {
    std::string truncated = linkPacket({echoFromLink("Cut short", "1234567b")});
    truncated.resize(truncated.size() - 20);
    dropInboundPacket(node, truncated, 0x2001);
    dropInboundPacket(node, "short", 0x2002);
    writeFile(node.inbound + "/0000abcd.mo0", "XYZ not a bundle of any packer");
    dropInboundPacket(node, linkPacket({echoFromLink("Whole packet", "1234567c")}), 0x2003);

    ProgramRun run = cycle();
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_EQ(calls, Names{"TOSS"});
    EXPECT_NE(run.errors.find("node-batch: crashmail refused " + node.inbound +
                              "/00002001.pkt (Got unexpected EOF when reading msg #1"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.errors.find("); it stays as 00002001.pkt.bad\n"), std::string::npos)
        << run.output;
    EXPECT_NE(run.errors.find("node-batch: crashmail refused " + node.inbound +
                              "/00002002.pkt (Packet header in " + node.inbound +
                              "/00002002.pkt is too short); it stays as 00002002.pkt.bad\n"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.errors.find("node-batch: crashmail refused " + node.inbound +
                              "/0000abcd.mo0; it stays as 0000abcd.mo0.bad\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(echoBoard(), Names{"WHOLE PACKET"}) << run.output;
    EXPECT_NE(run.output.find("node-batch: nothing to send"), std::string::npos) << run.output;
    EXPECT_EQ(directoryNames(node.inbound),
              (Names{"00002001.pkt.bad", "00002002.pkt.bad", "0000abcd.mo0.bad"}));

    run = cycle();
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("refused"), std::string::npos) << run.output;
    EXPECT_EQ(directoryNames(node.inbound).size(), 3u);
}

}  // namespace
}  // namespace tw::testing
