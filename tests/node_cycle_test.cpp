// Whole mail cycles of a node, in the orders a sysop's batch job may run
// them: crashmail as the tosser, twimport and twexport of this build, a
// linked node that sends echomail and netmail every cycle, and callers who
// post in both conferences between cycles. The conferences are small, so
// that the pack has work every cycle, with posts among the oldest messages.
//
// After every step the test checks what no order may ever do, and at the
// end what every order must have done:
//   - every caller's post leaves exactly once, and nothing else leaves;
//   - every incoming message comes onto the board, and stands there once:
//     never twice at a time, never again after the pack has taken it;
//   - no stored message goes from a directory before its message is on the
//     board, and outgoing mail never before the tosser has sent it; a
//     post's copy comes onto the board only after it has left;
//   - a private post never stands on the board as a public one;
//   - mail of 2026 is dated 26, on the board and on the way out.
//
// Skipped only when crashmail is not installed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tests/support/board_builder.h"
#include "tests/support/crashmail_node.h"
#include "tests/support/fido_packet.h"
#include "tests/support/program_run.h"
#include "tests/support/scratch_dir.h"

namespace tw::testing {
namespace {

constexpr int kCycles = 4;
constexpr int kDrainCycles = 2;  // without new mail or posts, for the last copies

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

std::string trimmed(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

int wordAt(std::string_view bytes, std::size_t offset) {
    return static_cast<std::uint8_t>(bytes[offset]) |
           (static_cast<std::uint8_t>(bytes[offset + 1]) << 8);
}

// A stored message of a directory, as far as the checks need it.
struct StoredFile {
    std::string key;        // the subject, upper case
    bool outgoing = false;  // written on this node (origin 250/10)
    bool sent = false;
};

std::map<std::string, StoredFile> storedFiles(const std::string& directory) {
    std::map<std::string, StoredFile> files;
    for (const std::string& name : directoryNames(directory)) {
        const std::string bytes = readFile(directory + "/" + name);
        if (bytes.size() < kStoredHeaderSize) continue;
        StoredFile file;
        const std::string subject = bytes.substr(72, 72);
        file.key = upper(subject.substr(0, subject.find('\0')));
        file.outgoing = wordAt(bytes, 172) == 250 && wordAt(bytes, 168) == 10;
        file.sent = (wordAt(bytes, 186) & 0x0008) != 0;
        files[name] = file;
    }
    return files;
}

struct Order {
    const char* name;
    std::vector<std::string> steps;  // "toss", "import", "export", "scan"
    bool keep = false;  // option F in both areas: the stored messages stay, trimmed to the limit
};

void PrintTo(const Order& order, std::ostream* os) { *os << order.name; }

class NodeCycle : public ::testing::TestWithParam<Order> {
  protected:
    void SetUp() override {
        const auto found = findCrashmail();
        if (!found)
            GTEST_SKIP() << "crashmail (Crashmail II) is not installed: apt-get install crashmail";
        crashmail = *found;
        node = setUpCrashmailNode(scratch.path, {});
        writeFile(scratch.at("MESSAGES"), messagesFileImage("", 0, 20));
        writeFile(scratch.at("NETMSGS"), messagesFileImage("", 0, 20));
        writeFile(scratch.at("USERS"), usersFileImage(16, {}));
        const std::string keep = GetParam().keep ? "F" : "";
        writeFile(scratch.at("TIDEWICK.CFG"),
                  "John Sysop\nJOHN SYSOP\n2:250/10\nTidewick Test Board\n"
                  "TIDE.TEST,MESSAGES,USERS,3,ECHO," +
                      keep +
                      "\n"
                      "NETMAIL,NETMSGS,USERS,3,NETMAIL,ML" +
                      keep + "\n");
    }

    // The link's mail of one cycle: two echo messages and a private netmail.
    void linkSends(int cycle) {
        Packet packet;
        packet.header.origin = {2, 250, 20, 0};
        packet.header.destination = {2, 250, 10, 0};
        packet.header.year = 2026;
        for (const char* which : {"a", "b", ""}) {
            PackedMessage m;
            m.origNet = m.destNet = 250;
            m.origNode = 20;
            m.destNode = 10;
            m.date = "23 Dec 26  22:46:07";
            m.from = "Remote Sender";
            const std::string subject =
                "In " + std::to_string(cycle) + (*which ? " echo " : " net") + which;
            m.subject = subject;
            if (*which) {
                char msgid[9];
                std::snprintf(msgid, sizeof msgid, "%08x", 0x1000 * cycle + *which);
                m.to = "All";
                m.area = "TIDE.TEST";
                m.text = std::string("\x01MSGID: 2:250/20 ") + msgid +
                         "\rHello\r--- LinkMail\r"
                         " * Origin: The Link (2:250/20)\rSEEN-BY: 250/10 20\r\x01PATH: 250/20\r";
            } else {
                m.to = "John Doe";
                m.attribute = 0x0001;  // Private
                m.text = "\x01INTL 2:250/10 2:250/20\rJust between us.\r";
            }
            incoming.insert(upper(subject));
            if (!*which) privateKeys.insert(upper(subject));
            packet.messages.push_back(m);
        }
        dropInboundPacket(node, writePacket(packet), 0x1000 + cycle);
    }

    // Callers post in both conferences: two public echo posts, a private
    // netmail.
    void callersPost(int cycle) {
        RbbsMessage post;
        post.from = "JOHN DOE";
        post.to = "REMOTE SENDER";
        post.date = "12-23-26";
        post.time = "22:46";
        post.text = "Hello from the board\xE3";
        for (const char* which : {"A", "B"}) {
            post.subject = "POST " + std::to_string(cycle) + " ECHO " + which;
            enterNativeMessage(scratch.at("MESSAGES"), post);
            posts.insert(post.subject);
        }
        post.subject = "POST " + std::to_string(cycle) + " NET";
        post.status = '*';
        post.text = "250/20\xE3Private words\xE3";
        enterNativeMessage(scratch.at("NETMSGS"), post);
        posts.insert(post.subject);
        privateKeys.insert(post.subject);
    }

    void runStep(const std::string& step, const std::string& where) {
        const auto echoBefore = storedFiles(node.echoArea);
        const auto netBefore = storedFiles(node.netmailArea);
        ProgramRun run;
        if (step == "toss" || step == "scan") {
            run = runCrashmail(crashmail, node, step == "toss" ? "TOSS" : "SCAN");
            ASSERT_EQ(run.exitCode, 0) << where << run.output;
        } else {
            run = runProgram(scratch.path, step == "import" ? TWIMPORT_PATH : TWEXPORT_PATH,
                             {"TIDEWICK.CFG"});
            ASSERT_TRUE(run.exitCode == 0 || (step == "export" && run.exitCode == 2))
                << where << run.output;
        }
        if (step == "scan") takeOutbound(where);
        checkBoard(where + "\n" + run.output);
        checkGone(echoBefore, storedFiles(node.echoArea), where);
        checkGone(netBefore, storedFiles(node.netmailArea), where);
    }

    // What the tosser sent, taken away as the mailer would.
    void takeOutbound(const std::string& where) {
        for (const std::string& name : outboundPacketNames(node)) {
            const std::string path = node.outbound + "/" + name;
            for (const PackedMessage& m : readPacket(readFile(path)).messages) {
                const std::string key = upper(m.subject);
                ++sent[key];
                EXPECT_TRUE(posts.count(key)) << where << ": " << key << " left, but is no post";
                EXPECT_EQ(m.date.substr(0, 9), "23 Dec 26") << where << ": " << key;
            }
            std::remove(path.c_str());
        }
    }

    enum class Seen { OnBoard, Gone };

    // The imported messages of both conferences against what came before.
    void checkBoard(const std::string& where) {
        std::set<std::string> now;
        for (const char* file : {"MESSAGES", "NETMSGS"}) {
            for (const ChainMessage& m : readChain(readFile(scratch.at(file))).messages) {
                const std::string key = trimmed(m.bytes.substr(75, 25));
                if (privateKeys.count(key)) {
                    EXPECT_EQ(m.bytes[0], '*') << where << ": " << key << " stands as public";
                }
                if (!m.imported()) continue;
                EXPECT_EQ(m.bytes.substr(67, 8), "12-23-26") << where << ": " << key;
                EXPECT_TRUE(now.insert(key).second)
                    << where << ": " << key << " twice on the board";
            }
        }
        for (const std::string& key : now) {
            const auto it = seen.find(key);
            if (it != seen.end() && it->second == Seen::Gone) {
                ADD_FAILURE() << where << ": " << key << " came onto the board again";
            }
            if (it == seen.end() && posts.count(key)) {
                EXPECT_EQ(sent[key], 1)
                    << where << ": the copy of " << key << " came before it left";
            }
            seen[key] = Seen::OnBoard;
        }
        for (auto& [key, state] : seen) {
            if (!now.count(key)) state = Seen::Gone;
        }
    }

    void checkGone(const std::map<std::string, StoredFile>& before,
                   const std::map<std::string, StoredFile>& after, const std::string& where) {
        for (const auto& [name, file] : before) {
            if (after.count(name)) continue;
            if (file.outgoing) {
                EXPECT_TRUE(file.sent) << where << ": " << name << " (" << file.key
                                       << ") deleted before the tosser sent it";
            } else {
                EXPECT_TRUE(seen.count(file.key))
                    << where << ": " << name << " (" << file.key << ") deleted, never on the board";
            }
        }
    }

    ScratchDir scratch;
    std::string crashmail;
    CrashmailNode node;
    std::set<std::string> incoming, posts, privateKeys;
    std::map<std::string, int> sent;
    std::map<std::string, Seen> seen;
};

TEST_P(NodeCycle, EveryPostLeavesOnceAndEveryMessageStandsOnTheBoardOnce) {
    for (int cycle = 1; cycle <= kCycles + kDrainCycles; ++cycle) {
        if (cycle <= kCycles) {
            linkSends(cycle);
            callersPost(cycle);
        }
        for (const std::string& step : GetParam().steps) {
            runStep(step, "cycle " + std::to_string(cycle) + ", " + step);
            if (HasFatalFailure()) return;
        }
    }
    for (const std::string& key : posts) EXPECT_EQ(sent[key], 1) << key << " left so often";
    for (const std::string& key : incoming)
        EXPECT_TRUE(seen.count(key)) << key << " never on the board";
    for (const std::string& key : posts) EXPECT_TRUE(seen.count(key)) << key << " never came back";
    EXPECT_TRUE(directoryNames(node.inbound).empty());
    EXPECT_TRUE(directoryNames(node.badArea).empty()) << "dupes or unknown areas";
}

INSTANTIATE_TEST_SUITE_P(
    Orders, NodeCycle,
    ::testing::Values(Order{"TossImportExportScan", {"toss", "import", "export", "scan"}},
                      Order{"ExportScanTossImport", {"export", "scan", "toss", "import"}},
                      // twimport between twexport and the tosser's scan
                      Order{"ExportTossImportScan", {"export", "toss", "import", "scan"}},
                      // Under F the callers' posts and the tossed mail take their
                      // numbers from the same range.
                      Order{"KeptTossImportExportScan", {"toss", "import", "export", "scan"}, true},
                      Order{"KeptExportScanTossImport", {"export", "scan", "toss", "import"}, true},
                      Order{
                          "KeptExportTossImportScan", {"export", "toss", "import", "scan"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tw::testing
