// The board and a real FidoNet tosser (Crashmail II, `crashmail`) on one
// node: what the tosser writes into the *.MSG directories, what it sends
// from them, and the whole road of a message from a linked node into the
// board and of a board reply back out to the linked node.
//
// The tosser is found on PATH; the tests are skipped only when it is not
// installed.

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
#include "tests/support/crashmail_node.h"
#include "tests/support/fido_packet.h"
#include "tests/support/scratch_dir.h"

namespace tw::testing {
namespace {

constexpr std::uint16_t kPrivateBit = 0x0001;
constexpr std::uint16_t kCrashBit = 0x0002;
constexpr std::uint16_t kSentBit = 0x0008;
constexpr std::uint16_t kFileAttachedBit = 0x0010;
constexpr std::uint16_t kLocalBit = 0x0100;

constexpr int kExportedExitCode = 2;

// ---------------------------------------------------------------------------
// Stored messages as read back from the directories (offsets of FTS-0001).

int wordAt(std::string_view bytes, std::size_t offset) {
    return static_cast<std::uint8_t>(bytes[offset]) |
           (static_cast<std::uint8_t>(bytes[offset + 1]) << 8);
}

std::string fieldText(std::string_view header, std::size_t offset, std::size_t width) {
    const std::string_view field = header.substr(offset, width);
    return std::string(field.substr(0, field.find('\0')));
}

struct StoredFile {
    std::string header;  // 190 bytes
    std::string text;    // from offset 190 up to the first NUL
    std::string tail;    // the bytes from that NUL on
    std::string from() const { return fieldText(header, 0, 36); }
    std::string to() const { return fieldText(header, 36, 36); }
    std::string subject() const { return fieldText(header, 72, 72); }
    std::string date() const { return fieldText(header, 144, 20); }
    int word(std::size_t offset) const { return wordAt(header, offset); }
    int attribute() const { return word(186); }
};

StoredFile readStored(const std::string& hostPath) {
    const std::string bytes = readFile(hostPath);
    if (bytes.size() < kStoredHeaderSize) throw std::runtime_error("short stored message " + hostPath);
    StoredFile file;
    file.header = bytes.substr(0, kStoredHeaderSize);
    const std::size_t nul = bytes.find('\0', kStoredHeaderSize);
    file.text = bytes.substr(kStoredHeaderSize, nul == std::string::npos ? std::string::npos
                                                                           : nul - kStoredHeaderSize);
    if (nul != std::string::npos) file.tail = bytes.substr(nul);
    return file;
}

std::vector<std::string> msgFiles(const std::string& hostDirectory) {
    std::vector<std::string> names;
    for (const std::string& name : directoryNames(hostDirectory)) {
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (lower.size() > 4 && lower.ends_with(".msg")) names.push_back(name);
    }
    return names;
}

// A stored message as a mail reader on the node would leave it, addressed
// to the link (netmail) or to the echo area (destination = our node).
std::string storedFile(std::uint16_t attribute, std::string subject, std::uint16_t destNode = 10) {
    StoredMessage m;
    m.from = "John Doe";
    m.to = "Remote Sender";
    m.subject = std::move(subject);
    m.date = "06 Mar 91  10:00:00";
    m.origZone = m.destZone = 2;
    m.origNet = m.destNet = 250;
    m.origNode = 10;
    m.destNode = destNode;
    m.attribute = attribute;
    m.body = "Some text\r";
    m.body.push_back('\0');
    return storedMessageImage(m);
}

// ---------------------------------------------------------------------------
// The board's messages file, read back and written to as the board would.

std::string trimmedField(std::string_view record, std::size_t offset, std::size_t width) {
    std::string text(record.substr(offset, width));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

struct BoardEntry {
    int number = 0;
    bool imported = false;
    bool active = false;
    std::string from;
    std::string to;
    std::string subject;
};

// The messages on the chain, from the first header record to the next free
// record.
std::vector<BoardEntry> boardChain(const std::string& image) {
    std::vector<BoardEntry> entries;
    for (const ChainMessage& message : readChain(image).messages) {
        const std::string_view header = std::string_view(message.bytes).substr(0, kBoardRecordSize);
        BoardEntry entry;
        entry.number = message.number;
        entry.imported = message.imported();
        entry.active = message.active();
        entry.from = trimmedField(header, 5, 31);
        entry.to = trimmedField(header, 36, 22);
        entry.subject = trimmedField(header, 75, 25);
        entries.push_back(entry);
    }
    return entries;
}

// ---------------------------------------------------------------------------
// What the linked node 2:250/20 sends: two echo messages and one netmail.

PackedMessage echoFromLink(std::string from, std::string to, std::string subject,
                           std::string msgid, std::string body) {
    PackedMessage m;
    m.origNet = m.destNet = 250;
    m.origNode = 20;
    m.destNode = 10;
    m.from = std::move(from);
    m.to = std::move(to);
    m.subject = std::move(subject);
    m.area = "TIDE.TEST";
    m.text = "\x01MSGID: 2:250/20 " + msgid + "\r" + body +
             "--- LinkMail\r * Origin: The Link (2:250/20)\rSEEN-BY: 250/10 20\r\x01PATH: 250/20\r";
    return m;
}

Packet packetFromLink(std::vector<PackedMessage> messages) {
    Packet packet;
    packet.header.origin = {2, 250, 20, 0};
    packet.header.destination = {2, 250, 10, 0};
    packet.messages = std::move(messages);
    return packet;
}

Packet linkMail() {
    PackedMessage netmail;
    netmail.origNet = netmail.destNet = 250;
    netmail.origNode = 20;
    netmail.destNode = 10;
    netmail.attribute = kPrivateBit;
    netmail.date = "05 Mar 91  14:24:07";
    netmail.from = "Remote Sender";
    netmail.to = "John Doe";
    netmail.subject = "Private note";
    netmail.text = "\x01INTL 2:250/10 2:250/20\rJust between us.\r";
    PackedMessage second = echoFromLink("Another Person", "Remote Sender", "Second echo",
                                        "1234567a", "Line A\r");
    second.date = "05 Mar 91  14:23:07";
    return packetFromLink({echoFromLink("Remote Sender", "All", "First echo", "12345679",
                                        "Hello there\rSecond line\r"),
                           second, netmail});
}

// ---------------------------------------------------------------------------

class CrashmailNodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto found = findCrashmail();
        if (!found) GTEST_SKIP() << "crashmail (Crashmail II) is not installed: apt-get install crashmail";
        crashmail = *found;
    }

