#include "exporter/name_subject.h"

#include <gtest/gtest.h>

#include <string>

namespace tw::exporter {
namespace {

TEST(NormaliseName, CapitalisesWordsAndReplacesSysop) {
    struct Case {
        const char* name;
        const char* sysop;
        const char* expected;
    } cases[] = {
        {"JOHN Q. PUBLIC", "JANE DOE", "John Q. Public"},
        {"ALL", "JANE DOE", "All"},
        {"mary-jane smith", "JANE DOE", "Mary-jane Smith"},  // a hyphen starts no word
        {"O'BRIEN", "JANE DOE", "O'brien"},                  // nor does an apostrophe
        {"SMITH,JOHN", "JANE DOE", "Smith,John"},            // a comma does
        {"SYSOP", "JANE DOE", "Jane Doe"},
        {"Sysop", "JANE DOE", "Jane Doe"},
        {"SYSOPS OF ALL AREAS", "JANE DOE", "Jane Doe"},
        {"SYSO", "JANE DOE", "Syso"},
        {" SYSOP", "JANE DOE", "Sysop"},  // the blank keeps it from being the sysop
        {"   JOHN DOE  ", "JANE DOE", "John Doe"},
        {"\xC4RGER 2ND", "JANE DOE", "\xC4rger 2nd"},  // only A-Z and a-z change
        {"", "JANE DOE", ""},
        // A result longer than the 35-character field is cut, and the cut
        // leaves no blank at the end.
        {"SYSOP", "ALEXANDRA KONSTANTINOPOULOS-WEATHERBY THE THIRD",
         "Alexandra Konstantinopoulos-weather"},
        {"SYSOP", "A 345678901234567890123456789012345 X", "A 345678901234567890123456789012345"},
        {"SYSOP", "ABCDEFGHIJ ABCDEFGHIJ ABCDEFGHIJ A DEF", "Abcdefghij Abcdefghij Abcdefghij A"},
    };
    for (const auto& c : cases) {
        std::string name = c.name;
        normaliseName(name, c.sysop, NameField::To);
        EXPECT_EQ(name, c.expected) << "name '" << c.name << "', sysop '" << c.sysop << "'";
        EXPECT_LE(name.size(), 35u) << c.name;
    }
}

// An author is the sysop only under the board's name SYSOP itself: a caller
// named SYSOPHELPER keeps his own name on the network.
TEST(NormaliseName, OnlySysopItselfSendsUnderTheSysopsName) {
    struct Case {
        const char* name;
        const char* expected;
    } cases[] = {
        {"SYSOP", "Jane Doe"},
        {"sysop   ", "Jane Doe"},
        {"SYSOPHELPER", "Sysophelper"},
        {"SYSOPS OF ALL AREAS", "Sysops Of All Areas"},
        {" SYSOP", "Sysop"},
        {"JOHN DOE", "John Doe"},
    };
    for (const auto& c : cases) {
        std::string name = c.name;
        normaliseName(name, "JANE DOE", NameField::From);
        EXPECT_EQ(name, c.expected) << "from '" << c.name << "'";
    }
}

// Netmail to another node: "SYSOP" is that node's sysop, recased like any
// other name, never this board's.
TEST(NormaliseName, AnotherNodesSysopKeepsHisName) {
    for (const auto& [name, expected] :
         {std::pair{"SYSOP", "Sysop"}, std::pair{"SYSOPS ALL", "Sysops All"},
          std::pair{"sysop", "Sysop"}, std::pair{"JOHN DOE", "John Doe"}}) {
        std::string text = name;
        normaliseName(text, "JANE DOE", NameField::ToOtherNode);
        EXPECT_EQ(text, expected) << name;
    }
}

// The board's field as it stands: its control bytes and NULs are tested as
// they are (no look-alike of SYSOP is the sysop) and then go out as blanks.
TEST(NormaliseName, ControlBytesBecomeBlanksAndNeverMakeTheSysop) {
    const struct {
        std::string name;
        NameField field;
        std::string expected;
    } cases[] = {
        {"SYSOP\r", NameField::From, "Sysop"},
        {"SYSOP" + std::string(26, '\0'), NameField::From, "Sysop"},
        {std::string("JANE DOE\0X", 10), NameField::From, "Jane Doe X"},
        {"JOHN\tDOE\x7F", NameField::From, "John Doe"},
        {"\x01SYSOP", NameField::To, "Sysop"},
        {"SYSOP\r", NameField::To, "Jane Doe"},  // mail to the sysop stays so
        {"BOB\r\nSMITH", NameField::To, "Bob  Smith"},
    };
    for (const auto& c : cases) {
        std::string name = c.name;
        normaliseName(name, "JANE DOE", c.field);
        EXPECT_EQ(name, c.expected) << "'" << c.name << "'";
    }
}

TEST(NormaliseSubject, ReplyMarkerAndRecasing) {
    struct Case {
        const char* subject;
        const char* expected;
    } cases[] = {
        {"(R)MEETING AT 7PM", "Re: Meeting at 7PM"},
        {"NEW: README.TXT ON BBS", "New: README.TXT on BBS"},
        {"GET PKZ110.EXE", "Get PKZ110.EXE"},
        {"RE: TEST", "Re: test"},
        {"MY PC", "My PC"},  // Y is a vowel
        {"ETC. AND DR.", "Etc. and DR."},
        {"Hello THERE", "Hello THERE"},
        {"(R)Hello", "Re: Hello"},
        {"(r)TEST", "(r)TEST"},
        {"(R)", "Re: "},
        {"", ""},
        {"123 -- ???", "123 -- ???"},
        {"(R)(R)TEST", "Re: (r)test"},  // the second marker is only a word
        {"GOOD/BAD_IDEA", "Good/bad_idea"},
        {"TOP\xC4TV", "Top\xC4TV"},            // bytes from 0x80 up separate words
        {"\xE9TE BBS", "\xE9te BBS"},          // and never count as small letters
        {"'QUOTED' WORDS", "'quoted' words"},  // the first character is no letter
        {"X.ZIP FILE", "X.ZIP file"},
        {"ZIP.GZ FILES", "Zip.gz files"},  // a two-letter extension makes no file name
    };
    for (const auto& c : cases) {
        std::string subject = c.subject;
        normaliseSubject(subject);
        EXPECT_EQ(subject, c.expected) << "subject '" << c.subject << "'";
    }
}

TEST(NormaliseSubject, ReplyMarkerGrowthIsCutToTheField) {
    std::string subject = "(R)" + std::string(68, 'X');  // 71 characters
    normaliseSubject(subject);
    EXPECT_EQ(subject, "Re: " + std::string(67, 'X'));
    ASSERT_EQ(subject.size(), 71u);

    std::string fits = "(R)" + std::string(67, 'X');  // 70 characters grow to 71
    normaliseSubject(fits);
    EXPECT_EQ(fits, "Re: " + std::string(67, 'X'));
}

TEST(RestoreCase, KeepsLengthAndSeparators) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"hello world", "Hello world"},  // small letters are recased too
        {" LEADING", " leading"},        // an empty first word; the blank stays first
        {"A,B;C:D?E\"F\\G", "A,B;C:D?e\"F\\G"},
        {"$@!.#%^&*()=+[]{}~<>|'`", "$@!.#%^&*()=+[]{}~<>|'`"},
        {"HI\tTHERE\x01X", "Hi\tthere\x01X"},
    };
    for (const auto& c : cases) {
        const std::string result = restoreCase(c.text);
        EXPECT_EQ(result, c.expected) << c.text;
        EXPECT_EQ(result.size(), std::string_view(c.text).size());
    }
    // The word set holds the signs, so a word runs across them.
    EXPECT_EQ(restoreCase("BBS(TM) RULES"), "BBS(TM) rules");
}

}  // namespace
}  // namespace tw::exporter
