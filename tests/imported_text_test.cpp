#include "importer/imported_text.h"

#include <gtest/gtest.h>

#include <string>

#include "common/format/imported_text_marks.h"
#include "tests/support/board_builder.h"

namespace tw::importer {
namespace {

using testing::StoredMessage;

const std::string kHeaderRecord(128, ' ');

fido::StoredMessageHeader headerOf(const StoredMessage& message) {
    const std::string image = testing::storedHeader(message);
    fido::StoredMessageHeader header;
    std::copy(image.begin(), image.end(), header.bytes.begin());
    return header;
}

// The text written behind a blank header record, without the header record.
std::string textOf(std::string_view stored, TextOptions options,
                   const StoredMessage& message = {}) {
    Bytes out = kHeaderRecord;
    EXPECT_TRUE(buildImportedText(out, headerOf(message), stored, options, 1 << 20));
    return out.substr(kHeaderRecord.size());
}

// The body alone: the text of an echo area without option U, behind its
// header-copy line.
std::string bodyOf(std::string_view stored) {
    Bytes line;
    rbbs::appendHeaderCopyLine(line, headerOf({}));
    return textOf(stored, {}).substr(line.size());
}

std::string bodyWithU(std::string_view stored) { return textOf(stored, {true, false}); }

// A body without option U as written with its text's end: the NUL that
// ends the text stands in the last line-end group, in front of its 0xE3.
std::string ended(std::string body) {
    body.insert(body.size() - 1, 1, '\0');
    return body;
}

TEST(HeaderCopyLine, CarriesAllHeaderBytesWithTheTwoEscapes) {
    StoredMessage message;
    message.from = "A";
    message.origNet = 0x00E3;   // offset 172
    message.destNode = 0x0101;  // offsets 166 and 167
    Bytes line;
    rbbs::appendHeaderCopyLine(line, headerOf(message));

    std::string expected = "\x01";
    for (char c : testing::storedHeader(message)) {
        if (c == '\xE3') {
            expected += "\x01\x1C";
        } else if (c == '\x01') {
            expected += "\x01\xFE";
        } else {
            expected += c;
        }
    }
    expected += '\xE3';
    EXPECT_EQ(line, expected);
    EXPECT_EQ(line.size(), 192u + 3u);  // three escaped bytes
    EXPECT_NE(line.find(std::string("\x01\x1C\x00", 3)), std::string::npos);
    EXPECT_NE(line.find("\x01\xFE\x01\xFE"), std::string::npos);
}

TEST(InformationBlock, AddressesAndFlagWordsInTheirOrder) {
    struct Case {
        std::uint16_t attribute;
        const char* flags;
    } cases[] = {
        {0x0000, "<None>"},
        {0x0001, "<None>"},  // Private shows in the status byte only
        {0x0082, "Crash Kill "},
        {0x0093, "Crash Kill w/File "},
        {0xFFFF, "Crash Kill w/File FileReq RcptReq UpdtReq Rcpt Fwd "},
        {0x2020, "Rcpt Fwd "},
        {0x4744, "<None>"},  // Received, Orphan, Local, HoldForPickup, reserved, AuditRequest
    };
    for (const auto& c : cases) {
        StoredMessage message;
        message.origNet = 250;
        message.origNode = 10;
        message.destNet = 104;
        message.destNode = 1;
        message.attribute = c.attribute;
        Bytes block;
        rbbs::appendInformationBlock(block, headerOf(message), "250/10", "104/1");
        EXPECT_EQ(block, std::string("Origin Address ........ 250/10\xE3"
                                     "Destination Address ... 104/1\xE3"
                                     "Message Flags ......... ") +
                             c.flags + "\xE3\xE3")
            << c.attribute;
    }
}

// The block of a netmail area names whole addresses: zone:net/node and a
// point when there is one, from INTL, FMPT and TOPT where the text has
// them, else from the header's zone and point fields; a zone that neither
// gives is left out, as the header leaves it open.
TEST(InformationBlock, WholeAddressesFromControlLinesOrTheHeader) {
    StoredMessage header;
    header.origNet = 234;
    header.origNode = 6;
    header.destNet = 250;
    header.destNode = 10;
    StoredMessage zoned = header;
    zoned.origZone = zoned.destZone = 1;
    zoned.origPoint = 4;
    StoredMessage negative;
    negative.origNet = 0xFFFF;
    negative.destNode = 0x8000;
    const struct {
        const char* name;
        StoredMessage message;
        std::string text;
        std::string origin, destination;
    } cases[] = {
        {"INTL and FMPT", header,
         "\x01INTL 2:250/10 1:234/6\r\x01"
         "FMPT 3\rHi\r",
         "1:234/6.3", "2:250/10"},
        {"TOPT", header, "\x01INTL 2:250/10 1:234/6\r\x01TOPT 12\r", "1:234/6", "2:250/10.12"},
        {"INTL over the header's fields", zoned, "\x01INTL 3:250/10 1:234/6\r", "1:234/6.4",
         "3:250/10"},
        {"header zones and points", zoned, "Hi\r", "1:234/6.4", "1:250/10"},
        {"no zone anywhere", header, "Hi\r", "234/6", "250/10"},
        {"control lines only at a line's start", header, "Hi \x01INTL 2:250/10 1:234/6\r", "234/6",
         "250/10"},
        {"an INTL that does not read", header,
         "\x01INTL 2:250/10\r\x01"
         "FMPT x\r",
         "234/6", "250/10"},
        {"the first line of a kind", header,
         "\x01INTL 2:250/10 1:234/6\r\x01INTL 3:1/1 3:1/2\r\x01"
         "FMPT 1\r\x01"
         "FMPT 2\r",
         "1:234/6.1", "2:250/10"},
        {"negative header words", negative, "", "-1/0", "0/-32768"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(textOf(c.text, {true, true}, c.message)
                      .substr(0, std::string("Origin Address ........ ").size() + c.origin.size() +
                                     1 + std::string("Destination Address ... ").size() +
                                     c.destination.size() + 1),
                  "Origin Address ........ " + c.origin + "\xE3" + "Destination Address ... " +
                      c.destination + "\xE3")
            << c.name;
    }
}

TEST(ImportedText, PiecesStandInTheirOrder) {
    StoredMessage message;
    message.origNet = 250;
    Bytes copyLine, block;
    rbbs::appendHeaderCopyLine(copyLine, headerOf(message));
    rbbs::appendInformationBlock(block, headerOf(message), "250/0", "0/0");
    const std::string body = ended("Hi\xE3\x01\r\n\xE3");

    EXPECT_EQ(textOf("Hi\r\n", {false, false}, message), copyLine + body);
    EXPECT_EQ(textOf("Hi\r\n", {false, true}, message), copyLine + block + body);
    EXPECT_EQ(textOf("Hi\r\n", {true, true}, message), block + "Hi\xE3");
    EXPECT_EQ(textOf("Hi\r\n", {true, false}, message), "Hi\xE3");
}

TEST(ImportedText, LineEndGroupsKeepTheReceivedBytes) {
    struct Case {
        std::string stored;
        std::string body;  // without option U
        std::string bodyU;
    } cases[] = {
        {"A\r\n", "A\xE3\x01\r\n\xE3", "A\xE3"},
        {"A\r\n\nB\r\n",
         "A\xE3\x01\r\n\n\xE3"
         "B\xE3\x01\r\n\xE3",
         "A\xE3"
         "B\xE3"},
        {"A\x8D\r\nB\r\n",
         "A\xE3\x01\x8D\r\n\xE3"
         "B\xE3\x01\r\n\xE3",
         "A\xE3"
         "B\xE3"},
        {"A\n\rB\r\n",
         "A\xE3\x01\n\r\xE3"
         "B\xE3\x01\r\n\xE3",
         "A\xE3"
         "B\xE3"},
        {"A\r\rB\r\n",
         "A\xE3\x01\r\xE3\xE3\x01\r\xE3"
         "B\xE3\x01\r\n\xE3",
         "A\xE3\xE3"
         "B\xE3"},
        {"A\n\nB\r\n",
         "A\xE3\x01\n\xE3\xE3\x01\n\xE3"
         "B\xE3\x01\r\n\xE3",
         "A\xE3\xE3"
         "B\xE3"},
        {"A\n\r\nB\r\n",
         "A\xE3\x01\n\r\xE3\xE3\x01\n\xE3"
         "B\xE3\x01\r\n\xE3",
         "A\xE3\xE3"
         "B\xE3"},
        {"A\x8D"
         "B\r\n",
         "A\xE3\x01\x8D\xE3"
         "B\xE3\x01\r\n\xE3",
         "A\xE3"
         "B\xE3"},
        // The blanks that ended a line move behind the 0x01.
        {"Hi  \r\nBye\r\n",
         "Hi\xE3\x01  \r\n\xE3"
         "Bye\xE3\x01\r\n\xE3",
         "Hi\xE3"
         "Bye\xE3"},
        // The line-end bytes at the text's end, none or many, are its one
        // last line end, kept whole for the rescan.
        {"\r\n", "\xE3\x01\r\n\xE3", "\xE3"},
        {"", "\xE3\x01\xE3", "\xE3"},
        {"A", "A\xE3\x01\xE3", "A\xE3"},
        {"A\r", "A\xE3\x01\r\xE3", "A\xE3"},
        {"A\r\n\r\r\n\n", "A\xE3\x01\r\n\r\r\n\n\xE3", "A\xE3"},
        {"A\x8D\r\n", "A\xE3\x01\x8D\r\n\xE3", "A\xE3"},
        {"A  ", "A\xE3\x01  \xE3", "A\xE3"},
        // A 0xE3 never ends a line: escaped without U, the stand-in '?' with U.
        {"A\xE3"
         "BC\r\n",
         "A\x01\x1C"
         "BC\xE3\x01\r\n\xE3",
         "A?BC\xE3"},
        {"\xE3\xE3  \r\n", "\x01\x1C\x01\x1C\xE3\x01  \r\n\xE3", "??\xE3"},
        {"\x01\xE3\r\n", "\x01\x01\x01\x1C\xE3\x01\r\n\xE3", ""},  // with U a control line
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bodyOf(c.stored), ended(c.body)) << c.stored;
        EXPECT_EQ(bodyWithU(c.stored), c.bodyU) << c.stored;
    }
}

// What the two group writers write reads back as a line-end group, and
// nothing else does: twdump tells the groups from control lines by it.
TEST(ImportedText, LineEndGroupsAreToldFromControlLines) {
    for (const std::string& lineEnd :
         {std::string("\r"), std::string("\r\n"), std::string("\x8D")}) {
        Bytes out = "Hello  ";
        rbbs::appendLineEndGroup(out, 0, lineEnd);
        EXPECT_TRUE(rbbs::isLineEndGroup(out.substr(6, out.size() - 7))) << out;
        Bytes last = "Bye";
        rbbs::appendFinalLineEndGroup(last, 0, lineEnd);
        EXPECT_TRUE(rbbs::isLineEndGroup(last.substr(4, last.size() - 5))) << last;
    }
    for (const std::string& line :
         {std::string(), std::string("\x01MSGID: 1:2/3 4"), std::string("\x01\x01"),
          std::string("Hello"), std::string("\x01\r\0x", 4)}) {
        EXPECT_FALSE(rbbs::isLineEndGroup(line)) << line;
    }
}

TEST(ImportedText, ControlLines) {
    const std::string kludge = "\x01MSGID: 250/10 12345678\r";
    struct Case {
        std::string stored;
        std::string body;
        std::string bodyU;
    } cases[] = {
        {kludge + "Hello\r\n", "\x01\x01MSGID: 250/10 12345678\xE3\x01\r\xE3Hello\xE3\x01\r\n\xE3",
         "Hello\xE3"},
        {"Hi\r" + kludge + "\x01PID: X\r" + "Bye\r\n",
         "Hi\xE3\x01\r\xE3\x01\x01MSGID: 250/10 12345678\xE3\x01\r\xE3\x01\x01PID: X\xE3\x01\r\xE3"
         "Bye\xE3\x01\r\n\xE3",
         "Hi\xE3"
         "Bye\xE3"},
        {"a\x01"
         "b\r\n",
         "a\x01\x01"
         "b\xE3\x01\r\n\xE3",
         "a\x01"
         "b\xE3"},
        // A control line that ends the text leaves no empty line behind.
        {"Hi\r\x01Via x\r\n", "Hi\xE3\x01\r\xE3\x01\x01Via x\xE3\x01\r\n\xE3", "Hi\xE3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bodyOf(c.stored), ended(c.body)) << c.stored;
        EXPECT_EQ(bodyWithU(c.stored), c.bodyU) << c.stored;
    }
}

TEST(ImportedText, OptionUDropsTrailingBlanksButNeverTheBodyStart) {
    EXPECT_EQ(bodyWithU("Hi   \r\n"), "Hi\xE3");
    EXPECT_EQ(bodyWithU("   \r\nX\r\n"), " \xE3X\xE3");
    EXPECT_EQ(bodyWithU("A\r   \r\n"), "A\xE3\xE3");
}

std::string words(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "abcd" + std::string(1, static_cast<char>('a' + i)) + " ";
    return text;
}

TEST(ImportedText, WordWrapAtEightyColumns) {
    // A line of 100 characters: words of five letters and a blank. The last
    // blank at or before the 80th character is the 78th; the break comes
    // right behind it.
    const std::string line = words(16) + "abcd";
    ASSERT_EQ(line.size(), 100u);
    EXPECT_EQ(bodyWithU(line + "\r\n"), line.substr(0, 78) + "\xE3" + line.substr(78) + "\xE3");

    // Words that straddle column 80 move to the next line as a whole.
    const std::string shifted = "ab " + line;
    EXPECT_EQ(bodyWithU(shifted + "\r\n"),
              shifted.substr(0, 75) + "\xE3" + shifted.substr(75) + "\xE3");

    // No blank in the first 80 characters: broken in front of the 81st.
    const std::string solid(170, 'x');
    EXPECT_EQ(bodyWithU(solid + "\r\n"), std::string(80, 'x') + "\xE3" + std::string(80, 'x') +
                                             "\xE3" + std::string(10, 'x') + "\xE3");
    const std::string solidThenWord = std::string(80, 'x') + "  yy";
    EXPECT_EQ(bodyWithU(solidThenWord + "\r\n"), std::string(80, 'x') + "\xE3  yy\xE3");

    // Without option U the same breaks; the line-end group follows the last piece.
    EXPECT_EQ(bodyOf(line + "\r\n"),
              ended(line.substr(0, 78) + "\xE3" + line.substr(78) + "\xE3\x01\r\n\xE3"));
    // An escaped 0xE3 is one character, and the break never parts its two bytes.
    EXPECT_EQ(bodyOf(std::string(79, 'x') + "\xE3yy\r\n"),
              ended(std::string(79, 'x') + "\x01\x1C\xE3yy\xE3\x01\r\n\xE3"));
    EXPECT_EQ(bodyOf(std::string(80, 'x') + "\xE3y\r\n"),
              ended(std::string(80, 'x') + "\xE3\x01\x1Cy\xE3\x01\r\n\xE3"));
    EXPECT_EQ(bodyWithU(std::string(80, 'x') + "\xE3y\r\n"), std::string(80, 'x') + "\xE3?y\xE3");
    // Doubled control bytes do not count as columns.
    const std::string withControl = "\x01" + std::string(85, 'x');
    EXPECT_EQ(bodyOf(withControl + "\r\n"), ended("\x01\x01" + std::string(80, 'x') + "\xE3" +
                                                  std::string(5, 'x') + "\xE3\x01\r\n\xE3"));
}

TEST(ImportedText, StopsAtTheLimit) {
    const fido::StoredMessageHeader header{};
    const std::string stored = std::string(1000, 'x') + "\r\n";
    Bytes out = kHeaderRecord;
    EXPECT_FALSE(buildImportedText(out, header, stored, {true, false}, 600));
    EXPECT_LE(out.size(), 601u);
    out = kHeaderRecord;
    EXPECT_TRUE(buildImportedText(out, header, stored, {true, false}, 128 + 1013));
    EXPECT_EQ(out.size(), 128u + 1013u);  // 1000 characters, 12 breaks, one line end
    // The header-copy line alone can exceed a small limit.
    out = kHeaderRecord;
    EXPECT_FALSE(buildImportedText(out, header, "\r\n", {false, false}, 300));
}

}  // namespace
}  // namespace tw::importer