    void startNode(const CrashmailSettings& settings = {}) {
        node = setUpCrashmailNode(scratch.path, settings);
    }

    void toss(const Packet& packet) {
        dropInboundPacket(node, writePacket(packet), ++packetSerial);
        const ProgramRun run = runCrashmail(crashmail, node, "TOSS");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        ASSERT_TRUE(directoryNames(node.inbound).empty()) << run.output;
        ASSERT_TRUE(directoryNames(node.badArea).empty()) << run.output;
    }

    // Runs SCAN and returns every packet it left, removing them so that the
    // next scan shows only what it added.
    std::vector<Packet> scan() {
        const ProgramRun run = runCrashmail(crashmail, node, "SCAN");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        std::vector<Packet> packets;
        lastScanPackets = outboundPacketNames(node);
        for (const std::string& name : lastScanPackets) {
            packets.push_back(readPacket(readFile(node.outbound + "/" + name)));
            std::remove((node.outbound + "/" + name).c_str());
        }
        lastScanOutput = run.output;
        return packets;
    }

    ScratchDir scratch;
    std::string crashmail;
    CrashmailNode node;
    unsigned packetSerial = 0x1000;
    std::string lastScanOutput;
    std::vector<std::string> lastScanPackets;
};

std::vector<PackedMessage> allMessages(const std::vector<Packet>& packets) {
    std::vector<PackedMessage> messages;
    for (const Packet& p : packets) messages.insert(messages.end(), p.messages.begin(), p.messages.end());
    return messages;
}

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
        {"1.msg", kLocalBit, false},           // never a message to the tosser
        {"2.msg", kLocalBit, true},
        {"3.MSG", kLocalBit, false},           // listed, but opened as 3.msg
        {"4.msg", 0, false},                   // not Local
        {"5.msg", kLocalBit | kSentBit, false},
        {"6.msg", kLocalBit | kPrivateBit, true},
    };
    for (const Case& c : cases) writeFile(node.echoArea + "/" + c.name, storedFile(c.attribute, c.name));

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

// ---------------------------------------------------------------------------
// The board on the node: twimport and twexport between the tosser's runs.

