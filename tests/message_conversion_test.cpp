#include "importer/message_conversion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "common/format/imported_text_marks.h"
#include "tests/support/board_builder.h"

namespace tw::importer {
namespace {

using testing::RbbsMessage;
using testing::StoredMessage;

fido::StoredMessageHeader headerOf(const StoredMessage& message) {
    const std::string image = testing::storedHeader(message);
    fido::StoredMessageHeader header;
    std::copy(image.begin(), image.end(), header.bytes.begin());
    return header;
}

std::string recordText(const rbbs::Record& record, std::size_t offset, std::size_t width) {
    return std::string(reinterpret_cast<const char*>(record.data() + offset), width);
}

TEST(ImportedDateTime, ParsesBothFormsWithDefaultsAndBounds) {
    struct Case {
        std::string field;
        const char* text;
    } cases[] = {
        {"05 Mar 91  14:22:07", "14:22;07 03-05-91"},
        {"Tue  5 Mar 91 14:22", "14:22;00 03-05-91"},
        // Two-digit years stay as they are, 00 to 99.
        {"31 Dec 79  23:59:59", "23:59;59 12-31-79"},
        {"23 Dec 26  22:46:13", "22:46;13 12-23-26"},
        {"01 Jan 00  00:00:00", "00:00;00 01-01-00"},
        {"05 Mar 7  14:22:07", "14:22;07 03-05-07"},
        {"05 Mar Y2  14:22:07", "14:22;07 03-05-00"},  // a letter token reads as 0
        {"05 MAR 91  14:22:07", "14:22;07 01-05-91"},
        {std::string(20, '\0'), "00:00;00 01-01-91"},
        {"05 Mar 91  25:61:00", "00:00;00 03-05-91"},
        // The second byte is no digit: the scan starts at position 3, and
        // the hour stands where the year is read.
        {"5 Mar 91  14:22:07", "22:07;00 01-01-14"},
        // Years of 100 and more keep their last two digits.
        {"05 Mar 1991 14:22:07", "14:22;07 03-05-91"},
        {"05 Mar 2005 14:22:07", "14:22;07 03-05-05"},
        {"23 Dec 2026 22:46:13", "22:46;13 12-23-26"},
        {"05 Mar 80  14:22:07", "14:22;07 03-05-80"},
        {"32 Jan 99  00:00:60", "00:00;00 01-01-99"},
        {"00 Nov 99  -1:00:00", "01:00;00 11-01-99"},  // a sign is a separator
        {"05 Xyz 91  14:22:07 extra", "14:22;07 01-05-91"},
        // The month key is three bytes wherever they stand in the name text.
        {"05 anF 91", "00:00;00 01-05-91"},
    };
    for (const auto& c : cases) {
        StoredMessage message;
        message.date = c.field;
        EXPECT_EQ(importedDateTime(headerOf(message)), c.text) << c.field;
    }
}

TEST(ImportedDateTime, ANumberAtTheFieldEndReadsOnIntoTheHeader) {
    StoredMessage message;
    message.date = "05 Mar 91  14:22:1";
    message.date.resize(20, '7');  // no NUL: the seconds run to the end of the field
    message.timesRead = '5';       // the byte behind the field is a digit too
    EXPECT_EQ(importedDateTime(headerOf(message)), "14:22;00 03-05-91");  // 177775 is no second
}

TEST(FoldReplySubject, FoldsReplyPrefixes) {
    struct Case {
        std::string subject;
        const char* folded;
    } cases[] = {
        {"Re: Re: Meeting", "(R)MEETING"},
        {"  (r) re:Hi there", "(R)HI THERE"},
        {"Reply", "REPLY"},
        {"Re :x", "RE :X"},
        {"", ""},
        {"   ", ""},
        {"(R)", "(R)"},
        {"RE:RE:(R)  RE: x", "(R)X"},
        {"hello (r) re:", "HELLO (R) RE:"},
        {std::string(72, 'a'), nullptr},  // no NUL: 71 characters
    };
    for (const auto& c : cases) {
        std::uint8_t field[72] = {};
        std::memcpy(field, c.subject.data(), std::min<std::size_t>(c.subject.size(), 72));
        foldReplySubject(field);
        const std::string expected = c.folded ? c.folded : std::string(71, 'A');
        EXPECT_EQ(std::string(reinterpret_cast<char*>(field)), expected) << c.subject;
    }
}

TEST(CutNameAtMarker, OfWinsOverAt) {
    struct Case {
        std::string field;
        std::size_t width;
        std::string cut;
    } cases[] = {
        {"JOHN SMITH OF ACME BBS", 22, "JOHN SMITH            "},
        {"OFFICE OF THE SYSOP", 19, "OFFICE             "},
        {"A @ B OF C", 10, "A @ B     "},
        {"A @ B", 5, "A    "},
        {"JOHN DOE", 8, "JOHN DOE"},
        {"JOHN OF", 7, "JOHN OF"},   // no blank behind the field
        {"JOHN OF ", 7, "JOHN   "},  // the blank behind the field takes part
        {"JOHN @ ", 6, "JOHN  "},
        {"OF ME", 5, "OF ME"},
        {"AB OF CD", 2, "AB OF CD"},  // the marker must begin inside the field
    };
    for (const auto& c : cases) {
        std::string field = c.field;
        cutNameAtMarker(field, c.width);
        EXPECT_EQ(field.substr(0, c.cut.size()), c.cut) << c.field;
    }
}

TEST(HeaderRecord, FieldsOfAnImportedMessage) {
    StoredMessage message;
    message.from = "John Smith of Acme BBS";
    message.to = "A very long name of 29 chars";
    message.subject = "Re: Re: Meeting";
    message.attribute = 0x0000;
    std::string addressee;
    const rbbs::Record record = buildHeaderRecord(headerOf(message), 57, addressee);

    RbbsMessage expected;
    expected.number = 57;
    expected.from = "JOHN SMITH";
    expected.to = "A VERY LONG NAME";  // cut at 22 ("A VERY LONG NAME OF 29"), then at " OF "
    expected.time = "14:22:07";
    expected.imported = true;
    expected.date = "03-05-91";
    expected.subject = "(R)MEETING";
    expected.password = "^LSXJ^";
    expected.recordCountText = "";
    EXPECT_EQ(recordText(record, 0, 128), testing::headerRecord(expected));
    EXPECT_EQ(addressee, "A VERY LONG NAME");

    message.attribute = fido::kPrivate;
    message.from = std::string(35, 'f');
    message.to = "sysop";
    message.subject = std::string(30, 's');
    const rbbs::Record priv = buildHeaderRecord(headerOf(message), 9999, addressee);
    expected.status = '*';
    expected.number = 9999;
    expected.from = std::string(31, 'F');
    expected.to = "SYSOP";
    expected.subject = std::string(25, 'S');
    expected.password = "^JJLU^";
    EXPECT_EQ(recordText(priv, 0, 128), testing::headerRecord(expected));
    EXPECT_EQ(addressee, "SYSOP");
}

TEST(HeaderRecord, AddresseeIsCutOverItsOwnLength) {
    struct Case {
        std::string to;
        const char* field;
        const char* addressee;
    } cases[] = {
        {"Mary Smith @ Home", "MARY SMITH", "MARY SMITH"},
        {"Mary Of", "MARY", "MARY OF"},  // the field is searched with the blank behind it
        {"  Joe  ", "  JOE", "JOE"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        StoredMessage message;
        message.to = c.to;
        std::string addressee;
        const rbbs::Record record = buildHeaderRecord(headerOf(message), 1, addressee);
        std::string field = recordText(record, rbbs::kHeaderTo, rbbs::kHeaderToWidth);
        field.erase(field.find_last_not_of(' ') + 1);
        EXPECT_EQ(field, c.field) << c.to;
        EXPECT_EQ(addressee, c.addressee) << c.to;
    }
}

// The text is the bytes behind the header up to the first NUL, as they
// came; what an editor or padding left behind the NUL is no text.
TEST(StoredText, EndsAtItsFirstNul) {
    const std::string header(190, 'h');
    struct Case {
        std::string rest;
        std::string text;
    } cases[] = {
        {"", ""},
        {std::string("\r\n\0\0\r\r\n", 7), "\r\n"},
        {std::string("Hi\r\n\0\r\n\0", 8), "Hi\r\n"},
        {std::string("A\0B\0", 4), "A"},
        {std::string("\0Behind the NUL\r", 17), ""},
        {"  \r", "  \r"},
        {"No NUL at all", "No NUL at all"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(storedTextOf(header + c.rest), c.text) << c.rest;
        EXPECT_EQ(storedTextEnd(header + c.rest), 190 + c.text.size()) << c.rest;
    }
    // The header is never taken for text, whatever its bytes.
    EXPECT_EQ(storedTextOf(std::string(189, 'h') + '\r'), "");
    EXPECT_EQ(storedTextOf(std::string(190, '\0') + "Hi"), "Hi");
}

TEST(ConvertStoredMessage, WholeMessageRecords) {
    StoredMessage message;
    message.body = std::string("Hello\r\nWorld\r\n\0", 15);
    ConvertedMessage converted =
        convertStoredMessage(testing::storedMessageImage(message), 58, {true, false});
    ASSERT_EQ(converted.status, ConversionStatus::Converted);

    RbbsMessage expected;
    expected.number = 58;
    expected.from = "JOHN DOE";
    expected.to = "ALL";
    expected.time = "14:22:07";
    expected.imported = true;
    expected.subject = "HELLO";
    expected.password = "^LSXJ^";
    expected.text = "Hello\xE3World\xE3";
    expected.recordCountText = " 2";
    EXPECT_EQ(converted.recordCount, 2);
    EXPECT_EQ(converted.records, testing::messageRecords(expected));
    EXPECT_EQ(converted.addressee, "ALL");

    // Without option U the header-copy line and line-end groups come along.
    converted = convertStoredMessage(testing::storedMessageImage(message), 58, {false, false});
    ASSERT_EQ(converted.status, ConversionStatus::Converted);
    Bytes copyLine;
    rbbs::appendHeaderCopyLine(copyLine, headerOf(message));
    expected.text =
        copyLine + "Hello\xE3\x01\r\n\xE3World\xE3\x01\r\n" + std::string(1, '\0') + "\xE3";
    expected.recordCountText = " 3";
    EXPECT_EQ(converted.records, testing::messageRecords(expected));
}

// Option C converts before the header record and the text are built: names
// and subject hold the board's characters (only A to Z change case), the
// wrap counts converted characters, the header-copy line keeps the bytes
// as received.
TEST(ConvertStoredMessage, OptionCConvertsBeforeTheRecordAndTheTextAreBuilt) {
    StoredMessage message;
    message.from = "Jos\xC3\xA9 M\xC3\xBCller";
    message.subject = "Re: Caf\xC3\xA9";
    std::string line;
    for (int i = 0; i < 20; ++i) line += "caf\xC3\xA9 ";
    message.body =
        "\x01"
        "CHRS: UTF-8 4\r" +
        line + "\r";
    const std::string image = testing::storedMessageImage(message);

    // The 81st column is the first letter of the 17th word: the wrap breaks
    // behind the blank in front of the 16th, which begins the next line.
    std::string words;
    for (int i = 0; i < 15; ++i) words += "caf\x82 ";
    std::string rest;
    for (int i = 0; i < 5; ++i) rest += "caf\x82 ";
    rest.pop_back();  // the blank that ended the line

    RbbsMessage expected;
    expected.number = 7;
    expected.from = "JOS\x82 M\x81LLER";
    expected.to = "ALL";
    expected.time = "14:22:07";
    expected.imported = true;
    expected.subject = "(R)CAF\x82";
    expected.password = "^LSXJ^";
    expected.text = words + "\xE3" + rest + "\xE3";
    expected.recordCountText = " 2";
    ConvertedMessage converted = convertStoredMessage(image, 7, {true, false}, true);
    ASSERT_EQ(converted.status, ConversionStatus::Converted);
    EXPECT_EQ(converted.records, testing::messageRecords(expected));
    EXPECT_TRUE(converted.unconvertedCharset.empty());

    Bytes copyLine;
    rbbs::appendHeaderCopyLine(copyLine, headerOf(message));
    expected.text = copyLine +
                    "\x01\x01"
                    "CHRS: CP437 2\xE3\x01\r\xE3" +
                    words + "\xE3" + rest + "\xE3\x01 \r" + std::string(1, '\0') + "\xE3";
    expected.recordCountText = " 4";
    converted = convertStoredMessage(image, 7, {false, false}, true);
    ASSERT_EQ(converted.status, ConversionStatus::Converted);
    EXPECT_EQ(converted.records, testing::messageRecords(expected));

    // Without C the bytes are taken as they are: the wrap counts six bytes a
    // word, so 13 words stand on the first line.
    converted = convertStoredMessage(image, 7, {true, false});
    ASSERT_EQ(converted.status, ConversionStatus::Converted);
    EXPECT_EQ(converted.records.substr(128, 13 * 6 + 1), line.substr(0, 13 * 6) + "\xE3");
    EXPECT_EQ(converted.records.substr(5, 13), "JOS\xC3\xA9 M\xC3\xBCLLER");
}

// The board text of a stored message's body under option U in an echo
// area (no header copy, no information block), its blank padding cut.
std::string boardTextWithU(const std::string& body, bool optionC = false) {
    StoredMessage message;
    message.body = body;
    const ConvertedMessage converted =
        convertStoredMessage(testing::storedMessageImage(message), 1, {true, false}, optionC);
    EXPECT_EQ(converted.status, ConversionStatus::Converted);
    std::string text = converted.records.substr(128);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// 0x8D is the soft carriage return only in mail that names no set of its
// own: in every set that a CHRS or CHARSET line may name from option C's
// table it is a character (CP866 capital EN, CP437 i grave, a UTF-8
// continuation byte), with or without option C.
TEST(ConvertStoredMessage, ByteEightDIsALetterInTheSetsThatUseIt) {
    const struct {
        const char* name;
        std::string body;
        std::string board;
    } cases[] = {
        {"CP866 after a line end",
         "\x01"
         "CHRS: CP866 2\rA\r\x8D"
         "B\r",
         "A\xE3\x8D"
         "B\xE3"},
        {"UTF-8 letter",
         "\x01"
         "CHRS: UTF-8 4\r\xD1\x8D\r",
         "\xD1\x8D\xE3"},
        {"CP437",
         "\x01"
         "CHRS: IBMPC 2\rx\x8D"
         "y\r",
         "x\x8D"
         "y\xE3"},
        {"older CHARSET line",
         "\x01"
         "CHARSET: LATIN-1\rx\x8D"
         "y\r",
         "x\x8D"
         "y\xE3"},
        {"no CHRS line",
         "A\r\x8D"
         "B\rx\x8D"
         "y\r",
         "A\xE3"
         "B\xE3x\xE3y\xE3"},
        {"a set of no table",
         "\x01"
         "CHRS: KLINGON 2\rx\x8D"
         "y\r",
         "x\xE3y\xE3"},
    };
    for (const auto& c : cases) EXPECT_EQ(boardTextWithU(c.body), c.board) << c.name;

    // Without option U the letter is no line-end group either.
    StoredMessage message;
    message.body =
        "\x01"
        "CHRS: CP866 2\r\x8D\r";
    const ConvertedMessage converted =
        convertStoredMessage(testing::storedMessageImage(message), 1, {false, false});
    ASSERT_EQ(converted.status, ConversionStatus::Converted);
    EXPECT_NE(converted.records.find(std::string("\xE3\x8D\xE3\x01\r\0\xE3", 7)),
              std::string::npos);
}

TEST(ConvertStoredMessage, ByteEightDOfUtf8StaysInItsLetterUnderOptionC) {
    // Cyrillic small e (D1 8D) between two words: converted, one line.
    const std::string text = boardTextWithU(
        "\x01"
        "CHRS: UTF-8 4\rab \xD1\x8D cd\r",
        true);
    EXPECT_EQ(text.find('\xE3'), text.size() - 1) << text;
    EXPECT_TRUE(text.starts_with("ab ")) << text;
    EXPECT_TRUE(text.ends_with(" cd\xE3")) << text;
}

// A stored message's text ends at its first NUL: what an editor or padding
// left behind it never reaches the board.
TEST(ConvertStoredMessage, TextBehindTheNulNeverReachesTheBoard) {
    const std::string behind = std::string("Hello\r\0Secret line\r\x01PID: x\r", 27);
    EXPECT_EQ(boardTextWithU(behind), "Hello\xE3");
    StoredMessage message;
    message.body = behind;
    const ConvertedMessage converted =
        convertStoredMessage(testing::storedMessageImage(message), 1, {false, true});
    ASSERT_EQ(converted.status, ConversionStatus::Converted);
    EXPECT_EQ(converted.records.find("Secret"), std::string::npos);
    EXPECT_NE(converted.records.find(std::string("Hello\xE3\x01\r\0\xE3", 10)), std::string::npos);
}

TEST(ConvertStoredMessage, RefusesWhatDoesNotFit) {
    StoredMessage message;
    const std::string image = testing::storedMessageImage(message);
    EXPECT_EQ(convertStoredMessage(image.substr(0, 189), 1, {}).status, ConversionStatus::TooShort);
    EXPECT_EQ(convertStoredMessage(image.substr(0, 190), 1, {}).status,
              ConversionStatus::Converted);
    EXPECT_EQ(convertStoredMessage(image, 10000, {}).status, ConversionStatus::NumberTooLarge);
    EXPECT_EQ(convertStoredMessage(image, 0, {}).status, ConversionStatus::NumberTooLarge);
    EXPECT_TRUE(fitsMessageNumber(9999));
    EXPECT_FALSE(fitsMessageNumber(-5));

    // The records must fit the 32,767-byte output buffer: 255 records at most.
    // With option U, header record and text of n characters on lines of 79
    // characters plus 0xE3 take 128 + n / 79 * 80 bytes.
    auto withLines = [](int lines) {
        StoredMessage m;
        for (int i = 0; i < lines; ++i) m.body += std::string(79, 'x') + "\r";
        return testing::storedMessageImage(m);
    };
    const int fitting = (255 * 128 - 128) / 80;  // 406 lines: 32608 bytes
    ConvertedMessage converted = convertStoredMessage(withLines(fitting), 1, {true, false});
    ASSERT_EQ(converted.status, ConversionStatus::Converted);
    EXPECT_EQ(converted.recordCount, 255);
    EXPECT_EQ(convertStoredMessage(withLines(fitting + 2), 1, {true, false}).status,
              ConversionStatus::TooLarge);
    // The same text with line-end groups no longer fits.
    EXPECT_EQ(convertStoredMessage(withLines(fitting), 1, {false, false}).status,
              ConversionStatus::TooLarge);
}

TEST(ConvertStoredMessage, AnyBytesGiveWholeRecordsOrARefusal) {
    std::mt19937 random(20240611);
    for (int round = 0; round < 400; ++round) {
        std::string file(random() % 1200, '\0');
        for (char& c : file) c = static_cast<char>(random() % 256);
        if (round % 4 == 0) {  // mostly line ends, control bytes and blanks
            const char kinds[] = {'\r', '\n', '\x8D', '\x01', ' ', '\xE3', 'a'};
            for (std::size_t i = 190; i < file.size(); ++i) file[i] = kinds[random() % 7];
        }
        for (const TextOptions options :
             {TextOptions{false, false}, TextOptions{true, true}, TextOptions{false, true}}) {
            const ConvertedMessage converted = convertStoredMessage(file, 1234, options);
            if (file.size() < 190) {
                EXPECT_EQ(converted.status, ConversionStatus::TooShort);
                continue;
            }
            ASSERT_EQ(converted.status, ConversionStatus::Converted);
            ASSERT_EQ(converted.records.size(), converted.recordCount * 128u);
            EXPECT_EQ(converted.records.substr(1, 4), "1234");
            EXPECT_EQ(converted.records[63], ';');
            EXPECT_EQ(std::stoi(converted.records.substr(116, 4)), converted.recordCount);
        }
    }
}

}  // namespace
}  // namespace tw::importer
