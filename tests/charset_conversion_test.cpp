/*
 * Pins how a stored message is brought into code page 437: first the table of known sets, then the
 * search for the control line that declares a set, then the bare conversion of bytes, and last the
 * whole path over a header and its text. convertToCodePage437 changes both in place and reports an
 * outcome with the identifier it found. A message with no declared set, an unknown one or code
 * page 437 itself stays as it was. Cases that rest on the C library's transliteration are skipped
 * on hosts without it.
 */
#include "importer/charset_conversion.h"

#include <gtest/gtest.h>

#include <set>
#include <span>
#include <string>

#include "tests/support/board_builder.h"
#include "tests/support/host_skips.h"

namespace tw::importer {
namespace {

// Every set of the table converts on this host, and no identifier is there
// twice (the first would hide the second).
TEST(KnownCharsets, EachConvertsOnThisHostAndIsListedOnce) {
    std::set<std::string> seen;
    for (const CharsetName& set : knownCharsets()) {
        EXPECT_TRUE(seen.insert(std::string(set.identifier)).second) << set.identifier;
        // Comparing addresses shows that the lookup returns the table's own entry. It also catches
        // what the std::set above cannot: two identifiers that differ only in case, since the
        // lookup ignores case and would return the first entry for both.
        EXPECT_EQ(findCharset(set.identifier), &set);
    }
    EXPECT_EQ(findCharset("utf-8"), findCharset("UTF-8"));
    EXPECT_EQ(findCharset("Latin-1")->iconvName, std::string_view("ISO-8859-1"));
    // A null iconvName means that the set is known but needs no conversion. An unknown identifier
    // gives a null entry instead, so callers must test the entry before they look at its name.
    EXPECT_EQ(findCharset("IBMPC")->iconvName, nullptr);
    EXPECT_EQ(findCharset("KLINGON"), nullptr);
    EXPECT_EQ(findCharset(""), nullptr);
    EXPECT_FALSE(toCodePage437("A", "X-NO-SUCH-SET").has_value());
    for (const CharsetName& set : knownCharsets()) {
        if (set.iconvName == nullptr) continue;
        EXPECT_TRUE(toCodePage437("A", set.iconvName).has_value())
            << set.identifier << " as " << set.iconvName;
    }
}

// A control line counts only at the start of the text or right behind CR or LF. The identifier is
// returned as written and ends at a blank, a control byte, an 8-bit byte or the end of the text. A
// CHRS line wins over a CHARSET line wherever the two stand.
TEST(DeclaredCharset, FirstChrsLineElseFirstCharsetLine) {
    struct Case {
        const char* name;
        std::string text;
        std::string declared;
    };
    // The literals are split behind \x01 because C is a hexadecimal digit and would be read as
    // part of the escape. The NUL case needs its length of 15: the control byte, the 11 characters
    // of "CHRS: UTF-8", the NUL, x and CR.
    const Case cases[] = {
        {"empty text", "", ""},
        {"no control line", "Hello\r\n", ""},
        {"at the start",
         "\x01"
         "CHRS: UTF-8 4\rHi\r",
         "UTF-8"},
        {"behind CR",
         "\x01MSGID: 1:2/3 4\r\x01"
         "CHRS: LATIN-1 2\r",
         "LATIN-1"},
        {"behind LF",
         "a\n\x01"
         "CHRS: CP866 2\r",
         "CP866"},
        {"not behind 0x8D",
         "a\x8D\x01"
         "CHRS: CP850 2\r",
         ""},
        {"inside a line",
         "Hi \x01"
         "CHRS: UTF-8 4\r",
         ""},
        {"no blank, no level",
         "\x01"
         "CHRS:UTF-8",
         "UTF-8"},
        {"tab, case as written",
         "\x01"
         "CHRS:\tutf-8 4\r",
         "utf-8"},
        {"keyword case counts",
         "\x01"
         "chrs: UTF-8 4\r",
         ""},
        {"no identifier",
         "\x01"
         "CHRS:   \r",
         ""},
        {"old form",
         "\x01"
         "CHARSET: LATIN-1\r",
         "LATIN-1"},
        {"CHRS wins over an earlier CHARSET",
         "\x01"
         "CHARSET: LATIN-1\r\x01"
         "CHRS: CP866 2\r",
         "CP866"},
        {"the first CHRS",
         "\x01"
         "CHRS: CP866 2\r\x01"
         "CHRS: UTF-8 4\r",
         "CP866"},
        {"identifier ends at NUL",
         std::string("\x01"
                     "CHRS: UTF-8\0x\r",
                     15),
         "UTF-8"},
        {"identifier ends at a control byte",
         "\x01"
         "CHRS: UTF-8\x01x\r",
         "UTF-8"},
        {"identifier ends at an 8-bit byte",
         "\x01"
         "CHRS: UTF-8\xC3\xA9\r",
         "UTF-8"},
    };
    for (const Case& c : cases) EXPECT_EQ(declaredCharset(c.text), c.declared) << c.name;
}

// The set is the name handed to the converter, as in iconvName, and not the identifier of a
// control line. Input and output are std::string because some cases contain a NUL.
struct ConversionCase {
    const char* set;
    std::string in;
    std::string out;
};

void expectConversions(std::span<const ConversionCase> cases) {
    for (const ConversionCase& c : cases) {
        const std::optional<std::string> out = toCodePage437(c.in, c.set);
        // A failed assertion leaves this helper at once and skips the rest of the table, because
        // *out must not be read without a value.
        ASSERT_TRUE(out.has_value()) << c.set;
        EXPECT_EQ(*out, c.out) << c.set << " " << ::testing::PrintToString(c.in);
    }
}

// Every host gives these: characters that code page 437 has, the
// apostrophe and quotes, and "?" for what it lacks or what is no character.
TEST(ToCodePage437, LettersOfCodePage437AndMarksForTheRest) {
    // Marks are counted by character for valid input and by byte for invalid input: the three
    // bytes E4 B8 AD give one "?", while the cut sequence E2 80 gives two. Control bytes and NUL
    // pass through unchanged.
    const ConversionCase cases[] = {
        {"UTF-8", "caf\xC3\xA9 \xC3\xBC\xC3\xB1", "caf\x82 \x81\xA4"},
        {"UTF-8", "don\xE2\x80\x99t \xE2\x80\x9Cq\xE2\x80\x9D", "don't \"q\""},
        {"UTF-8", "\xE2\x94\x80\xE2\x94\x82", "\xC4\xB3"},  // box drawing
        {"UTF-8", "\xE4\xB8\xAD\xF0\x9F\x98\x80", "??"},    // one "?" per character
        {"UTF-8", std::string("\x01\r\n\0\x8D", 5), std::string("\x01\r\n\0?", 5)},
        // Invalid and truncated sequences: a "?" per byte, the rest goes on.
        {"UTF-8", "a\xC3(b", "a?(b"},
        {"UTF-8", "a\xE2\x80", "a??"},
        {"UTF-8", "\xE2\x80\r\n", "??\r\n"},
        {"UTF-8", "\x80\xBF", "??"},
        {"UTF-8", "\xC0\xAF", "??"},       // overlong
        {"UTF-8", "\xED\xA0\x80", "???"},  // a surrogate
        {"UTF-8", "\xF8\x88\x80\x80\x80", "?????"},
        {"IBM866", "\xB3\xC4\xDA\xF8\xFB\xFE", "\xB3\xC4\xDA\xF8\xFB\xFE"},
        {"IBM848", "\xB3\xC4\xDA\xFB", "\xB3\xC4\xDA\xFB"},
        {"ISO-8859-1", "caf\xE9 \xC4 \xBD", "caf\x82 \x8E \xAB"},
        {"ISO-8859-15", "caf\xE9 \xC4", "caf\x82 \x8E"},
        {"IBM850", "\x82\x81", "\x82\x81"},
        {"CP1252", "\x92\x81\xE9", "'?\x82"},  // 0x81 is no character of CP1252
        {"MACINTOSH", "\x8E\x9A", "\x82\x94"},
        {"ISO646-DE", "[\\]{|}~", "\x8E\x99\x9A\x84\x94\x81\xE1"},
        {"ISO646-DE", "\xC4", "?"},  // 8-bit bytes are no 7-bit character
        {"ISO646-SE", "[\\]{|}", "\x8E\x99\x8F\x84\x94\x86"},
        {"ISO646-FR", "{|}", "\x82\x97\x8A"},
        {"ISO646-ES", "\\|", "\xA5\xA4"},
        {"UTF-8", "", ""},
    };
    expectConversions(cases);
}

// What the C library's transliteration makes of characters that code page
// 437 lacks.
TEST(ToCodePage437, TransliteratesWhereItCanAndMarksTheRest) {
    TW_SKIP_WITHOUT_ICONV_TRANSLITERATION();
    const ConversionCase cases[] = {
        {"UTF-8",
         "\xE2\x82\xAC"
         "5 \xE2\x80\xA6 \xE2\x80\x94",
         "EUR5 ... --"},
        {"UTF-8", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "Privet"},
        {"UTF-8", "\xC5\x91\xE4\xB8\xAD", "??"},  // one "?" per character
        {"IBM866", "\x8F\xE0\xA8\xA2\xA5\xE2 \xB3\xC4", "Privet \xB3\xC4"},
        {"ISO-8859-1", "caf\xE9 \xC4 \xBE", "caf\x82 \x8E  3/4 "},
        {"IBM850", "\x82\xB5\xD0", "\x82??"},  // no A acute, no eth in 437
        {"CP1252", "\x92\x80\x81", "'EUR?"},   // 0x81 is no character of CP1252
    };
    expectConversions(cases);
}

// Lays the three texts out as a stored header and copies its bytes over. The image must fit
// header.bytes, since std::copy checks no bounds.
fido::StoredMessageHeader headerWith(const std::string& from, const std::string& to,
                                     const std::string& subject) {
    testing::StoredMessage message;
    message.from = from;
    message.to = to;
    message.subject = subject;
    message.garbage = 'g';  // behind each NUL: must stay
    const std::string image = testing::storedHeader(message);
    fido::StoredMessageHeader header;
    std::copy(image.begin(), image.end(), header.bytes.begin());
    return header;
}

// Built from the byte range and not from a C string, so the comparison also covers what lies
// behind each NUL.
std::string headerBytes(const fido::StoredMessageHeader& header) {
    return std::string(header.bytes.begin(), header.bytes.end());
}

// In the control lines only the identifier and level change. "CHRS:  UTF-8  4 x" becomes "CHRS:
// CP437 2 x": the blanks in front and the text behind stay, and one blank separates the two new
// parts. A CHARSET line gets no level. A text of plain ASCII still counts as converted, because
// its line is rewritten.
TEST(ConvertToCodePage437, WholeMessagesByTheirDeclaredSet) {
    struct Case {
        const char* name;
        std::string text;
        CharsetOutcome outcome;
        std::string identifier;
        std::string converted;  // the text afterwards
    };
    const Case cases[] = {
        {"UTF-8",
         "\x01"
         "CHRS: UTF-8 4\r\nCaf\xC3\xA9\r\n",
         CharsetOutcome::Converted, "UTF-8",
         "\x01"
         "CHRS: CP437 2\r\nCaf\x82\r\n"},
        {"plain ASCII in UTF-8: only the line",
         "\x01"
         "CHRS: UTF-8 4\rCafe\r",
         CharsetOutcome::Converted, "UTF-8",
         "\x01"
         "CHRS: CP437 2\rCafe\r"},
        {"line last, no line end",
         "Caf\xC3\xA9\r\x01"
         "CHRS: UTF-8 4",
         CharsetOutcome::Converted, "UTF-8",
         "Caf\x82\r\x01"
         "CHRS: CP437 2"},
        {"only identifier and level are replaced",
         "\x01"
         "CHRS:UTF-8\r\x01"
         "CHRS:  UTF-8  4 x\x01y\r\xC3\xA9\r",
         CharsetOutcome::Converted, "UTF-8",
         "\x01"
         "CHRS:CP437 2\r\x01"
         "CHRS:  CP437 2 x\x01y\r\x82\r"},
        {"old form, both lines rewritten",
         "\x01"
         "CHARSET: LATIN-1\r\x01"
         "CHRS: LATIN-1 2\r\xE9\r",
         CharsetOutcome::Converted, "LATIN-1",
         "\x01"
         "CHARSET: CP437\r\x01"
         "CHRS: CP437 2\r\x82\r"},
        {"7-bit German",
         "\x01"
         "CHRS: GERMAN 1\rGr[~e\r",
         CharsetOutcome::Converted, "GERMAN",
         "\x01"
         "CHRS: CP437 2\rGr\x8E\xE1"
         "e\r"},
        {"no declared set", "Caf\xC3\xA9\r", CharsetOutcome::TakenAsItIs, "", "Caf\xC3\xA9\r"},
        {"unknown set",
         "\x01"
         "CHRS: KLINGON 2\r\xC3\xA9\r",
         CharsetOutcome::TakenAsItIs, "KLINGON",
         "\x01"
         "CHRS: KLINGON 2\r\xC3\xA9\r"},
        {"code page 437 already",
         "\x01"
         "CHRS: IBMPC 2\r\x82\r",
         CharsetOutcome::TakenAsItIs, "IBMPC",
         "\x01"
         "CHRS: IBMPC 2\r\x82\r"},
    };
    for (const Case& c : cases) {
        fido::StoredMessageHeader header = headerWith("John Doe", "All", "Hello");
        const std::string before = headerBytes(header);
        // The conversion works in place, so each case gets its own copy of the text and a fresh
        // header.
        std::string text = c.text;
        const CharsetResult result = convertToCodePage437(header, text);
        EXPECT_EQ(result.outcome, c.outcome) << c.name;
        EXPECT_EQ(result.identifier, c.identifier) << c.name;
        EXPECT_EQ(text, c.converted) << c.name;
        EXPECT_EQ(headerBytes(header), before) << c.name << ": ASCII header texts stay";
    }
}

TEST(ConvertToCodePage437, HeaderTextsStayWithinTheirFields) {
    TW_SKIP_WITHOUT_ICONV_TRANSLITERATION();  // the euro sign as "EUR"
    // From: 17 two-byte letters and a blank (35 bytes and the NUL). Subject:
    // 41 letters and eleven three-byte euro signs, cut by the field to 72
    // bytes without a NUL, the last sign to its first byte.
    std::string from;
    for (int i = 0; i < 17; ++i) from += "\xC3\xA9";
    std::string subject(41, 'x');
    // 41 + 11 * 3 = 74 bytes, two more than the field holds, so ten whole signs and one byte of
    // the eleventh are stored.
    for (int i = 0; i < 11; ++i) subject += "\xE2\x82\xAC";
    fido::StoredMessageHeader header = headerWith(from + " ", "Zo\xC3\xAB", subject);
    std::string text =
        "\x01"
        "CHRS: UTF-8 4\r";
    const std::string before = headerBytes(header);
    ASSERT_EQ(convertToCodePage437(header, text).outcome, CharsetOutcome::Converted);

    // Each text is written with its NUL over the start of its field; the
    // bytes behind that NUL stay as they were.
    std::string expected = before;
    // 17 letters, the blank and the NUL make 19 bytes, where the UTF-8 form took 36. The old bytes
    // from offset 19 to 35 must survive.
    expected.replace(0, 19, std::string(17, '\x82') + std::string(" \0", 2));
    // The name shrinks from four bytes to three, so its new NUL lands at offset 39 and the old one
    // stays at 40.
    expected.replace(36, 4, std::string("Zo\x89\0", 4));
    // 41 + 10 * 3 = 71 bytes, which leaves the last of the 72 for the NUL. The "?" would need that
    // place and is dropped.
    std::string euros;
    for (int i = 0; i < 10; ++i) euros += "EUR";  // and "?" for the cut sign, cut off
    expected.replace(72, 72, std::string(41, 'x') + euros + std::string(1, '\0'));
    EXPECT_EQ(headerBytes(header), expected);
}

}  // namespace
}  // namespace tw::importer