class BoardOnCrashmailNode : public CrashmailNodeTest {
protected:
    void startBoard(std::string_view echoOptions, std::string_view netmailOptions,
                    const CrashmailSettings& settings = {}, std::string_view moreAreaLines = "") {
        startNode(settings);
        writeFile(scratch.at("MESSAGES"), messagesFileImage("", 0, 20));
        writeFile(scratch.at("NETMSGS"), messagesFileImage("", 0, 20));
        writeFile(scratch.at("USERS"), usersFileImage(16, {}));
        writeFile(scratch.at("TIDEWICK.CFG"),
                  "; Tidewick on the crashmail node\n"
                  "John Sysop\n"
                  "JOHN SYSOP\n"
                  "2:250/10\n"
                  "Tidewick Test Board\n"
                  "TIDE.TEST,MESSAGES,USERS,100,ECHO," + std::string(echoOptions) + "\n"
                  "NETMAIL,NETMSGS,USERS,100,NETMAIL," + std::string(netmailOptions) + "\n" +
                  std::string(moreAreaLines));
    }

    ProgramRun twimport(std::vector<std::string> extra = {}) {
        extra.insert(extra.begin(), "TIDEWICK.CFG");
        return runProgram(scratch.path, TWIMPORT_PATH, extra);
    }
    ProgramRun twexport(std::vector<std::string> extra = {},
                        const std::vector<std::pair<std::string, std::string>>& environment = {}) {
        extra.insert(extra.begin(), "TIDEWICK.CFG");
        return runProgram(scratch.path, TWEXPORT_PATH, extra, environment);
    }

    std::vector<BoardEntry> echoBoard() { return boardChain(readFile(scratch.at("MESSAGES"))); }
    std::vector<BoardEntry> netmailBoard() { return boardChain(readFile(scratch.at("NETMSGS"))); }
};

