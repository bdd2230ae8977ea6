// docs/setup.md is a recipe: its command blocks marked "sh setup-recipe" are
// taken from the document as it stands, in order, and run as one script
// under `sh -eu`, with this build's programs first on PATH, the real
// crashmail, and the node's base directory (NODE_ROOT) and the documents'
// directory (TIDEWICK_DOC) pointed into the source tree and a scratch
// directory, so that nothing is written outside it. Then the outcome the
// guide promises is checked on the files: the test message from the hub
// stands on the board, and the two test posts wait in the outbound for the
// hub, as it will receive them.
//
// Skipped only when crashmail is not installed.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/board_builder.h"
#include "tests/support/crashmail_node.h"
#include "tests/support/fido_packet.h"
#include "tests/support/program_run.h"
#include "tests/support/scratch_dir.h"

namespace tw::testing {
namespace {

constexpr std::string_view kRecipeFence = "```sh setup-recipe";
constexpr std::string_view kFenceEnd = "```";

// The marked blocks of a markdown text, joined in order.
std::string recipeScript(const std::string& markdown, int& blocks) {
    std::string script;
    bool inside = false;
    blocks = 0;
    for (std::size_t start = 0; start < markdown.size();) {
        std::size_t end = markdown.find('\n', start);
        if (end == std::string::npos) end = markdown.size();
        const std::string_view line = std::string_view(markdown).substr(start, end - start);
        if (!inside && line == kRecipeFence) {
            inside = true;
            ++blocks;
        } else if (inside && line == kFenceEnd) {
            inside = false;
        } else if (inside) {
            script.append(line);
            script += '\n';
        }
        start = end + 1;
    }
    return script;
}

std::string trimmed(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// The board's text lines of a message (ended by 0xE3), without the lines
// that begin with 0x01: the header copy, control lines, received line ends.
std::vector<std::string> visibleLines(const ChainMessage& message) {
    std::vector<std::string> lines;
    const std::string text = message.bytes.substr(kBoardRecordSize);
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find(kTextLineEnd, start);
        if (end == std::string::npos) break;
        const std::string line = text.substr(start, end - start);
        if (line.empty() || line[0] != '\x01') lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// The serial of a MSGID line put in words, so the rest can be compared.
std::string withoutSerial(const std::string& text, std::vector<std::string>& serials) {
    static const std::regex msgid("(\x01MSGID: 2:250/10 )([0-9a-f]{8})");
    std::smatch match;
    if (std::regex_search(text, match, msgid)) serials.push_back(match[2]);
    return std::regex_replace(text, msgid, "$1SERIAL");
}

TEST(SetupRecipe, RunsAsWrittenAndTheTestMailGoesBothWays) {
    const auto crashmail = findCrashmail();
    if (!crashmail) GTEST_SKIP() << "crashmail (Crashmail II) is not installed: apt-get install crashmail";

    int blocks = 0;
    const std::string script =
        recipeScript(readFile(std::string(TIDEWICK_SOURCE_DIR) + "/docs/setup.md"), blocks);
    ASSERT_GE(blocks, 8) << "docs/setup.md has lost its marked recipe blocks";

    ScratchDir scratch;
    writeFile(scratch.at("recipe.sh"), script);
    const std::string node = scratch.at("node");
    const std::string bin = std::filesystem::path(TWIMPORT_PATH).parent_path().string();
    const char* path = std::getenv("PATH");
    ProgramRun run = runProgram(scratch.path, "sh", {"-eu", scratch.at("recipe.sh")},
                                {{"PATH", bin + ":" + (path ? path : "/usr/bin:/bin")},
                                 {"NODE_ROOT", node},
                                 {"TIDEWICK_DOC", TIDEWICK_SOURCE_DIR},
                                 {"HOME", scratch.path},
                                 {"TMPDIR", scratch.path},
                                 {"TZ", "UTC"}});
    const std::string said = run.output + run.errors;
    ASSERT_EQ(run.exitCode, 0) << said;
    EXPECT_NE(said.find("node-batch: nothing to send"), std::string::npos) << said;

    // The hub's message stands on the board; the posts have left its chain.
    const Chain echo = readChain(readFile(node + "/board/fidotest.msg"));
    ASSERT_EQ(echo.messages.size(), 1u) << said;
    const ChainMessage& welcome = echo.messages[0];
    EXPECT_TRUE(welcome.imported() && welcome.active());
    EXPECT_EQ(trimmed(welcome.bytes.substr(5, 31)), "TOM GRAY");
    EXPECT_EQ(trimmed(welcome.bytes.substr(36, 22)), "JANE DOE");
    EXPECT_EQ(trimmed(welcome.bytes.substr(75, 25)), "WELCOME");
    const std::vector<std::string> lines = visibleLines(welcome);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Welcome to FIDOTEST, Jane.");
    EXPECT_EQ(lines[1], "This is a test message from the hub.");
    EXPECT_EQ(lines[2].substr(0, 4), "--- ");
    EXPECT_EQ(lines[3], " * Origin: The Hub (2:250/1.0)");
    EXPECT_EQ(echo.atNextFree, highWaterMarkRecord());
    const Chain netmail = readChain(readFile(node + "/board/netmail.msg"));
    EXPECT_TRUE(netmail.messages.empty());
    EXPECT_EQ(netmail.atNextFree, highWaterMarkRecord());

    // Mail waiting for the sysop, to whom the hub wrote.
    const std::string users = readFile(node + "/board/users");
    bool janeWaits = false;
    for (std::size_t at = 0; at + kBoardRecordSize <= users.size(); at += kBoardRecordSize) {
        if (trimmed(users.substr(at, 31)) == "JANE DOE") janeWaits = (users[at + 57] & 0x02) != 0;
    }
    EXPECT_TRUE(janeWaits);

    // The programs' log, which the job asked for.
    const std::string log = readFile(node + "/log/tidewick.log");
    EXPECT_TRUE(std::regex_search(
        log, std::regex(R"(\n[0-9-]{10} [0-9:]{8} twimport\[\d+\]   Importing New FidoNet Messages: 1 Message Imported\n)")))
        << log;
    EXPECT_TRUE(std::regex_search(
        log, std::regex(R"(\n[0-9-]{10} [0-9:]{8} twexport\[\d+\]   Exporting New RBBS Messages: 1 Message Exported\n)")))
        << log;

    // The outbound holds the two posts for the hub, and nothing else.
    std::vector<PackedMessage> sent;
    for (const std::string& name : directoryNames(node + "/spool/outbound")) {
        const std::string file = node + "/spool/outbound/" + name;
        if (name.ends_with(".flo")) {
            EXPECT_EQ(name, "00fa0001.flo");
            continue;
        }
        const Packet packet = readPacket(readFile(file));
        EXPECT_EQ(packet.header.destination.net, 250) << name;
        EXPECT_EQ(packet.header.destination.node, 1) << name;
        sent.insert(sent.end(), packet.messages.begin(), packet.messages.end());
    }
    ASSERT_EQ(sent.size(), 2u) << said;
    const PackedMessage& echoPost = sent[0].area.empty() ? sent[1] : sent[0];
    const PackedMessage& netPost = sent[0].area.empty() ? sent[0] : sent[1];
    std::vector<std::string> serials;

    EXPECT_EQ(echoPost.area, "FIDOTEST");
    EXPECT_EQ(echoPost.from, "John Smith");
    EXPECT_EQ(echoPost.to, "Tom Gray");
    EXPECT_EQ(echoPost.subject, "Re: Welcome");
    EXPECT_EQ(withoutSerial(echoPost.text, serials),
              "\x01MSGID: 2:250/10 SERIAL\r\n"
              "\x01TZUTC: 0000\r\n"
              "\x01" "CHRS: CP437 2\r\n"
              "Thanks, Tom.\r\n"
              "The board is on the air.\r\n"
              "\r\n"
              "--- Tidewick v0.82b\r\n"
              " * Origin: The Sample Board, Anytown (2:250/10)\r\n"
              "\n\r\n"
              "SEEN-BY: 250/1 10\r"
              "\x01PATH: 250/10\r");

    EXPECT_EQ(netPost.from, "John Smith");
    EXPECT_EQ(netPost.to, "Tom Gray");
    EXPECT_EQ(netPost.subject, "Hello from the board");
    EXPECT_EQ(netPost.destNet, 250);
    EXPECT_EQ(netPost.destNode, 1);
    EXPECT_EQ(netPost.origNode, 10);
    const std::string netText = withoutSerial(netPost.text, serials);
    const std::string ours =
        "\x01INTL 2:250/1 2:250/10\r\n"
        "\x01MSGID: 2:250/10 SERIAL\r\n"
        "\x01TZUTC: 0000\r\n"
        "\x01" "CHRS: CP437 2\r\n"
        "Thanks, Tom.\r\n"
        "The board is on the air.\r\n"
        "\r\n"
        "---\r\n"
        " * Via Tidewick v0.82b\r\n"
        "\r\x01Via 2:250/10 @";  // crashmail's own Via line follows, with its time
    EXPECT_EQ(netText.substr(0, ours.size()), ours);

    ASSERT_EQ(serials.size(), 2u);
    EXPECT_NE(serials[0], serials[1]);
}

}  // namespace
}  // namespace tw::testing
