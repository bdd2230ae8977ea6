#include <gtest/gtest.h>

#include <string>

#include "common/format/imported_text_marks.h"
#include "exporter/message_export.h"
#include "exporter/native_message.h"
#include "tests/support/board_builder.h"

namespace tw::exporter {
namespace {

using tw::testing::StoredMessage;

std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The header-copy line as the importer keeps it: 0x01, the header with
// 0xE3 written as 0x01 0x1C and 0x01 as 0x01 0xFE, then 0xE3.
std::string headerCopyLine(std::string_view header) {
    std::string line = "\x01";
    for (char c : header) {
        if (c == '\xE3') {
            line += "\x01\x1C";
        } else if (c == '\x01') {
            line += "\x01\xFE";
        } else {
            line += c;
        }
    }
    return line + "\xE3";
}

// A received header holding both escaped bytes: net 0x00E3, node 0x0101.
std::string awkwardHeader() {
    StoredMessage m;
    m.from = "Bob \x01 Smith";
    m.subject = "Price \xE3 list";
    m.origNet = 0x00E3;
    m.origNode = 0x0101;
    m.destNet = 104;
    m.destNode = 1;
    m.attribute = 0x0183;
    m.garbage = '\xE3';  // bytes behind the NULs are kept too
    return tw::testing::storedHeader(m);
}

Bytes rebuild(std::string_view text) {
    const auto bytes = bytesOf(text);
    return rebuildImportedMessage(bytes, rbbs::importedTextLength(bytes));
}

// Messages imported before the end of the text was kept: their last
// line-end group holds the CR LF that the import put in place of the
// text's own last line ends and NULs, and the rebuild puts CR LF NUL
// behind it, as it always has, so that what a rescan gave for them before
// it gives still.

TEST(RescanRebuildTest, GivesBackTheReceivedHeaderAndLineEnds) {
    const std::string header = awkwardHeader();
    ASSERT_EQ(header.size(), 190u);
    const std::string nul(1, '\0');
    const struct {
        std::string body;      // the RBBS text behind the header-copy line
        std::string received;  // the stored message's text that it stands for
    } cases[] = {
        // 'Hi  ' CR LF 'Bye' CR LF as the importer writes it.
        {"Hi\xE3\x01  \r\n\xE3"
         "Bye\xE3\x01\r\n\xE3   ",
         "Hi  \r\nBye\r\n"},
        // An empty received text.
        {"\xE3\x01\r\n\xE3", "\r\n"},
        // A control line (0x01 doubled) and a soft carriage return.
        {"\x01\x01MSGID: 1\xE3\x01\r\xE3"
         "a\xE3\x01\x8D\r\n\xE3",
         "\x01MSGID: 1\ra\x8D\r\n"},
        // A received 0xE3 comes back from its escape; the 0x1C behind a
        // doubled 0x01 or a line-end group is a byte of its own.
        {"Pi \x01\x1C = 3.14\xE3\x01\r\n\xE3", "Pi \xE3 = 3.14\r\n"},
        {"\x01\x01\x1C\xE3\x01\r\n\xE3\x1C\xE3\x01\r\n\xE3", "\x01\x1C\r\n\x1C\r\n"},
        {"\x01\x01\x01\x1C\xE3\x01\r\n\xE3", "\x01\xE3\r\n"},
        // A line broken by the importer's word wrap loses only the 0xE3.
        {"aaa \xE3"
         "bbb\xE3\x01\r\n\xE3",
         "aaa bbb\r\n"},
        // The information block of a netmail area is passed over.
        {"Origin Address ........ 250/10\xE3"
         "Destination Address ... 104/1\xE3"
         "Message Flags ......... Crash \xE3\xE3"
         "Hello\xE3\x01\r\n\xE3",
         "Hello\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rebuild(headerCopyLine(header) + c.body), header + c.received + "\r\n" + nul)
            << c.body;
    }
}

// The text as the importer keeps it now: its last line-end group holds the
// line-end bytes the text ended with, none or many, and the NUL that ended
// it; the rebuild gives the received text back exactly, NUL included.
TEST(RescanRebuildTest, GivesBackTheReceivedTextUpToItsNul) {
    const std::string header = awkwardHeader();
    const std::string nul(1, '\0');
    const struct {
        std::string body;
        std::string received;
    } cases[] = {
        {"\xE3\x01\r" + nul + "\xE3", "\r"},
        {"\xE3\x01" + nul + "\xE3", ""},
        {"Hi\xE3\x01  " + nul + "\xE3", "Hi  "},
        {"Hi\xE3\x01\r\n" + nul + "\xE3", "Hi\r\n"},
        {"Hi\xE3\x01\r\n\r\r\n\n" + nul + "\xE3", "Hi\r\n\r\r\n\n"},
        {"a\xE3\x01\x8D\xE3"
         "b\xE3\x01\r" +
             nul + "\xE3",
         "a\x8D"
         "b\r"},
        // The new information block, whole addresses, is passed over too.
        {"Origin Address ........ 1:234/6.3\xE3"
         "Destination Address ... 2:250/10\xE3"
         "Message Flags ......... Fwd \xE3\xE3"
         "Hello\xE3\x01\r" +
             nul + "\xE3",
         "Hello\r"},
    };
    for (const auto& c : cases) {
        // Behind the text the blanks of the last record.
        EXPECT_EQ(rebuild(headerCopyLine(header) + c.body + "     "), header + c.received + nul)
            << c.body;
    }
}

TEST(RescanRebuildTest, HostileTextsNeverReadPastTheText) {
    const std::string nul(1, '\0');
    const std::string header = awkwardHeader();
    const std::string full = headerCopyLine(header) +
                             "Origin Address ........ 1/2\xE3\xE3"
                             "Hi\xE3\x01\r\n\xE3";
    // Every truncation of a valid text: the header bytes that are there come
    // back, the rest are 0, the body never runs past the text.
    for (std::size_t cut = 0; cut <= full.size(); ++cut) {
        const std::string text = full.substr(0, cut);
        const Bytes out = rebuild(text);
        ASSERT_GE(out.size(), 190u + 3) << cut;
        EXPECT_EQ(out.substr(out.size() - 3), "\r\n" + nul) << cut;
    }

    const struct {
        std::string name;
        std::string text;
        std::size_t length;  // passed as the text length
        std::string expected;
    } cases[] = {
        {"empty", "", 0, std::string(190, '\0') + "\r\n" + nul},
        {"escape at the very end",
         "\x01"
         "ab\x01",
         4, "ab" + std::string(188, '\0') + "\r\n" + nul},
        {"truncated header-copy line",
         "\x01"
         "abc",
         4, "abc" + std::string(187, '\0') + "\r\n" + nul},
        {"information block without an empty line",
         "\x01" + std::string(190, 'h') +
             "\xE3"
             "Origin Address ........ 1/2\xE3"
             "Hi",
         222, std::string(190, 'h') + "\r\n" + nul},
        {"a length beyond the text",
         "\x01" + std::string(190, 'h') +
             "\xE3"
             "ok",
         5000, std::string(190, 'h') + "ok\r\n" + nul},
        {"lone 0x01 at the end of the body",
         "\x01" + std::string(190, 'h') +
             "\xE3"
             "ok\x01",
         195, std::string(190, 'h') + "ok\r\n" + nul},
        // 380 bytes give the header; behind the skipped byte, 9 pairs give 0x01.
        {"all escapes", std::string(400, '\x01'), 400,
         std::string(190, '\xFE') + std::string(9, '\x01') + "\r\n" + nul},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rebuildImportedMessage(bytesOf(c.text), c.length), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace tw::exporter