std::vector<std::string> subjectsOf(const std::vector<BoardEntry>& chain) {
    std::vector<std::string> subjects;
    for (const BoardEntry& e : chain) subjects.push_back(e.subject);
    return subjects;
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
    const std::vector<std::string> keptEcho = keep ? std::vector<std::string>{"2.msg", "3.msg"}
                                                   : std::vector<std::string>{};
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
    EXPECT_EQ(textLines(echo.text),
              (std::vector<std::string>{"Hello back", "Second reply line", "",
                                        "--- Tidewick v0.82b",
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

// Every packet of every zone's outbound, by its path below the node's root;
// the packets are taken away.
std::map<std::string, Packet> takeAllPackets(const CrashmailNode& node) {
    std::map<std::string, Packet> packets;
    for (const std::string& path : allZonePackets(node)) {
        packets[path] = readPacket(readFile(node.root + "/" + path));
        std::remove((node.root + "/" + path).c_str());
    }
    return packets;
}

// The lines of a packed text with the MSGID serial (eight hexadecimal
// digits, taken from the clock on a fresh node) replaced by "<serial>".
std::vector<std::string> linesWithSerial(const std::string& text, const std::string& origin) {
    std::vector<std::string> lines = textLines(text);
    const std::string key = "\x01MSGID: " + origin + " ";
    for (std::string& line : lines) {
        if (line.starts_with(key) && line.size() == key.size() + 8 &&
            line.find_first_not_of("0123456789abcdef", key.size()) == std::string::npos) {
            line = key + "<serial>";
        }
    }
    return lines;
}

struct TwoZoneCase {
    const char* name;
    const char* netmailOptions;
    std::vector<std::string> zoneOneLines;  // the text before the trailer
    std::vector<std::string> pointLines;
    std::string viaLine;  // the board's Via line, its time stamp as <stamp>
};

// A line "^AVia <address> @YYYYMMDD.HHMMSS.UTC ..." with the digits of the
// stamp replaced by "<stamp>".
std::string withViaStamp(std::string line) {
    const std::size_t at = line.find(" @");
    if (!line.starts_with("\x01Via ") || at == std::string::npos || line.size() < at + 17) {
        return line;
    }
    const std::string stamp = line.substr(at + 2, 15);
    if (stamp[8] == '.' && stamp.find_first_not_of("0123456789.") == std::string::npos) {
        line.replace(at + 2, 15, "<stamp>");
    }
    return line;
}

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

INSTANTIATE_TEST_SUITE_P(
    Options, TwoZoneNetmail,
    ::testing::Values(
        // INTL only for the other zone, TOPT for the point: nothing else.
        TwoZoneCase{"WithoutOptionI", "ML",
                    {"\x01INTL 1:234/6 2:250/10", "To zone one"},
                    {"\x01TOPT 7", "To a point"},
                    " * Via Tidewick v0.82b"},
        TwoZoneCase{"WithOptionI", "MLI",
                    {"\x01INTL 1:234/6 2:250/10", "\x01MSGID: 2:250/10 <serial>",
                     "\x01TZUTC: 0100", "\x01" "CHRS: CP437 2", "To zone one"},
                    {"\x01INTL 2:250/30 2:250/10", "\x01TOPT 7", "\x01MSGID: 2:250/10 <serial>",
                     "\x01TZUTC: 0100", "\x01" "CHRS: CP437 2", "To a point"},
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
                                        "\x01" "CHRS: CP437 2", "Hello all", "",
                                        "--- Tidewick v0.82b", origin, "", "SEEN-BY: 250/10 20",
                                        "\x01PATH: 250/10"}));
}

// A caller's reply carries, under option I, the REPLY of the MSGID that the
// original kept on the board, right behind its own MSGID, and the tosser
// sends it on so. Posts that answer nothing, or a message without MSGID, go
// out as before; without option I no post carries any of these lines.
struct ReplyCase {
    const char* name;
    bool optionI;
};

void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class CrashmailReplies : public BoardOnCrashmailNode,
                         public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(CrashmailReplies, AReplyCarriesTheMsgidOfItsOriginal) {
    const bool optionI = GetParam().optionI;
    startBoard(optionI ? "I" : "", optionI ? "MLI" : "ML");
    PackedMessage withoutMsgid = echoFromLink("Another Person", "All", "No id", "0", "");
    withoutMsgid.text = "Line A\r--- LinkMail\r * Origin: The Link (2:250/20)\r"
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
    post("MESSAGES", "ALL", "FIRST ECHO", "To everyone\xE3");
    post("NETMSGS", "REMOTE SENDER", "(R)PRIVATE NOTE", "250/20\xE3Thanks\xE3");
    run = twexport({}, {{"TZ", "UTC0"}});
    ASSERT_EQ(run.exitCode, kExportedExitCode) << run.output;

    const std::vector<PackedMessage> sent = allMessages(scan());
    ASSERT_EQ(sent.size(), 4u) << lastScanOutput;
    const auto linesOf = [&](const std::string& subject) {
        const auto it = std::find_if(sent.begin(), sent.end(), [&](const PackedMessage& m) {
            return m.subject == subject;
        });
        if (it == sent.end()) return std::vector<std::string>{"<not sent>"};
        std::vector<std::string> lines = linesWithSerial(it->text, "2:250/10");
        if (it->area.empty() && !lines.empty() && lines.back().starts_with("\x01Via ")) {
            lines.pop_back();  // the tosser's
        }
        for (std::string& line : lines) line = withViaStamp(line);
        return lines;
    };
    using Lines = std::vector<std::string>;
    const auto echoLines = [&](std::string_view reply, const std::string& body) {
        Lines lines;
        if (optionI) {
            lines.push_back("\x01MSGID: 2:250/10 <serial>");
            if (!reply.empty()) lines.push_back("\x01REPLY: " + std::string(reply));
            lines.push_back("\x01TZUTC: 0000");
            lines.push_back("\x01" "CHRS: CP437 2");
        }
        const Lines trailer = {body, "", "--- Tidewick v0.82b",
                               " * Origin: Tidewick Test Board (2:250/10)", "",
                               "SEEN-BY: 250/10 20", "\x01PATH: 250/10"};
        lines.insert(lines.end(), trailer.begin(), trailer.end());
        return lines;
    };
    EXPECT_EQ(linesOf("Re: First echo"), echoLines("2:250/20 12345679", "Hello back"));
    EXPECT_EQ(linesOf("Re: No id"), echoLines("", "Me too"));
    EXPECT_EQ(linesOf("First echo"), echoLines("", "To everyone"));
    const Lines netmailTrailer = {"Thanks", "", "---",
                                  optionI ? "\x01Via 2:250/10 @<stamp>.UTC Tidewick 0.82b"
                                          : " * Via Tidewick v0.82b",
                                  ""};
    Lines netmailLines;
    if (optionI) {
        netmailLines = {"\x01INTL 2:250/20 2:250/10", "\x01MSGID: 2:250/10 <serial>",
                        "\x01REPLY: 2:250/20 1234567b", "\x01TZUTC: 0000",
                        "\x01" "CHRS: CP437 2"};
    }
    netmailLines.insert(netmailLines.end(), netmailTrailer.begin(), netmailTrailer.end());
    EXPECT_EQ(linesOf("Re: Private note"), netmailLines);
}

INSTANTIATE_TEST_SUITE_P(Areas, CrashmailReplies,
                         ::testing::Values(ReplyCase{"OptionI", true},
                                           ReplyCase{"WithoutOptionI", false}),
                         [](const auto& info) { return std::string(info.param.name); });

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
                                        "\x01" "CHRS: CP437 2", "Hello, other network", "",
                                        "--- Tidewick v0.82b",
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
                                        "\x01" "CHRS: CP437 2", "Hello, FidoNet", "",
                                        "--- Tidewick v0.82b",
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
    EXPECT_EQ(rebuilt.substr(0, via + 7 + viaLine.size()), sent.substr(0, via + 7 + viaLine.size()));
}

// A UTF-8 echo message from the link, through the tosser, onto a board
// whose area has options C and U: names, subject and text stand there in
// code page 437, transliterated where code page 437 lacks a character.
TEST_F(BoardOnCrashmailNode, Utf8MailIsReadableOnTheBoard) {
    startBoard("CU", "ML");
    PackedMessage utf8 = echoFromLink("Jos\xC3\xA9 M\xC3\xBCller", "All", "Caf\xC3\xA9 au lait",
                                      "1234567c",
                                      "don\xE2\x80\x99t \xE2\x80\x9Cna\xC3\xAFve\xE2\x80\x9D "
                                      "caf\xC3\xA9 \xE2\x80\xA6\r");
    utf8.text = "\x01" "CHRS: UTF-8 4\r" + utf8.text;
    toss(packetFromLink({utf8}));
    ASSERT_EQ(msgFiles(node.echoArea), (std::vector<std::string>{"2.msg"}));
    ASSERT_NE(readStored(node.echoArea + "/2.msg").text.find("\x01" "CHRS: UTF-8 4\r"),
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
    const std::string text = "don't \"na\x8Bve\" caf\x82 ...\xE3" "--- LinkMail\xE3"
                             " * Origin: The Link (2:250/20)\xE3";
    EXPECT_EQ(bytes.substr(kBoardRecordSize),
              text + std::string(kBoardRecordSize - text.size(), ' '));

    const ProgramRun rescan = twexport({"/RESCAN"});
    EXPECT_NE(rescan.output.find("Scanning Area TIDE.TEST [ MESSAGES ]: Can't Rescan\n"),
              std::string::npos)
        << rescan.output;
}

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
         "250/30\xE3\x01INTL 2:250/40 1:999/1\xE3\x01" "FMPT 3\xE3\x01TOPT 9\xE3Hello 30\xE3");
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
        EXPECT_TRUE(line == "\x01INTL 2:250/30 2:250/10" || line.starts_with("\x01MSGID: 2:250/10 ") ||
                    line.starts_with("\x01TZUTC: ") || line.starts_with("\x01" "CHRS: ") ||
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
    genuine.text = "\x01MSGID: 1:234/7 0badf00d\rGenuine\r--- Other\r * Origin: Other (1:234/7)\r"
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
         "250/20\xE3" "AREA:OTHERAREA\xE3" "Anonymous\xE3 * Origin: Nobody (1:999/1)\xE3");
    post("NETMSGS", "JOHN DOE", "250/20\xE3" "area:OTHERAREA\xE3" "Again\xE3");
    ASSERT_EQ(exportAndScan().size(), 1u) << exportOutput;
    hubTosses();
    EXPECT_TRUE(msgFiles(scratch.at("hub/other")).empty()) << hubOutput;
    EXPECT_TRUE(msgFiles(hub.badArea).empty()) << hubOutput;
    EXPECT_TRUE(hubSends().empty()) << hubOutput;
    ASSERT_EQ(msgFiles(hub.netmailArea), (std::vector<std::string>{"2.msg", "3.msg"}))
        << hubOutput;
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
        {"JOHN SYSOP\n", "John Sysop"},
        {"JOHN SYSOP\r", "John Sysop"},
        {"SYSOP\r", "Sysop"},
        {std::string("JOHN SYSOP\0X", 12), "John Sysop X"},
        {"JOHN DOE", "John Doe"},
    };
    for (const auto& [from, written] : callers)
        post("NETMSGS", from, "250/30 crash attach: secret.txt\xE3Hi\xE3");
    const std::map<std::string, Packet> sent = exportAndScan();
    for (int n = 1; n <= 5; ++n) {
        for (const char* what : {"File Attach", "Crash"}) {
            const std::string warning = "\nWarning: RBBS Message " + std::to_string(n) + " " + what +
                                        " Not Allowed... Sent as Netmail\n";
            EXPECT_NE(exportOutput.find(warning), std::string::npos)
                << n << " " << what << "\n" << exportOutput;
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
}  // namespace tw::testing
