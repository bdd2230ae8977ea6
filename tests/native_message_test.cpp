#include "exporter/native_message.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <optional>
#include <string>

#include "tests/support/board_builder.h"

namespace tw::exporter {
namespace {

using tw::testing::RbbsMessage;
using tw::testing::StoredMessage;

// Masks for the 16-bit attribute word, which the message holds low byte first at offset 186. The
// local bit, 0x0100, therefore shows up as the value 1 in byte 187.
constexpr std::uint16_t kPrivateBit = 0x0001;
constexpr std::uint16_t kCrashBit = 0x0002;
constexpr std::uint16_t kAttachBit = 0x0010;
constexpr std::uint16_t kKillBit = 0x0080;
constexpr std::uint16_t kLocalBit = 0x0100;
constexpr std::uint16_t kRequestBit = 0x0800;
constexpr std::uint16_t kReceiptBit = 0x1000;

// Passed to the builder as the trailer and expected back byte for byte, followed by a single NUL.
constexpr std::string_view kTrailer = "<trailer>";

// std::copy does not check the target's size, so the image must not be longer than a record. The
// record is zeroed first, so a shorter image would leave NULs behind it.
rbbs::Record recordOf(const RbbsMessage& message) {
    const std::string image = tw::testing::headerRecord(message);
    rbbs::Record record{};
    std::copy(image.begin(), image.end(), record.begin());
    return record;
}

// The span points into the caller's characters and copies nothing, so the string behind the text
// must outlive it. Call it on named strings, not on temporaries whose bytes are used in a later
// statement.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

PostSettings settings(bool netmail) {
    PostSettings s;
    s.netmail = netmail;
    s.own = {1, 234, 5, 0};
    s.sysopName = "Jane Doe";
    s.sysopUserName = "JOHN DOE";  // the fixture's from name: its posts may attach
    return s;
}

// The header the exporter writes for the default fixture message, before
// address line and attributes.
StoredMessage ownHeader() {
    // The attribute word is left for each test to fill in, because it depends on the kind of
    // conference, the options and the address line.
    StoredMessage m;
    m.from = "John Doe";
    m.to = "All";
    m.subject = "Hello";
    m.date = "05 Mar 91  12:34:00";
    // Destination and origin are equal because a message without an address line goes to the
    // board's own address. Netmail cases overwrite just the destination net and node.
    m.destZone = m.origZone = 1;
    m.destNet = m.origNet = 234;
    m.destNode = m.origNode = 5;
    return m;
}

Bytes build(const RbbsMessage& message, const PostSettings& s) {
    const auto text = bytesOf(message.text);
    return buildNativeMessage(recordOf(message), text, rbbs::textLength(text), s, "", kTrailer)
        .bytes;
}

TEST(TextLengthTest, DropsTrailingBlanksLineEndsAndNuls) {
    const struct {
        std::string text;
        std::size_t length;
    } cases[] = {
        {"", 0},
        {"   ", 0},
        {std::string("\xE3\0 \xE3", 4), 0},
        {"Hi\xE3", 2},
        {std::string("Hi \xE3 \0", 6), 2},
        {"Hi\xE3There", 8},
        {"\xE3X", 2},
    };
    for (const auto& c : cases) EXPECT_EQ(rbbs::textLength(bytesOf(c.text)), c.length) << c.text;
}

// The record has the month first and the field has the day first, so 03-05-91 becomes 05 Mar 91.
// Seconds count only as two digits: "22:46:5" and "22:46:x7" both give 00. A month that cannot be
// used becomes Jan, which keeps the field at its fixed width.
TEST(DateFieldTest, BuildsStandardDateFromRecord) {
    const struct {
        std::string date;
        std::string time;
        bool imported;
        std::string field;  // 19 characters; the twentieth byte is NUL
    } cases[] = {
        {"03-05-91", "14:22:07", false, "05 Mar 91  14:22:07"},
        // A time without seconds gives seconds "00", never blanks.
        {"12-31-99", "23:59", false, "31 Dec 99  23:59:00"},
        {"12-23-26", "22:46:", false, "23 Dec 26  22:46:00"},
        {"12-23-26", "22:46:5", false, "23 Dec 26  22:46:00"},
        {"12-23-26", "22:46:x7", false, "23 Dec 26  22:46:00"},
        {"12-23-26", "22:46;13", true, "23 Dec 26  22:46:13"},
        {"01-01-00", "00:00:00", false, "01 Jan 00  00:00:00"},
        {"03-05-91", "14:22:07", true, "05 Mar 91  14:22:07"},  // ';' at 63 becomes ':'
        // A month outside 1 to 12 still gives a month name.
        {"13-05-91", "14:22:07", false, "05 Jan 91  14:22:07"},
        {"00-05-91", "14:22:07", false, "05 Jan 91  14:22:07"},
        {"-1-05-91", "14:22:07", false, "05 Jan 91  14:22:07"},
        {"xx-05-91", "14:22:07", false, "05 Jan 91  14:22:07"},
        {"99-05-91", "14:22:07", false, "05 Jan 91  14:22:07"},
    };
    for (const auto& c : cases) {
        RbbsMessage m;
        m.date = c.date;
        m.time = c.time;
        m.imported = c.imported;
        const auto field = dateField(recordOf(m));
        // The full 20 bytes are compared, closing NUL included. That NUL is added as a counted
        // string, because appending the literal "\0" would add nothing.
        EXPECT_EQ(std::string(field.begin(), field.end()), c.field + std::string(1, '\0'))
            << c.date << " " << c.time;
    }
}

TEST(PostLocalTimeTest, ReadsTheBoardsDateAndTime) {
    const struct {
        std::string date;
        std::string time;
        std::optional<std::array<int, 6>> local;  // year, month 1-12, day, hh, mm, ss
    } cases[] = {
        {"07-15-26", "14:22:07", std::array{2026, 7, 15, 14, 22, 7}},
        {"03-05-91", "14:22:07", std::array{1991, 3, 5, 14, 22, 7}},
        {"12-31-69", "23:59", std::array{1969, 12, 31, 23, 59, 0}},
        {"01-01-68", "00:00:00", std::array{2068, 1, 1, 0, 0, 0}},
        {"12-23-26", "22:46;13", std::array{2026, 12, 23, 22, 46, 13}},  // imported
        {"13-05-91", "14:22:07", std::nullopt},
        {"00-05-91", "14:22:07", std::nullopt},
        {"03-32-91", "14:22:07", std::nullopt},
        {"03-05-9x", "14:22:07", std::nullopt},
        {"03-05-91", "24:00:00", std::nullopt},
        {"03-05-91", "14:60:00", std::nullopt},
        {"03-05-91", "14:22:61", std::nullopt},
        {"03-05-91", " 2:22:07", std::nullopt},
    };
    for (const auto& c : cases) {
        RbbsMessage m;
        m.date = c.date;
        m.time = c.time;
        const std::optional<std::tm> local = postLocalTime(recordOf(m));
        ASSERT_EQ(local.has_value(), c.local.has_value()) << c.date << " " << c.time;
        if (!local) continue;
        EXPECT_EQ((std::array{local->tm_year + 1900, local->tm_mon + 1, local->tm_mday,
                              local->tm_hour, local->tm_min, local->tm_sec}),
                  *c.local)
            << c.date << " " << c.time;
        EXPECT_EQ(local->tm_isdst, -1);
    }
}

TEST(AddressLineTest, ReadsDestinationAndFlagWords) {
    const struct {
        std::string line;
        int zone;  // 0: none given
        int net;
        int node;
        int point;
        std::uint16_t attributes;
        std::optional<std::string> subject;
    } cases[] = {
        {"1/23 crash pvt", 0, 1, 23, 0, kCrashBit | kPrivateBit, std::nullopt},
        // The attach's files keep their letters: the caller finds them on the host.
        {" 104/1 attach: C:\\FILES\\A.ZIP", 0, 104, 1, 0, kAttachBit | kLocalBit,
         "C:\\FILES\\A.ZIP"},
        {"1:234/5", 1, 234, 5, 0, 0, std::nullopt},
        {"2:250/10.3 crash", 2, 250, 10, 3, kCrashBit, std::nullopt},
        {"250/10.0", 0, 250, 10, 0, 0, std::nullopt},
        {"   250/10   ", 0, 250, 10, 0, 0, std::nullopt},
        {"104/1 KILLER", 0, 104, 1, 0, kKillBit, std::nullopt},
        {"5/6 private", 0, 5, 6, 0, kPrivateBit, std::nullopt},
        {"5/6 receipt", 0, 5, 6, 0, kReceiptBit, std::nullopt},
        {"5/6 rcpt", 0, 5, 6, 0, kReceiptBit, std::nullopt},
        {"5/6 rrq", 0, 5, 6, 0, kReceiptBit, std::nullopt},
        {"5/6 request:  FILES  ", 0, 5, 6, 0, kRequestBit | kLocalBit, "files"},
        {"5/6 attach: a.zip request: b.req crash", 0, 5, 6, 0,
         kAttachBit | kRequestBit | kLocalBit | kCrashBit, "b.req crash"},
        {"5/6 attach:", 0, 5, 6, 0, kAttachBit | kLocalBit, ""},
        {"32767/32767", 0, 32767, 32767, 0, 0, std::nullopt},
        {"00012/007", 0, 12, 7, 0, 0, std::nullopt},
        {"5/0", 0, 5, 0, 0, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<rbbs::AddressLine> a = rbbs::readAddressLine(c.line, true);
        ASSERT_TRUE(a.has_value()) << c.line;
        EXPECT_EQ(a->zone, c.zone == 0 ? std::nullopt : std::optional<std::int16_t>(c.zone))
            << c.line;
        EXPECT_EQ(a->net, c.net) << c.line;
        EXPECT_EQ(a->node, c.node) << c.line;
        EXPECT_EQ(a->point, c.point) << c.line;
        EXPECT_EQ(a->attributes, c.attributes) << c.line;
        EXPECT_EQ(a->subject, c.subject) << c.line;
        EXPECT_FALSE(a->attachRefused) << c.line;
    }
}

TEST(AddressLineTest, AFirstLineThatIsNoAddressIsNoAddressLine) {
    for (const std::string line : {
             "",
             "   ",
             "Dear Bob, see 1/2 crash",
             "hello there crash",
             "crash 104/1",
             "/",
             "5/",
             "/6",
             "5:/6",
             ":5/6",
             "1:2:3/4",
             "5/6.",
             "5/6.x",
             "5/6,",
             "5/6crash",
             "5/6-7",
             "5/6/7",
             "1/2/3 crash",
             "\t5/6",
             "-3/-4 kill",
             "5 /6",
             "5/ 6",
             "1/2:3",
             "32768/1",
             "1/32768",
             "1:2/3.32768",
             "32768:1/2",
             "123456/1",
             "5\xE2/6",
             "2:250/10.3.4",
             "0/5",
             "0:1/2",
             "5/6\t",
             "5/6\tcrash",
             "5/6\r",
             "+5/6",
             "5/+6",
         }) {
        EXPECT_FALSE(rbbs::readAddressLine(line, true).has_value()) << line;
    }
}

TEST(AddressLineTest, AnAddressWithANumberOutOfRangeIsToldFromBody) {
    const struct {
        std::string line;
        bool outOfRange;
    } cases[] = {
        {"32768/1", true},
        {"1/32768 crash", true},
        {"  0/5", true},
        {"0:1/2 pvt", true},
        {"32768:1/2", true},
        {"1:2/3.32768", true},
        {"123456/1", true},
        {"2:250/99999", true},
        // Addresses that are in range are address lines, not refusals.
        {"1:2/3.4 crash", false},
        {"5/0", false},
        // Not written as an address at all: body.
        {"250/1O", false},
        {"5/6crash", false},
        {"5/6.", false},
        {"1:2:3/4", false},
        {"-3/4", false},
        {"0/5\t", false},
        {"Dear Bob, 0/5", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rbbs::addressOutOfRange(c.line), c.outOfRange) << c.line;
        if (c.outOfRange) {
            EXPECT_FALSE(rbbs::readAddressLine(c.line, true).has_value()) << c.line;
        }
    }
}

TEST(AddressLineTest, AttachAndCrashAreIgnoredInACallersLine) {
    const struct {
        std::string line;
        std::uint16_t attributes;
        std::optional<std::string> subject;
        bool attachRefused;
        bool crashRefused;
    } cases[] = {
        {"234/6 attach: /etc/passwd", 0, std::nullopt, true, false},
        // The other words still count, also those inside the file list.
        {"234/6 crash attach: /etc/passwd kill", kKillBit, std::nullopt, true, true},
        {"5/6 attach: a.zip request: b.req", kRequestBit | kLocalBit, "b.req", true, false},
        {"5/6 request: files", kRequestBit | kLocalBit, "files", false, false},
        {"5/6 request: files crash", kRequestBit | kLocalBit, "files crash", false, true},
        {"5/6 attachment", 0, std::nullopt, false, false},
        {"1:999/1 CRASH pvt", kPrivateBit, std::nullopt, false, true},
        {"5/6 crashed", 0, std::nullopt, false, true},  // the word's prefix, as for the sysop
        {"5/6 kill", kKillBit, std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        const std::optional<rbbs::AddressLine> a = rbbs::readAddressLine(c.line, false);
        ASSERT_TRUE(a.has_value()) << c.line;
        EXPECT_EQ(a->attributes, c.attributes) << c.line;
        EXPECT_EQ(a->subject, c.subject) << c.line;
        EXPECT_EQ(a->attachRefused, c.attachRefused) << c.line;
        EXPECT_EQ(a->crashRefused, c.crashRefused) << c.line;
    }
}

TEST(AddressLineTest, AFileListHoldsNoControlByte) {
    const std::optional<rbbs::AddressLine> a =
        rbbs::readAddressLine(std::string("5/6 attach: a\x01"
                                          "b.zip\r\0c.zip\x7F",
                                          27),
                              true);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->subject, "a b.zip  c.zip");
}

TEST(FromSysopTest, ComparesAsTheBoardComparesNames) {
    const struct {
        std::string from;
        std::string sysopUserName;
        bool sysop;
    } cases[] = {
        {"JANE DOE", "JANE DOE", true},
        {"JANE DOE", "  Jane Doe ", true},  // the configuration's case and blanks do not count
        {"jane doe", "JANE DOE", true},
        {"SYSOP", "JANE DOE", true},
        {"SYSOP", "", true},
        {"Sysop", "JANE DOE", true},
        {"JOHN DOE", "JANE DOE", false},
        {"JANE DOES", "JANE DOE", false},
        {"JANE", "JANE DOE", false},
        {"SYSOPS", "JANE DOE", false},
        {"SYSOP JANE", "JANE DOE", false},
        {"", "", false},  // no users-file name: an empty from name is nobody
        {"", "JANE DOE", false},
        {"J\xC4NE DOE", "J\xE4NE DOE", false},  // only A to Z change case
        {"  JANE DOE  ", "JANE DOE", true},
        // A control byte or NUL anywhere makes the author a caller, however
        // the board shows the name.
        {"JANE DOE\n", "JANE DOE", false},
        {"JANE DOE\r", "JANE DOE", false},
        {"SYSOP\r", "JANE DOE", false},
        {std::string("JANE DOE\0X", 10), "JANE DOE", false},
        {"SYSOP" + std::string(26, '\0'), "JANE DOE", false},
        {"\tSYSOP", "JANE DOE", false},
        {"JANE\x01"
         "DOE",
         "JANE DOE", false},
        {"JANE DOE\x7F", "JANE DOE", false},
    };
    for (const auto& c : cases) {
        RbbsMessage m;
        m.from = c.from;
        EXPECT_EQ(fromSysop(recordOf(m), c.sysopUserName), c.sysop)
            << "'" << c.from << "' / '" << c.sysopUserName << "'";
    }
}

TEST(BuildNativeMessageTest, EchoMessageIsHeaderBodyTrailerAndNul) {
    RbbsMessage m;
    m.text =
        "Hi\xE3"
        "There\xE3\xE3"
        "Bye" +
        std::string("\xE3 \0\xE3  ", 6);
    StoredMessage expected = ownHeader();
    expected.attribute = kLocalBit;
    EXPECT_EQ(build(m, settings(false)), tw::testing::storedHeader(expected) +
                                             "Hi\r\nThere\r\n\r\nBye\r\n" + std::string(kTrailer) +
                                             std::string(1, '\0'));
}

TEST(BuildNativeMessageTest, SingleRecordMessageHasEmptyBody) {
    RbbsMessage m;
    StoredMessage expected = ownHeader();
    expected.attribute = kLocalBit;
    EXPECT_EQ(build(m, settings(false)), tw::testing::storedHeader(expected) + "\r\n" +
                                             std::string(kTrailer) + std::string(1, '\0'));
}

// A board text goes out as it stands, but for its line ends, 0x01 (as '@')
// and NUL (as a blank). The sysop's post too: JOHN DOE is the sysop here.
TEST(BuildNativeMessageTest, BodyBytesPassUnchangedButControlMarksAndNuls) {
    RbbsMessage m;
    m.text = std::string(
        "\x01MSGID: x\r\xE3"
        "a\0b\x8D\x02\x1B[0m\t\n\x01",
        23);
    StoredMessage expected = ownHeader();
    expected.attribute = kLocalBit;
    EXPECT_EQ(build(m, settings(false)), tw::testing::storedHeader(expected) +
                                             "@MSGID: x\r\r\na b\x8D\x02\x1B[0m\t\n@\r\n" +
                                             std::string(kTrailer) + std::string(1, '\0'));
}

// What a tosser reads as structure: the first line beginning AREA: in every
// area, a line beginning SEEN-BY: in echo mail, also where crashmail cuts a
// long line into pieces of 198 bytes. Such a line gets one blank in front.
TEST(BuildNativeMessageTest, NoLineOfTheTextIsReadAsStructure) {
    const std::string x197(197, 'x');
    const struct {
        bool netmail;
        std::string text;
        std::string body;  // before the final CR LF
    } cases[] = {
        {true,
         "250/20\xE3"
         "AREA:OTHERAREA\xE3Hi",
         " AREA:OTHERAREA\r\nHi"},
        {true,
         "250/20\xE3"
         "area:other",
         " area:other"},
        {true, "AREA:X\xE3Hi", " AREA:X\r\nHi"},  // no address line: the first line is text
        {false, "Area:X\xE3Hi", " Area:X\r\nHi"},
        {false, "AREA:", " AREA:"},
        {false, "\nAREA:X", "\n AREA:X"},  // readers ignore LF
        {false,
         "\x01"
         "AREA:X",
         "@AREA:X"},
        {false, std::string("\0AREA:X", 7), " AREA:X"},
        // Not the first line, or not at its start: text.
        {false,
         "Hi\xE3"
         "AREA:X",
         "Hi\r\nAREA:X"},
        {false, "Hi\rAREA:X", "Hi\rAREA:X"},
        {false, " AREA:X", " AREA:X"},
        {false, "AREA X", "AREA X"},
        {false, "AREA", "AREA"},
        // SEEN-BY in echo mail at every line start.
        {false, "Hi\xE3SEEN-BY: 250/30\xE3", "Hi\r\n SEEN-BY: 250/30"},
        {false, "SEEN-BY: 250/20", " SEEN-BY: 250/20"},
        {false, "Hi\xE3seen-by: 1/1", "Hi\r\n seen-by: 1/1"},
        {false, "Hi\nSEEN-BY: 1/1", "Hi\n SEEN-BY: 1/1"},
        {false, "Hi\rSEEN-BY: 1/1", "Hi\r SEEN-BY: 1/1"},
        {false, "Hi SEEN-BY: 1/1", "Hi SEEN-BY: 1/1"},
        {false, "SEEN-BY 1/1", "SEEN-BY 1/1"},
        {false, x197 + "xSEEN-BY: 1/1", x197 + "x SEEN-BY: 1/1"},
        {false, x197 + "SEEN-BY: 1/1", x197 + "SEEN-BY: 1/1"},
        {false, x197 + x197 + "xxSEEN-BY: 1/1", x197 + x197 + "xx SEEN-BY: 1/1"},
        {false, "Hi\xE3" + x197 + "xSEEN-BY: 1/1", "Hi\r\n" + x197 + "x SEEN-BY: 1/1"},
        // Pieces count the bytes written: the blank before AREA: is one.
        {false, "AREA:" + std::string(192, 'x') + "SEEN-BY:",
         " AREA:" + std::string(192, 'x') + " SEEN-BY:"},
        {false, "AREA:" + std::string(193, 'x') + "SEEN-BY:",
         " AREA:" + std::string(193, 'x') + "SEEN-BY:"},
        // Netmail has no SEEN-BY lines.
        {true, "250/20\xE3SEEN-BY: 1/1", "SEEN-BY: 1/1"},
        // Control lines of every kind and place go out as text.
        {false, "\x01MSGID: 1:234/7 0badf00d\xE3Hi", "@MSGID: 1:234/7 0badf00d\r\nHi"},
        {false,
         "Hi\r\x01PATH: 9/9 1/1\n\x01"
         "FMPT 3",
         "Hi\r@PATH: 9/9 1/1\n@FMPT 3"},
        {true,
         "234/6\xE3\x01INTL 2:250/10 1:999/1\xE3\x01"
         "FMPT 3\xE3\x01TOPT 9",
         "@INTL 2:250/10 1:999/1\r\n@FMPT 3\r\n@TOPT 9"},
        {false, x197 + "x\x01PATH: 9/9", x197 + "x@PATH: 9/9"},
        // A NUL would end the stored message's text there.
        {false, std::string("Hi\0 * Origin: Fake (1:999/1)", 29), "Hi  * Origin: Fake (1:999/1)"},
    };
    for (const auto& c : cases) {
        RbbsMessage m;
        m.text = c.text;
        StoredMessage expected = ownHeader();
        expected.attribute = c.netmail ? 0 : kLocalBit;
        if (c.text.starts_with("250/20\xE3")) {
            expected.destNet = 250;
            expected.destNode = 20;
        } else if (c.text.starts_with("234/6\xE3")) {
            expected.destNode = 6;
        }
        EXPECT_EQ(build(m, settings(c.netmail)), tw::testing::storedHeader(expected) + c.body +
                                                     "\r\n" + std::string(kTrailer) +
                                                     std::string(1, '\0'))
            << c.text;
    }
}

// The sysop's powers (attach, crash, the sysop's name) go with the from
// field exactly as the board holds it; its control bytes and NULs go out as
// blanks, so a name is never cut short into someone else's.
TEST(BuildNativeMessageTest, OnlyTheSysopsFromFieldAttachesAndCrashes) {
    const struct {
        std::string from;
        std::string written;
        bool sysop;
    } cases[] = {
        {"JOHN DOE", "John Doe", true},  // the sysop's users-file name in the fixture
        {"SYSOP", "Jane Doe", true},
        {"  SYSOP  ", "Sysop", true},
        {"JOHN DOE\r", "John Doe", false},
        {"JOHN DOE\n", "John Doe", false},
        {"SYSOP\r", "Sysop", false},
        {std::string("JOHN DOE\0X", 10), "John Doe X", false},
        {std::string("SYSOP\0", 6), "Sysop", false},
        {"MARY ROE", "Mary Roe", false},
    };
    for (const auto& c : cases) {
        RbbsMessage m;
        m.from = c.from;
        m.text = "250/30 crash kill attach: news.txt\xE3Hi\xE3";
        const auto text = bytesOf(m.text);
        const BuiltMessage built = buildNativeMessage(recordOf(m), text, rbbs::textLength(text),
                                                      settings(true), "", kTrailer);
        StoredMessage expected = ownHeader();
        expected.from = c.written;
        expected.destNet = 250;
        expected.destNode = 30;
        expected.attribute =
            kKillBit | (c.sysop ? kCrashBit | kAttachBit | kLocalBit : std::uint16_t{0});
        if (c.sysop) expected.subject = "news.txt";
        EXPECT_EQ(built.bytes.substr(0, 190), tw::testing::storedHeader(expected)) << c.from;
        EXPECT_EQ(built.attachRefused, !c.sysop) << c.from;
        EXPECT_EQ(built.crashRefused, !c.sysop) << c.from;
    }
}

TEST(BuildNativeMessageTest, ControlBytesInToAndSubjectGoOutAsBlanks) {
    RbbsMessage m;
    m.to = std::string("ALL\0BOB\r", 8);
    m.subject = std::string("HELLO\0THERE\x01\x1A", 13);
    StoredMessage expected = ownHeader();
    expected.to = "All Bob";
    expected.subject = "Hello there";
    expected.attribute = kLocalBit;
    EXPECT_EQ(build(m, settings(false)).substr(0, 190), tw::testing::storedHeader(expected));
}

TEST(BuildNativeMessageTest, NetmailAddressLineIsNeverBody) {
    const struct {
        std::string text;
        int destNet;
        int destNode;
        std::uint16_t attributes;
        std::string subject;
        std::string body;
    } cases[] = {
        {"1/23 crash pvt\xE3Hello", 1, 23, kCrashBit | kPrivateBit, "Hello", "Hello\r\n"},
        {" 104/1 attach: C:\\FILES\\A.ZIP\xE3Here", 104, 1, kAttachBit | kLocalBit,
         "C:\\FILES\\A.ZIP", "Here\r\n"},
        // No 0xE3 at all: no address line, the whole text is the body.
        {"12/3 crash", 234, 5, 0, "Hello", "12/3 crash\r\n"},
        // An address line alone (its 0xE3 beyond the text length) still addresses.
        {"12/3 crash\xE3   ", 12, 3, kCrashBit, "Hello", "\r\n"},
        // A first line that is no address line is body; the flag words in it
        // do not count.
        {"Dear Bob crash\xE3Hi", 234, 5, 0, "Hello", "Dear Bob crash\r\nHi\r\n"},
        {"See 1/2 pvt\xE3Hi", 234, 5, 0, "Hello", "See 1/2 pvt\r\nHi\r\n"},
        {"12/3crash\xE3Hi", 234, 5, 0, "Hello", "12/3crash\r\nHi\r\n"},
        // Own zone and point 0 written out are the same address.
        {"1:12/3.0 kill\xE3Hi", 12, 3, kKillBit, "Hello", "Hi\r\n"},
        // Field limit: the file list is cut to 71 characters.
        {"1/2 attach: " + std::string(100, 'f') + "\xE3x", 1, 2, kAttachBit | kLocalBit,
         std::string(71, 'f'), "x\r\n"},
    };
    for (const auto& c : cases) {
        RbbsMessage m;
        m.text = c.text;
        StoredMessage expected = ownHeader();
        expected.destNet = static_cast<std::uint16_t>(c.destNet);
        expected.destNode = static_cast<std::uint16_t>(c.destNode);
        expected.attribute = c.attributes;
        expected.subject = c.subject;
        EXPECT_EQ(build(m, settings(true)), tw::testing::storedHeader(expected) + c.body +
                                                std::string(kTrailer) + std::string(1, '\0'))
            << c.text;
    }
}

// The files of the sysop's attach are named to the caller as written, and
// the names it found on the host become the subject.
TEST(BuildNativeMessageTest, TheAttachsSubjectIsTheNamesFoundOnTheHost) {
    const struct {
        std::string text;
        bool netmail;
        std::optional<std::string> files;
    } cases[] = {
        {"1/2 attach: FILES\\NEWS.TXT  B.ZIP\xE3Hi", true, "FILES\\NEWS.TXT  B.ZIP"},
        {"1/2 attach:\xE3Hi", true, ""},
        {"1/2 attach: A.ZIP request: LIST\xE3Hi", true, std::nullopt},  // the request's subject
        {"1/2 request: LIST\xE3Hi", true, std::nullopt},
        {"1/2 attach: A.ZIP", true, std::nullopt},  // no line end: no address line
        {"Dear Bob attach: A.ZIP\xE3Hi", true, std::nullopt},
        {"1/2 attach: A.ZIP\xE3Hi", false, std::nullopt},  // echo mail has no address line
    };
    for (const auto& c : cases) {
        RbbsMessage m;
        m.text = c.text;
        EXPECT_EQ(attachedFiles(recordOf(m), bytesOf(m.text), settings(c.netmail)), c.files)
            << c.text;
    }

    RbbsMessage m;
    m.text = "1/2 attach: FILES\\NEWS.TXT\xE3Hi";
    const auto text = bytesOf(m.text);
    const Bytes out = buildNativeMessage(recordOf(m), text, rbbs::textLength(text), settings(true),
                                         "", kTrailer, std::string("files/News.txt"))
                          .bytes;
    EXPECT_EQ(std::string(out.substr(72, 15)), std::string("files/News.txt\0", 15));
    // A caller's attach is refused whatever names are handed in.
    m.from = "SOMEONE ELSE";
    const Bytes refused =
        buildNativeMessage(recordOf(m), text, rbbs::textLength(text), settings(true), "", kTrailer,
                           std::string("files/News.txt"))
            .bytes;
    EXPECT_EQ(std::string(refused.substr(72, 6)), std::string("Hello\0", 6));
}

// "SYSOP" is this board's sysop in echo mail and in netmail to this node;
// netmail to another node goes to that node's sysop under the name given.
TEST(BuildNativeMessageTest, OnlyMailForThisNodeGoesToItsSysop) {
    const struct {
        bool netmail;
        std::string text;
        std::string to;
    } cases[] = {
        {false, "Hello\xE3", "Jane Doe"},
        {true, "Hello\xE3", "Jane Doe"},  // no address line: this node
        {true, "234/5\xE3Hello\xE3", "Jane Doe"},
        {true, "1:234/5.0\xE3Hello\xE3", "Jane Doe"},
        {true, "234/6\xE3Hello\xE3", "Sysop"},
        {true, "2:234/5\xE3Hello\xE3", "Sysop"},  // another zone
        {true, "234/5.1\xE3Hello\xE3", "Sysop"},  // a point of this node
    };
    for (const auto& c : cases) {
        RbbsMessage m;
        m.to = "SYSOP";
        m.text = c.text;
        const Bytes out = build(m, settings(c.netmail));
        EXPECT_EQ(std::string(out.substr(36, c.to.size() + 1)), c.to + std::string(1, '\0'))
            << c.netmail << " " << c.text;
    }
}

TEST(BuildNativeMessageTest, AttributeBitsFollowOptions) {
    const struct {
        bool netmail;
        bool keepPrivate;
        bool localNetmail;
        char status;
        std::uint16_t attributes;
    } cases[] = {
        {false, false, false, '*', kLocalBit},               // private goes out public
        {false, true, false, '*', kLocalBit | kPrivateBit},  // option K
        {false, true, false, ' ', kLocalBit},
        {true, false, false, '*', kPrivateBit},  // netmail: whatever the options
        {true, true, false, '*', kPrivateBit},
        {true, false, false, ' ', 0},
        {true, false, true, '*', kLocalBit | kPrivateBit},
        {true, false, true, ' ', kLocalBit},  // option L
    };
    for (const auto& c : cases) {
        RbbsMessage m;
        m.status = c.status;
        PostSettings s = settings(c.netmail);
        s.keepPrivate = c.keepPrivate;
        s.localNetmail = c.localNetmail;
        const Bytes out = build(m, s);
        const auto word = static_cast<std::uint16_t>(static_cast<std::uint8_t>(out[186]) |
                                                     static_cast<std::uint8_t>(out[187]) << 8);
        EXPECT_EQ(word, c.attributes) << c.netmail << c.keepPrivate << c.localNetmail << c.status;
    }
}

TEST(BuildNativeMessageTest, NamesAndSubjectAreNormalisedAndCutToTheirFields) {
    RbbsMessage m;
    m.from = "SYSOP";
    m.to = "MARY-JANE SMITH";
    m.subject = "(R)HELLO THERE";
    PostSettings s = settings(false);
    s.sysopName = "Bartholomew Alexander Montgomery-Smythe The Third";
    const Bytes out = build(m, s);
    StoredMessage expected = ownHeader();
    expected.from = "Bartholomew Alexander Montgomery-sm";  // 35 characters
    expected.to = "Mary-jane Smith";
    expected.subject = "Re: Hello there";
    expected.attribute = kLocalBit;
    EXPECT_EQ(out.substr(0, 190), tw::testing::storedHeader(expected));
}

TEST(BuildNativeMessageTest, AnyHeaderRecordAndTextStayInsideTheirBuffers) {
    // Hostile records: every byte value in every field, texts that end in an
    // address line or an escape; the result always has the 190-byte header
    // and ends with the trailer and its NUL.
    for (int fill = 0; fill < 256; fill += 15) {
        rbbs::Record record;
        record.fill(static_cast<std::uint8_t>(fill));
        for (const std::string& text :
             {std::string(), std::string(1, '\xE3'), std::string(300, static_cast<char>(fill)),
              std::string(" attach:") + std::string(200, 'x')}) {
            const auto bytes = bytesOf(text);
            for (bool netmail : {false, true}) {
                const Bytes out = buildNativeMessage(record, bytes, rbbs::textLength(bytes),
                                                     settings(netmail), "", kTrailer)
                                      .bytes;
                ASSERT_GE(out.size(), 190u + 2 + kTrailer.size() + 1);
                EXPECT_EQ(out.substr(out.size() - kTrailer.size() - 1),
                          std::string(kTrailer) + std::string(1, '\0'));
                for (std::size_t field : {0u, 36u}) {
                    EXPECT_NE(std::find(out.begin() + field, out.begin() + field + 36, '\0'),
                              out.begin() + field + 36);
                }
                EXPECT_NE(std::find(out.begin() + 72, out.begin() + 144, '\0'), out.begin() + 144);
                EXPECT_EQ(out[163], '\0');
            }
        }
    }
}

}  // namespace
}  // namespace tw::exporter
