// The board and a real FidoNet tosser on one node: a caller's reply carries
// the MSGID of its original.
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

// A caller's reply carries, under option I, the REPLY of the MSGID that the
// original kept on the board, right behind its own MSGID, and the tosser
// sends it on so. Posts that answer nothing, or a message without MSGID, go
// out as before; without option I no post carries any of these lines.
struct ReplyCase {
    const char* name;
    bool optionI;
};

// GoogleTest finds this by argument lookup and prints the case name instead of the raw bytes of
// the struct.
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class CrashmailReplies : public BoardOnCrashmailNode,
                         public ::testing::WithParamInterface<ReplyCase> {};

// One run covers four posts: a reply to an echo message with MSGID, a reply to one without, a post
// that answers nothing and a netmail reply. Each sent text is compared line by line, so the order
// of the control lines counts as well as their presence.
TEST_P(CrashmailReplies, AReplyCarriesTheMsgidOfItsOriginal) {
    const bool optionI = GetParam().optionI;
    startBoard(optionI ? "I" : "", optionI ? "MLI" : "ML");
    PackedMessage withoutMsgid = echoFromLink("Another Person", "All", "No id", "0", "");
    // Replaces the whole text, so the serial and body passed above do not reach the packet and no
    // MSGID line is left.
    withoutMsgid.text =
        "Line A\r--- LinkMail\r * Origin: The Link (2:250/20)\r"
        "SEEN-BY: 250/10 20\r\x01PATH: 250/20\r";
    PackedMessage netmail;
    netmail.origNet = netmail.destNet = 250;
    netmail.origNode = 20;
    netmail.destNode = 10;
    netmail.from = "Remote Sender";
    netmail.to = "John Doe";
    netmail.subject = "Private note";
    netmail.text = "\x01INTL 2:250/10 2:250/20\r\x01MSGID: 2:250/20 1234567b\rJust between us.\r";
    toss(packetFromLink({echoFromLink("Remote Sender", "All", "First echo", "12345679", "Hello\r"),
                         withoutMsgid, netmail}));
    // The import has to come before the posts: the originals must be on the board for a reply to
    // find their MSGID.
    ProgramRun run = twimport();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ASSERT_EQ(subjectsOf(echoBoard()), (std::vector<std::string>{"FIRST ECHO", "NO ID"}));

    const auto post = [&](const std::string& file, const std::string& to,
                          const std::string& subject, const std::string& text) {
        RbbsMessage message;
        message.from = "JOHN DOE";
        message.to = to;
        message.subject = subject;
        message.text = text;
        enterNativeMessage(scratch.at(file), message);
    };
    post("MESSAGES", "REMOTE SENDER", "(R)FIRST ECHO", "Hello back\xE3");
    post("MESSAGES", "ANOTHER PERSON", "(R)NO ID", "Me too\xE3");
    // Same subject as the first original but without the (R) mark, so it must not be taken for a
    // reply.
    post("MESSAGES", "ALL", "FIRST ECHO", "To everyone\xE3");
    // The first line, 250/20, is the destination address and does not appear in the text sent.
    post("NETMSGS", "REMOTE SENDER", "(R)PRIVATE NOTE", "250/20\xE3Thanks\xE3");
    run = twexport({}, {{"TZ", "UTC0"}});
    ASSERT_EQ(run.exitCode, kExportedExitCode) << run.output;

    const std::vector<PackedMessage> sent = allMessages(scan());
    // Exactly four also shows that none of the three tossed messages went back out.
    ASSERT_EQ(sent.size(), 4u) << lastScanOutput;
    const auto linesOf = [&](const std::string& subject) {
        const auto it = std::find_if(sent.begin(), sent.end(),
                                     [&](const PackedMessage& m) { return m.subject == subject; });
        // ASSERT macros need a function returning void, so a missing message yields a marker line
        // that fails the comparison.
        if (it == sent.end()) return std::vector<std::string>{"<not sent>"};
        std::vector<std::string> lines = linesWithSerial(it->text, "2:250/10");
        if (it->area.empty() && !lines.empty() && lines.back().starts_with("\x01Via ")) {
            lines.pop_back();  // the tosser's
        }
        for (std::string& line : lines) line = withViaStamp(line);
        return lines;
    };
    using Lines = std::vector<std::string>;
    // An empty reply means that no REPLY line is expected.
    const auto echoLines = [&](std::string_view reply, const std::string& body) {
        Lines lines;
        if (optionI) {
            lines.push_back("\x01MSGID: 2:250/10 <serial>");
            if (!reply.empty()) lines.push_back("\x01REPLY: " + std::string(reply));
            lines.push_back("\x01TZUTC: 0000");
            // The literal is split because C is a hex digit and would otherwise be read as part of
            // the \x01 escape.
            lines.push_back(
                "\x01"
                "CHRS: CP437 2");
        }
        const Lines trailer = {body,
                               "",
                               "--- Tidewick v0.82b",
                               " * Origin: Tidewick Test Board (2:250/10)",
                               "",
                               "SEEN-BY: 250/10 20",
                               "\x01PATH: 250/10"};
        lines.insert(lines.end(), trailer.begin(), trailer.end());
        return lines;
    };
    EXPECT_EQ(linesOf("Re: First echo"), echoLines("2:250/20 12345679", "Hello back"));
    EXPECT_EQ(linesOf("Re: No id"), echoLines("", "Me too"));
    EXPECT_EQ(linesOf("First echo"), echoLines("", "To everyone"));
    const Lines netmailTrailer = {
        "Thanks", "", "---",
        optionI ? "\x01Via 2:250/10 @<stamp>.UTC Tidewick 0.82b" : " * Via Tidewick v0.82b", ""};
    Lines netmailLines;
    if (optionI) {
        // INTL names the destination first, so the two addresses stand the other way round than in
        // the original.
        netmailLines = {"\x01INTL 2:250/20 2:250/10", "\x01MSGID: 2:250/10 <serial>",
                        "\x01REPLY: 2:250/20 1234567b", "\x01TZUTC: 0000",
                        "\x01"
                        "CHRS: CP437 2"};
    }
    netmailLines.insert(netmailLines.end(), netmailTrailer.begin(), netmailTrailer.end());
    EXPECT_EQ(linesOf("Re: Private note"), netmailLines);
}

INSTANTIATE_TEST_SUITE_P(Areas, CrashmailReplies,
                         ::testing::Values(ReplyCase{"OptionI", true},
                                           ReplyCase{"WithoutOptionI", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tw::testing::crashmail_runs
