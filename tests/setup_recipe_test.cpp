// docs/setup.md is a recipe: its command blocks marked "sh setup-recipe" are
// taken from the document as it stands, in order, and run as one script
// under `sh -eu`, with this build's programs first on PATH, the real
// crashmail and binkd, and the node's base directory (NODE_ROOT), binkd's
// spool (FTN_SPOOL), configuration and log and the documents' directory
// (TIDEWICK_DOC) pointed into the source tree and a scratch directory, so
// that nothing is written outside it.
//
// The hub is a second node in the scratch directory: crashmail as its
// tosser, with the echo FIDOTEST, and binkd answering on a free port of
// localhost with the node's session password. Before the recipe runs, the
// hub's sysop writes the welcome message, which the hub's crashmail tosses
// and packs for the node in a ZIP bundle. The recipe's binkd polls fetch it
// and send the callers' posts. Then the outcome the guide promises is
// checked on the files: the welcome stands on the board, the two posts
// reached the hub as it received them, and its tosser puts them into its
// echo area and netmail. Every binkd call is bounded by `timeout`, and the
// hub's binkd by its own.
//
// Skipped when crashmail, binkd, zip or unzip is not installed.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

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

// An executable found on PATH or in the directories given.
std::optional<std::string> findProgram(const std::string& name,
                                       std::vector<std::string> more = {}) {
    const char* path = std::getenv("PATH");
    std::vector<std::string> dirs;
    for (std::string_view rest = path ? path : ""; !rest.empty();) {
        const std::size_t colon = rest.find(':');
        dirs.emplace_back(rest.substr(0, colon));
        rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    }
    dirs.insert(dirs.end(), more.begin(), more.end());
    for (const std::string& dir : dirs) {
        if (dir.empty()) continue;
        const std::filesystem::path candidate = std::filesystem::path(dir) / name;
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error) &&
            (std::filesystem::status(candidate, error).permissions() &
             std::filesystem::perms::owner_exec) != std::filesystem::perms::none)
            return candidate.string();
    }
    return std::nullopt;
}

// A TCP port of localhost that nothing listens on now, 0 where the host
// cannot tell.
int freeLocalPort() {
#ifndef _WIN32
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(s);
    return port;
#else
    return 0;
#endif
}

// A NUL-ended text field of a stored message.
std::string storedField(const std::string& bytes, std::size_t offset, std::size_t width) {
    std::string field = bytes.substr(offset, width);
    return field.substr(0, field.find('\0'));
}

constexpr char kSessionPassword[] = "Tw1ckPw";

// binkd answering calls (-s) in the background with the configuration
// given, for at most five minutes; it ends with the object.
class BinkdServer {
  public:
    BinkdServer(std::string binkd, std::string config, std::string log)
        : binkd_(std::move(binkd)), config_(std::move(config)), log_(std::move(log)) {}
    ~BinkdServer() { stop(); }
    BinkdServer(const BinkdServer&) = delete;
    BinkdServer& operator=(const BinkdServer&) = delete;

