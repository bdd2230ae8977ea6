// The board and a real FidoNet tosser (Crashmail II, `crashmail`) on one
// node, as the tests of tests/crashmail_*_test.cpp set them up: the stored
// messages and the board's chain read back, what the linked node 2:250/20
// sends, and the fixtures that start the node and the board on it.
//
// The tosser is found on PATH; the tests are skipped only when it is not
// installed.
#pragma once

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

namespace tw::testing::crashmail_runs {

constexpr std::uint16_t kPrivateBit = 0x0001;

constexpr std::uint16_t kCrashBit = 0x0002;

constexpr std::uint16_t kSentBit = 0x0008;

constexpr std::uint16_t kFileAttachedBit = 0x0010;

constexpr std::uint16_t kLocalBit = 0x0100;

constexpr int kExportedExitCode = 2;

// ---------------------------------------------------------------------------
// Stored messages as read back from the directories (offsets of FTS-0001).

inline int wordAt(std::string_view bytes, std::size_t offset) {
    return static_cast<std::uint8_t>(bytes[offset]) |
           (static_cast<std::uint8_t>(bytes[offset + 1]) << 8);
}

inline std::string fieldText(std::string_view header, std::size_t offset, std::size_t width) {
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

inline StoredFile readStored(const std::string& hostPath) {
    const std::string bytes = readFile(hostPath);
    if (bytes.size() < kStoredHeaderSize)
        throw std::runtime_error("short stored message " + hostPath);
    StoredFile file;
    file.header = bytes.substr(0, kStoredHeaderSize);
    const std::size_t nul = bytes.find('\0', kStoredHeaderSize);
    file.text = bytes.substr(
        kStoredHeaderSize, nul == std::string::npos ? std::string::npos : nul - kStoredHeaderSize);
    if (nul != std::string::npos) file.tail = bytes.substr(nul);
    return file;
}

inline std::vector<std::string> msgFiles(const std::string& hostDirectory) {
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
inline std::string storedFile(std::uint16_t attribute, std::string subject,
                              std::uint16_t destNode = 10) {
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

inline std::string trimmedField(std::string_view record, std::size_t offset, std::size_t width) {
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
inline std::vector<BoardEntry> boardChain(const std::string& image) {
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

inline PackedMessage echoFromLink(std::string from, std::string to, std::string subject,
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

inline Packet packetFromLink(std::vector<PackedMessage> messages) {
    Packet packet;
    packet.header.origin = {2, 250, 20, 0};
    packet.header.destination = {2, 250, 10, 0};
    packet.messages = std::move(messages);
    return packet;
}

inline Packet linkMail() {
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
    PackedMessage second =
        echoFromLink("Another Person", "Remote Sender", "Second echo", "1234567a", "Line A\r");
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
        if (!found)
            GTEST_SKIP() << "crashmail (Crashmail II) is not installed: apt-get install crashmail";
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

inline std::vector<PackedMessage> allMessages(const std::vector<Packet>& packets) {
    std::vector<PackedMessage> messages;
    for (const Packet& p : packets)
        messages.insert(messages.end(), p.messages.begin(), p.messages.end());
    return messages;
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
                  "TIDE.TEST,MESSAGES,USERS,100,ECHO," +
                      std::string(echoOptions) +
                      "\n"
                      "NETMAIL,NETMSGS,USERS,100,NETMAIL," +
                      std::string(netmailOptions) + "\n" + std::string(moreAreaLines));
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

inline std::vector<std::string> subjectsOf(const std::vector<BoardEntry>& chain) {
    std::vector<std::string> subjects;
    for (const BoardEntry& e : chain) subjects.push_back(e.subject);
    return subjects;
}

// Every packet of every zone's outbound, by its path below the node's root;
// the packets are taken away.
inline std::map<std::string, Packet> takeAllPackets(const CrashmailNode& node) {
    std::map<std::string, Packet> packets;
    for (const std::string& path : allZonePackets(node)) {
        packets[path] = readPacket(readFile(node.root + "/" + path));
        std::remove((node.root + "/" + path).c_str());
    }
    return packets;
}

// The lines of a packed text with the MSGID serial (eight hexadecimal
// digits, taken from the clock on a fresh node) replaced by "<serial>".
inline std::vector<std::string> linesWithSerial(const std::string& text,
                                                const std::string& origin) {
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

// A line "^AVia <address> @YYYYMMDD.HHMMSS.UTC ..." with the digits of the
// stamp replaced by "<stamp>".
inline std::string withViaStamp(std::string line) {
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

}  // namespace tw::testing::crashmail_runs