    // True once it listens (it says so in its log), within ten seconds.
    bool start() {
        const std::string dir = std::filesystem::path(config_).parent_path().string();
        const ProgramRun run =
            runProgram(dir, "sh",
                       {"-c", "timeout 300 \"$0\" -s \"$1\" </dev/null >\"$2\" 2>&1 & echo $!",
                        binkd_, config_, config_ + ".out"});
        pid_ = run.output.substr(0, run.output.find('\n'));
        if (run.exitCode != 0 || pid_.empty()) return false;
        for (int i = 0; i < 200; ++i) {
            if (exists(log_) && readFile(log_).find("servmgr listen on") != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // What it printed, for a failure message.
    std::string said() const { return exists(config_ + ".out") ? readFile(config_ + ".out") : ""; }

    // Ends binkd and waits (a bounded time) until it has ended.
    void stop() {
        if (pid_.empty()) return;
        runProgram(
            "/", "sh",
            {"-c",
             "kill \"$0\" 2>/dev/null; i=0; while kill -0 \"$0\" 2>/dev/null && [ $i -lt 100 ]; "
             "do sleep 0.05; i=$((i + 1)); done",
             pid_});
        pid_.clear();
    }

  private:
    std::string binkd_;
    std::string config_;
    std::string log_;
    std::string pid_;
};

// The hub 2:250/1 in <scratch>/hub: crashmail with the echo FIDOTEST fed to
// the node, binkd answering on localhost. Its binkd ends with the object.
class Hub {
  public:
    Hub(const ScratchDir& scratch, std::string crashmail, const std::string& binkd, int port)
        : root(scratch.at("hub")),
          server(binkd, root + "/binkd.cfg", root + "/binkd.log"),
          crashmail_(std::move(crashmail)) {
        for (const char* dir : {"", "/inb", "/insecure", "/outb", "/tmp", "/welcome", "/msg",
                                "/msg/netmail", "/msg/bad", "/msg/fidotest"})
            makeDirectory(root + dir);
        writeFile(root + "/crashmail.prefs",
                  "SYSOP \"Tom Gray\"\n"
                  "LOGFILE \"" +
                      root +
                      "/crashmail.log\"\n"
                      "LOGLEVEL 3\n"
                      "DUPEFILE \"" +
                      root +
                      "/crashmail.dupes\" 200\n"
                      "DUPEMODE BAD\n"
                      "DEFAULTZONE 2\n"
                      "INBOUND \"" +
                      root +
                      "/inb\"\n"
                      "OUTBOUND \"" +
                      root +
                      "/outb\"\n"
                      "TEMPDIR \"" +
                      root +
                      "/tmp\"\n"
                      "CREATEPKTDIR \"" +
                      root +
                      "/tmp\"\n"
                      "PACKETDIR \"" +
                      root +
                      "/outb\"\n"
                      "STATSFILE \"" +
                      root +
                      "/crashmail.stats\"\n"
                      "PACKER \"ZIP\" \"zip -q -j %a %f\" \"unzip -q -o -j %a\" \"PK\"\n"
                      "AKA 2:250/1.0\n"
                      "NODE 2:250/10.0 \"ZIP\" \"\"\n"
                      "NETMAIL \"NETMAIL\" 2:250/1.0 MSG \"" +
                      root +
                      "/msg/netmail\"\n"
                      "AREA \"BAD\" 2:250/1.0 MSG \"" +
                      root +
                      "/msg/bad\"\n"
                      "AREA \"FIDOTEST\" 2:250/1.0 MSG \"" +
                      root +
                      "/msg/fidotest\"\n"
                      "EXPORT 2:250/10.0\n");
        writeFile(root + "/binkd.cfg", "log " + root +
                                           "/binkd.log\n"
                                           "loglevel 4\n"
                                           "domain fidonet " +
                                           root +
                                           "/outb 2\n"
                                           "address 2:250/1@fidonet\n"
                                           "sysname \"The Hub\"\n"
                                           "location \"Hubtown\"\n"
                                           "sysop \"Tom Gray\"\n"
                                           "nodeinfo 115200,TCP,BINKP\n"
                                           "iport " +
                                           std::to_string(port) +
                                           "\n"
                                           "bindaddr 127.0.0.1\n"
                                           "inbound " +
                                           root +
                                           "/inb\n"
                                           "inbound-nonsecure " +
                                           root +
                                           "/insecure\n"
                                           "send-if-pwd\n"
                                           "node 2:250/10@fidonet - " +
                                           kSessionPassword + "\n");
    }
    // crashmail's own run in the hub's directory.
    ProgramRun crashmail(const std::vector<std::string>& args) const {
        std::vector<std::string> all = {"SETTINGS", root + "/crashmail.prefs"};
        all.insert(all.end(), args.begin(), args.end());
        ProgramRun run = runProgram(root, crashmail_, all);
        run.output += run.errors;
        return run;
    }

    // The hub's sysop writes the welcome; the hub's tosser puts it into its
    // area and packs it for the node.
    ProgramRun writeWelcome() const {
        writeFile(root + "/welcome.txt",
                  "Welcome to FIDOTEST, Jane.\nThis is a test message from the hub.\n");
        ProgramRun run =
            runProgram(root, "crashwrite",
                       {"DIR", root + "/welcome", "FROMNAME", "Tom Gray", "FROMADDR", "2:250/1",
                        "TONAME", "Jane Doe", "TOADDR", "2:250/10", "SUBJECT", "Welcome", "AREA",
                        "FIDOTEST", "ORIGIN", "The Hub", "TEXT", root + "/welcome.txt"});
        if (run.exitCode != 0) return run;
        return crashmail({"TOSSDIR", root + "/welcome", "NOSECURITY"});
    }

    // The packets in the files the hub's binkd received, ZIP bundles
    // unpacked with unzip.
    std::vector<PackedMessage> received(const std::string& unpackDir) const {
        std::vector<PackedMessage> messages;
        makeDirectory(unpackDir);
        auto take = [&messages](const std::string& file) {
            const Packet packet = readPacket(readFile(file));
            EXPECT_EQ(packet.header.destination.net, 250) << file;
            EXPECT_EQ(packet.header.destination.node, 1) << file;
            messages.insert(messages.end(), packet.messages.begin(), packet.messages.end());
        };
        for (const std::string& name : directoryNames(root + "/inb")) {
            const std::string file = root + "/inb/" + name;
            if (readFile(file).starts_with("PK")) {
                const std::string into = unpackDir + "/" + name;
                makeDirectory(into);
                const ProgramRun unzip = runProgram(into, "unzip", {"-q", file});
                EXPECT_EQ(unzip.exitCode, 0) << unzip.output << unzip.errors;
                for (const std::string& packet : directoryNames(into)) take(into + "/" + packet);
            } else {
                take(file);
            }
        }
        return messages;
    }

    std::string root;
    BinkdServer server;

  private:
    std::string crashmail_;
};

TEST(SetupRecipe, RunsAsWrittenAndTheTestMailGoesBothWaysOverBinkp) {
    const auto crashmail = findCrashmail();
    if (!crashmail)
        GTEST_SKIP() << "crashmail (Crashmail II) is not installed: apt-get install crashmail";
    const auto binkd = findProgram("binkd", {"/usr/sbin"});
    if (!binkd) GTEST_SKIP() << "binkd is not installed: apt-get install binkd";
    // The recipe's packer lines name them by their full path.
    if (!std::filesystem::exists("/usr/bin/zip") || !std::filesystem::exists("/usr/bin/unzip"))
        GTEST_SKIP() << "zip or unzip is not installed: apt-get install zip unzip";
    const int port = freeLocalPort();
    if (port == 0) GTEST_SKIP() << "no TCP port on localhost for the hub";

    int blocks = 0;
    const std::string script =
        recipeScript(readFile(std::string(TIDEWICK_SOURCE_DIR) + "/docs/setup.md"), blocks);
    ASSERT_GE(blocks, 11) << "docs/setup.md has lost its marked recipe blocks";

    ScratchDir scratch;
    Hub hub(scratch, *crashmail, *binkd, port);
    const ProgramRun written = hub.writeWelcome();
    ASSERT_EQ(written.exitCode, 0) << written.output << written.errors;
    ASSERT_TRUE(exists(hub.root + "/outb/00fa000a.flo")) << written.output;
    ASSERT_TRUE(hub.server.start()) << "the hub's binkd does not listen on port " << port << ":\n"
                                    << hub.server.said();

    // binkd as the recipe calls it, bounded.
    makeDirectory(scratch.at("bin"));
    writeFile(scratch.at("bin/binkd"), "#!/bin/sh\nexec timeout 60 '" + *binkd + "' \"$@\"\n");
    std::filesystem::permissions(scratch.at("bin/binkd"), std::filesystem::perms::owner_all);

    writeFile(scratch.at("recipe.sh"), script);
    const std::string node = scratch.at("node");
    const std::string spool = scratch.at("ftn");
    const std::string bin = std::filesystem::path(TWIMPORT_PATH).parent_path().string();
    const char* path = std::getenv("PATH");
    ProgramRun run =
        runProgram(scratch.path, "sh", {"-eu", scratch.at("recipe.sh")},
                   {{"PATH", scratch.at("bin") + ":" + bin + ":" + (path ? path : "/usr/bin:/bin")},
                    {"NODE_ROOT", node},
                    {"FTN_SPOOL", spool},
                    {"BINKD_CFG", scratch.at("binkd.cfg")},
                    {"BINKD_LOG", scratch.at("binkd.log")},
                    {"HUB_HOST", "127.0.0.1:" + std::to_string(port)},
                    {"HUB_PASSWORD", kSessionPassword},
                    {"TIDEWICK_DOC", TIDEWICK_SOURCE_DIR},
                    {"HOME", scratch.path},
                    {"TMPDIR", scratch.path},
                    {"TZ", "UTC"}});
    hub.server.stop();
    const std::string said = run.output + run.errors;
    ASSERT_EQ(run.exitCode, 0) << said;
    EXPECT_NE(said.find("node-batch: nothing to send"), std::string::npos) << said;
    EXPECT_NE(said.find("pwd protected session"), std::string::npos) << said;
    EXPECT_NE(said.find("Unarchiving"), std::string::npos) << "the hub's mail came as a bundle:\n"
                                                           << said;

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
    const std::string programLog = readFile(node + "/log/tidewick.log");
    EXPECT_TRUE(std::regex_search(
        programLog,
        std::regex(
            R"(\n[0-9-]{10} [0-9:]{8} twimport\[\d+\]   Importing New FidoNet Messages: 1 Message Imported\n)")))
        << programLog;
    EXPECT_TRUE(std::regex_search(
        programLog,
        std::regex(
            R"(\n[0-9-]{10} [0-9:]{8} twexport\[\d+\]   Exporting New RBBS Messages: 1 Message Exported\n)")))
        << programLog;

    // binkd sent everything: only crashmail's index stays in the outbound.
    // What the node's binkd received came in a session with the password,
    // and so did the node's mail at the hub.
    EXPECT_EQ(directoryNames(spool + "/outb"), std::vector<std::string>{"cmindex"}) << said;
    EXPECT_TRUE(directoryNames(spool + "/insecure").empty());
    EXPECT_TRUE(directoryNames(spool + "/inb").empty()) << said;
    EXPECT_TRUE(directoryNames(hub.root + "/insecure").empty());
    // No password in what binkd logged or said.
    for (const std::string& log :
         {said, readFile(scratch.at("binkd.log")), readFile(hub.root + "/binkd.log")})
        EXPECT_EQ(log.find(kSessionPassword), std::string::npos);

    // The hub received the two posts, and nothing else.
    const std::vector<PackedMessage> sent = hub.received(scratch.at("unpacked"));
    ASSERT_EQ(sent.size(), 2u) << said;
    const PackedMessage& echoPost = sent[0].area.empty() ? sent[1] : sent[0];
    const PackedMessage& netPost = sent[0].area.empty() ? sent[0] : sent[1];
    std::vector<std::string> serials;

    EXPECT_EQ(echoPost.area, "FIDOTEST");
    EXPECT_EQ(echoPost.from, "John Smith");
    EXPECT_EQ(echoPost.to, "Tom Gray");
    EXPECT_EQ(echoPost.subject, "Re: Welcome");
    // The post replies to the welcome: it carries the MSGID that crashwrite
    // gave the welcome and the board kept (its 0x01 doubled there).
    std::smatch welcomeMsgid;
    const std::regex keptMsgid("\x01\x01MSGID: (2:250/1\\.0 [0-9a-f]{8})");
    ASSERT_TRUE(std::regex_search(welcome.bytes, welcomeMsgid, keptMsgid));
    EXPECT_EQ(withoutSerial(echoPost.text, serials),
              "\x01MSGID: 2:250/10 SERIAL\r\n"
              "\x01REPLY: " +
                  welcomeMsgid[1].str() +
                  "\r\n"
                  "\x01TZUTC: 0000\r\n"
                  "\x01"
                  "CHRS: CP437 2\r\n"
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
        "\x01"
        "CHRS: CP437 2\r\n"
        "Thanks, Tom.\r\n"
        "The board is on the air.\r\n"
        "\r\n"
        "---\r\n"
        "\x01Via 2:250/10 @";  // option I: the board's Via line is a control line
    EXPECT_EQ(netText.substr(0, ours.size()), ours);
    // Its time stamp, then crashmail's own Via line, with its time.
    const std::string stamp = netText.substr(ours.size(), 15);
    EXPECT_EQ(stamp.find_first_not_of("0123456789", 0), 8u) << stamp;
    EXPECT_EQ(stamp.find_first_not_of("0123456789", 9), std::string::npos) << stamp;
    const std::string rest = ".UTC Tidewick 0.82b\r\n\r\x01Via 2:250/10 @";
    EXPECT_EQ(netText.substr(ours.size() + stamp.size(), rest.size()), rest);

    ASSERT_EQ(serials.size(), 2u);
    EXPECT_NE(serials[0], serials[1]);

    // The hub's tosser puts the echo post into its area, beside its own
    // welcome, and the netmail into its netmail.
    const ProgramRun toss = hub.crashmail({"TOSS"});
    ASSERT_EQ(toss.exitCode, 0) << toss.output;
    std::vector<std::string> hubEcho, hubNetmail;
    for (const std::string& name : directoryNames(hub.root + "/msg/fidotest")) {
        const std::string bytes = readFile(hub.root + "/msg/fidotest/" + name);
        hubEcho.push_back(storedField(bytes, 0, 36) + " / " + storedField(bytes, 72, 72));
        if (storedField(bytes, 0, 36) == "John Smith") {
            EXPECT_NE(bytes.find("Thanks, Tom.\r\nThe board is on the air.\r\n"), std::string::npos)
                << name;
        }
    }
    for (const std::string& name : directoryNames(hub.root + "/msg/netmail")) {
        const std::string bytes = readFile(hub.root + "/msg/netmail/" + name);
        hubNetmail.push_back(storedField(bytes, 0, 36) + " to " + storedField(bytes, 36, 36) +
                             " / " + storedField(bytes, 72, 72));
    }
    EXPECT_EQ(hubEcho, (std::vector<std::string>{"Tom Gray / Welcome", "John Smith / Re: Welcome"}))
        << toss.output;
    EXPECT_EQ(hubNetmail, std::vector<std::string>{"John Smith to Tom Gray / Hello from the board"})
        << toss.output;

    // A system without the password (2:250/99) calls the node's binkd, as
    // the service answers it on the Internet, and sends a packet of echo
    // mail. It lands in the unsecure inbound, which the tosser never reads:
    // the next cycle puts nothing onto the board.
    const int nodePort = freeLocalPort();
    ASSERT_NE(nodePort, 0);
    const std::string nodeServerConfig = scratch.at("binkd-server.cfg");
    writeFile(nodeServerConfig, readFile(scratch.at("binkd.cfg")) + "iport " +
                                    std::to_string(nodePort) + "\nbindaddr 127.0.0.1\n");
    BinkdServer nodeServer(*binkd, nodeServerConfig, scratch.at("binkd.log"));
    ASSERT_TRUE(nodeServer.start()) << nodeServer.said();
    const std::string stranger = scratch.at("stranger");
    makeDirectory(stranger);
    makeDirectory(stranger + "/outb");
    makeDirectory(stranger + "/inb");
    writeFile(stranger + "/spoof.txt", "Not from the hub.\n");
    const ProgramRun spoof =
        runProgram(stranger, "crashwrite",
                   {"DIR", stranger, "FROMNAME", "Tom Gray", "FROMADDR", "2:250/1", "TONAME", "All",
                    "TOADDR", "2:250/10", "SUBJECT", "Spoofed", "AREA", "FIDOTEST", "ORIGIN",
                    "The Hub", "TEXT", stranger + "/spoof.txt"});
    ASSERT_EQ(spoof.exitCode, 0) << spoof.output << spoof.errors;
    for (const std::string& name : directoryNames(stranger)) {
        if (name.ends_with(".pkt"))
            std::filesystem::rename(stranger + "/" + name, stranger + "/outb/00fa000a.out");
    }
    ASSERT_TRUE(exists(stranger + "/outb/00fa000a.out"));
    writeFile(stranger + "/binkd.cfg", "log " + stranger +
                                           "/binkd.log\n"
                                           "domain fidonet " +
                                           stranger +
                                           "/outb 2\n"
                                           "address 2:250/99@fidonet\n"
                                           "sysname \"Stranger\"\n"
                                           "sysop \"Somebody\"\n"
                                           "location \"Elsewhere\"\n"
                                           "nodeinfo 115200,TCP,BINKP\n"
                                           "inbound " +
                                           stranger +
                                           "/inb\n"
                                           "inbound-nonsecure " +
                                           stranger +
                                           "/inb\n"
                                           "node 2:250/10@fidonet 127.0.0.1:" +
                                           std::to_string(nodePort) + " -\n");
    const ProgramRun call = runProgram(stranger, scratch.at("bin/binkd"),
                                       {"-p", "-P", "2:250/10", stranger + "/binkd.cfg"});
    nodeServer.stop();
    ASSERT_EQ(call.exitCode, 0) << call.output << call.errors;
    ASSERT_FALSE(exists(stranger + "/outb/00fa000a.out"))
        << "the node's binkd did not take the packet:\n"
        << readFile(stranger + "/binkd.log");
    EXPECT_EQ(directoryNames(spool + "/insecure").size(), 1u);
    EXPECT_TRUE(directoryNames(spool + "/inb").empty());

    // The cycle as the packaged systemd service runs it: its settings and
    // command, with the node's directory for the guide's, on systemd's PATH
    // (this build's programs first, as they are not installed).
    std::string service =
        readFile(std::string(TIDEWICK_SOURCE_DIR) + "/examples/node-batch.service");
    for (std::size_t at; (at = service.find("/srv/fidonode")) != std::string::npos;)
        service.replace(at, std::string_view("/srv/fidonode").size(), node);
    std::vector<std::pair<std::string, std::string>> environment = {
        {"PATH", bin + ":/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"},
        {"TZ", "UTC"}};
    std::string command;
    for (std::size_t start = 0; start < service.size();) {
        std::size_t end = service.find('\n', start);
        if (end == std::string::npos) end = service.size();
        const std::string line = service.substr(start, end - start);
        start = end + 1;
        if (line.starts_with("Environment=")) {
            const std::string setting = line.substr(std::string_view("Environment=").size());
            environment.emplace_back(setting.substr(0, setting.find('=')),
                                     setting.substr(setting.find('=') + 1));
        } else if (line.starts_with("ExecStart=")) {
            command = line.substr(std::string_view("ExecStart=").size());
        }
    }
    ASSERT_EQ(command, node + "/bin/node-batch.sh");
    if (const auto analyze = findProgram("systemd-analyze", {})) {
        makeDirectory(scratch.at("units"));
        writeFile(scratch.at("units/node-batch.service"), service);
        writeFile(scratch.at("units/node-batch.timer"),
                  readFile(std::string(TIDEWICK_SOURCE_DIR) + "/examples/node-batch.timer"));
        const ProgramRun verify =
            runProgram(scratch.at("units"), *analyze,
                       {"verify", "--man=no", "node-batch.service", "node-batch.timer"});
        EXPECT_EQ(verify.exitCode, 0) << verify.output << verify.errors;
    }
    run = runProgram(scratch.path, command, {}, environment);
    ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
    const Chain after = readChain(readFile(node + "/board/fidotest.msg"));
    ASSERT_EQ(after.messages.size(), 2u) << run.output;  // the welcome and the post's sent copy
    for (const ChainMessage& message : after.messages)
        EXPECT_NE(trimmed(message.bytes.substr(75, 25)), "SPOOFED") << run.output;
    EXPECT_EQ(directoryNames(spool + "/insecure").size(), 1u);
}

}  // namespace
}  // namespace tw::testing
