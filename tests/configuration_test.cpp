#include "common/run/configuration.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/base/bytes.h"
#include "common/base/dos_directory.h"
#include "common/base/fatal.h"
#include "common/base/text_fields.h"
#include "common/host/host_file.h"
#include "tests/support/host_texts.h"
#include "tests/support/scratch_dir.h"

namespace tw::config {
namespace {

using tw::testing::ScratchDir;
using tw::testing::shownName;

// The message of the FatalError that fn throws, with its exit code checked.
template <typename Fn>
std::string fatalMessage(Fn fn) {
    try {
        // An exception of another type is not caught here and fails the test through the
        // framework.
        fn();
    } catch (const FatalError& error) {
        EXPECT_EQ(error.exitCode, 1) << error.message;
        return error.message;
    }
    // Reached when fn returns normally. The failure is recorded without stopping the test, and the
    // empty string then also mismatches the caller's expected message.
    ADD_FAILURE() << "no FatalError";
    return {};
}

// The two ends follow different rules. In front only spaces go, so " \r\nx" keeps its line end;
// behind, spaces, CR and LF go in any mixture, so "a\r\n \r" shrinks to "a". Tabs stay at both
// ends, which matters to callers that must accept a tab around a value.
TEST(TrimText, RemovesLeadingBlanksAndTrailingBlanksAndLineEnds) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"  MY AREA  ", "MY AREA"},
        {"\tx\t", "\tx\t"},
        {"x \r\n", "x"},
        {"a\r\n \r", "a"},
        {" \r\nx", "\r\nx"},
        {"   ", ""},
        {"", ""},
        {"\r\n", ""},
        {"a b", "a b"},
    };
    for (auto& c : cases) {
        std::string trimmed = c.in;
        // Comparing addresses proves that trimText edits its argument in place and returns a
        // reference to that same string, not to a copy.
        EXPECT_EQ(&text::trimText(trimmed), &trimmed);
        EXPECT_EQ(trimmed, c.out) << '"' << c.in << '"';
    }
}

// Three commas in "a,,b," give four fields, the last one empty. Empty text is the exception to
// that count: it gives no field at all instead of one empty field, so an empty area line has zero
// parameters. Blanks and line ends stay in the fields, which leaves trimming to the caller.
TEST(SplitFields, CountsSeparatorsPlusOneAndEmptyTextAsNone) {
    struct Case {
        std::string in;
        std::vector<std::string> out;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {",", {"", ""}},
        {"a,,b,", {"a", "", "b", ""}},
        {" a , b\n", {" a ", " b\n"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text::splitFields(c.in, ','), c.out) << '"' << c.in << '"';
}

// An empty path and a bare "D:" both mean a current directory. A backslash added to either would
// make it name a root directory instead, so both must come back unchanged.
TEST(AppendDirSeparator, LeavesEmptyDriveAndBackslashEndsAlone) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""}, {"D:", "D:"}, {"D:\\", "D:\\"}, {"FIDO", "FIDO\\"}, {"D:\\FIDO", "D:\\FIDO\\"},
    };
    for (const auto& c : cases) {
        std::string text = c.in;
        dos::appendDirSeparator(text);
        EXPECT_EQ(text, c.out) << c.in;
    }
}

// "D:\" keeps its backslash because without it the path would mean the current directory of the
// drive. Elsewhere one backslash goes and no more, so a doubled one at the end leaves a single one
// behind.
TEST(StoredDirectory, DropsOneTrailingBackslashExceptFromThreeCharacters) {
    struct Case {
        std::string in, stored;
    } cases[] = {
        {"D:\\FIDO\\", "D:\\FIDO"},
        {"D:\\FIDO\\\\", "D:\\FIDO\\"},
        {"D:\\", "D:\\"},
        {"D:", "D:"},
        {"D:\\FIDO", "D:\\FIDO"},
        {"\\", ""},  // one character: the backslash goes, leaving the current directory
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(dos::storedDirectory(c.in), c.stored) << c.in;
}

TEST(RequireDirectory, AcceptsDirectoriesOnlyWhateverTheirCase) {
    ScratchDir scratch;
    // The directory has to be made before the file below, which is written inside fido.
    tw::testing::makeDirectory(scratch.at("fido/echo"));
    tw::testing::writeFile(scratch.at("fido/plain"), "");
    // The entries exist in lower case with forward slashes but are asked for in upper case with
    // backslashes, so the lookup has to bridge both differences on a host with case-sensitive
    // names.
    const std::string upper = upperAscii(scratch.path);

    requireDirectory(upper + "\\FIDO\\ECHO", 5);
    requireDirectory("", 5);  // the current directory
    // An ordinary file, a missing name and a drive root that cannot be found share one message. It
    // quotes the path exactly as passed in, and the line number given by the caller appears there
    // unchanged.
    for (const std::string& path :
         {upper + "\\FIDO\\PLAIN", upper + "\\NONE", std::string("D:\\")}) {
        EXPECT_EQ(fatalMessage([&] { requireDirectory(path, 9); }),
                  "Error in Config File on Line 9 - Directory " + path + " Not Found\n");
    }
}

// The mirror image of the directory check: here a directory counts as not found. The successful
// call again uses the upper-case form of a name created in lower case.
TEST(RequireFile, AcceptsOrdinaryFilesOnly) {
    ScratchDir scratch;
    tw::testing::writeFile(scratch.at("msgs"), "");
    tw::testing::makeDirectory(scratch.at("dir"));
    requireFile(upperAscii(scratch.at("msgs")), 1);
    for (const std::string& name :
         {scratch.at("dir"), scratch.at("none"), std::string("D:\\MSGS")}) {
        EXPECT_EQ(fatalMessage([&] { requireFile(name, 12); }),
                  "Error in Config File on Line 12 - File " + name + " Not Found\n");
    }
}

// Each letter counts wherever it stands; the rules that follow from two
// letters or more are read with them.
TEST(AreaOptions, LettersAndTheRulesTheyMake) {
    struct Case {
        const char* letters;
        bool netmail, keepMessages, holdPrivateEcho, firstIsDeleted, firstIsMessage,
            tosserOwnsFirst, rescannable;
    } cases[] = {
        {"", false, false, false, true, false, false, true},
        {"FM", true, true, false, false, true, false, false},
        {"D", false, false, true, true, false, false, true},
        {"MD", true, false, false, false, true, false, true},
        {"L", false, false, false, true, false, false, true},
        {" L M ", true, false, false, false, false, true, true},
        {"U", false, false, false, true, false, false, false},
        {"CI", false, false, false, true, false, false, false},
        {"AKI", false, false, false, true, false, false, true},
    };
    for (const Case& c : cases) {
        // The letters are passed as written in the table; the row " L M " shows that blanks around
        // and between them do not matter.
        const AreaOptions o = readAreaOptions(c.letters);
        EXPECT_EQ(o.netmail, c.netmail) << c.letters;
        EXPECT_EQ(o.keepMessages, c.keepMessages) << c.letters;
        EXPECT_EQ(o.holdPrivateEcho, c.holdPrivateEcho) << c.letters;
        EXPECT_EQ(o.firstIsDeleted, c.firstIsDeleted) << c.letters;
        EXPECT_EQ(o.firstIsMessage, c.firstIsMessage) << c.letters;
        EXPECT_EQ(o.tosserOwnsFirst, c.tosserOwnsFirst) << c.letters;
        EXPECT_EQ(o.rescannable, c.rescannable) << c.letters;
    }
    const AreaOptions all = readAreaOptions("AKICLU");
    EXPECT_TRUE(all.killedStayKilled && all.keepPrivate && all.controlLines && all.convertCharset &&
                all.localNetmail && all.noHeaderCopy);
}

// A filter that was not given differs from one given as empty text. The first selects the area
// whatever its name; the second selects an area whose own name is empty. Names are compared whole,
// so "ECH" does not select "ECHO".
TEST(AreaSelection, AreaFilter) {
    Area area;
    area.name = "ECHO";

    RunSwitches switches;
    EXPECT_TRUE(selected(switches, area));
    switches.areaFilter = "ECHO";
    EXPECT_TRUE(selected(switches, area));
    switches.areaFilter = "ECH";
    EXPECT_FALSE(selected(switches, area));
    switches.areaFilter = "";
    EXPECT_FALSE(selected(switches, area));
    area.name = "";
    EXPECT_TRUE(selected(switches, area));
}

// The four content lines in their fixed order: sysop name, sysop user name, own node address,
// origin text. Tests append area lines directly to this text, so adding or removing a line here
// shifts the line numbers in many expected messages.
constexpr const char* kHeader = "Joe Sysop\nJoe_User\n2:250/10\nMy Origin\n";

TEST(ReadConfiguration, HeaderLinesByProgram) {
    const Configuration importer = readConfiguration(kHeader, Program::Importer);
    EXPECT_EQ(importer.sysopName, "JOE SYSOP");
    EXPECT_EQ(importer.sysopUserName, "JOE_USER");
    // The importer leaves the origin empty although the text has one; the exporter below reads it
    // from the same header. The importer also upper-cases both names, while the exporter keeps
    // them as written.
    EXPECT_EQ(importer.originText, "");
    EXPECT_EQ(importer.zone, 2);
    EXPECT_EQ(importer.net, 250);
    EXPECT_EQ(importer.node, 10);
    EXPECT_TRUE(importer.areas.empty());

    const Configuration exporter = readConfiguration(kHeader, Program::Exporter);
    EXPECT_EQ(exporter.sysopName, "Joe Sysop");
    EXPECT_EQ(exporter.sysopUserName, "Joe_User");  // as written: compared case-blind
    EXPECT_EQ(exporter.originText, "My Origin");

    // Comments and an empty content line 2; the sysop name trimmed.
    const Configuration commented =
        readConfiguration(";x\n  Joe Sysop \r\n\n;y\n250/10\n", Program::Importer);
    EXPECT_EQ(commented.sysopName, "JOE SYSOP");
    EXPECT_EQ(commented.sysopUserName, "");
    // An address without a zone gets zone 1.
    EXPECT_EQ(commented.zone, 1);

    // Text that simply ends before the header is complete is no error, whether it holds nothing,
    // just a comment, or everything but the origin. A header line is checked when it is present.
    for (const char* text : {"", ";only a comment\n", "A B\n\n1/1\n"}) {
        EXPECT_TRUE(readConfiguration(text, Program::Exporter).areas.empty()) << text;
    }
}

// Blanks may surround every number, tabs and a CR may stand at the ends, and a point of 0 is
// accepted because it means the node itself. The largest value for each part is 32767, the limit
// of the 16-bit signed fields. Node 0 is valid, unlike zone 0 or net 0, which the header error
// test expects to be refused.
TEST(ReadConfiguration, NodeAddressForms) {
    struct Case {
        const char* line;
        std::int16_t zone, net, node;
    } cases[] = {
        {"2:250/10", 2, 250, 10},
        {"250/10", 1, 250, 10},
        {"2:250/10.0", 2, 250, 10},
        {" 3 : 25 / 7 ", 3, 25, 7},
        {"2:250/10\r", 2, 250, 10},
        {"\t2:250/0\t", 2, 250, 0},
        {"32767:32767/32767", 32767, 32767, 32767},
    };
    for (const auto& c : cases) {
        const auto configuration =
            readConfiguration(std::string("A B\n\n") + c.line + "\n", Program::Importer);
        EXPECT_EQ(configuration.zone, c.zone) << c.line;
        EXPECT_EQ(configuration.net, c.net) << c.line;
        EXPECT_EQ(configuration.node, c.node) << c.line;
    }
}

TEST(ReadConfiguration, ByteOrderMarkAndCtrlZ) {
    const std::string bom = "\xEF\xBB\xBF";
    // The first Ctrl-Z (0x1A) ends the text, even in the middle of a line: "Ori\x1Agin" gives
    // "Ori". The "x,y" behind it would fail as an area line with two fields, so its silence proves
    // that reading stopped. The escape ends there because "g" is not a hexadecimal digit; a letter
    // from a to f in that place would become part of the byte.
    struct Case {
        std::string text;
        std::string sysopName, originText;
    } cases[] = {
        {bom + "Jane Doe\r\nJANE DOE\r\n2:250/10\r\nOrigin\r\n", "Jane Doe", "Origin"},
        {"Jane Doe\nJANE DOE\n2:250/10\nOrigin\n\x1A", "Jane Doe", "Origin"},
        {"Jane Doe\nJANE DOE\n2:250/10\nOri\x1Agin\nx,y\n", "Jane Doe", "Ori"},
        {bom + "Jane Doe\nJ\n2:250/10\n\x1A\x1A garbage,\n", "Jane Doe", ""},
    };
    for (const auto& c : cases) {
        const Configuration configuration = readConfiguration(c.text, Program::Exporter);
        EXPECT_EQ(configuration.sysopName, c.sysopName);
        EXPECT_EQ(configuration.originText, c.originText);
        EXPECT_EQ(configuration.node, 10);
        EXPECT_TRUE(configuration.areas.empty());
    }
    // Only at the very start: anywhere else the mark is text.
    EXPECT_EQ(fatalMessage([&] { readConfiguration("\n" + bom + "JOHN\n", Program::Importer); }),
              "Invalid Sysop Name on Line 1: ''\n");
    // One mark is removed and the second stays as part of the name, so the message quotes it in
    // front of JOHN.
    EXPECT_EQ(fatalMessage([&] { readConfiguration(bom + bom + "JOHN\n", Program::Importer); }),
              "Invalid Sysop Name on Line 1: '" + bom + "JOHN'\n");
}

// A sysop name needs a space inside it after trimming; a tab does not count, so "A\tB" is refused.
// For the address, the message quotes what follows the colon if no '/' is there: "2:250 " gives
// '250 ' with its blank, and "250/1:2" gives '2'. When that part does hold a '/', as in "1:2:3/4",
// the message quotes the whole line. A point other than 0 gets its own wording.
TEST(ReadConfiguration, HeaderErrorsNameTheLineOfTheFile) {
    struct Case {
        const char* text;
        Program program;
        std::string message;
    } cases[] = {
        {"JOHN\n", Program::Importer, "Invalid Sysop Name on Line 1: 'JOHN'\n"},
        {";c\nJOHN\n", Program::Importer, "Invalid Sysop Name on Line 2: 'JOHN'\n"},
        // Quoted as written where the host's names are case-sensitive.
        {"  john  \n", Program::Importer,
         "Invalid Sysop Name on Line 1: '" + shownName("john") + "'\n"},
        {"john\n", Program::Exporter, "Invalid Sysop Name on Line 1: 'john'\n"},
        {"\nA B\n", Program::Importer, "Invalid Sysop Name on Line 1: ''\n"},
        {"A\tB\n", Program::Importer, "Invalid Sysop Name on Line 1: 'A\tB'\n"},
        {"A B\n\n2:250\n", Program::Importer, "Invalid Node Number on Line 3: '250'\n"},
        {"A B\n;c\n\n2:250 \n", Program::Exporter, "Invalid Node Number on Line 4: '250 '\n"},
        {"A B\n\njunk\n", Program::Exporter, "Invalid Node Number on Line 3: 'junk'\n"},
        {"A B\n\n\n", Program::Importer, "Invalid Node Number on Line 3: ''\n"},
        {"A B\n\n250", Program::Importer, "Invalid Node Number on Line 3: '250'\n"},
        {"A B\n\n250/1:2\n", Program::Importer, "Invalid Node Number on Line 3: '2'\n"},
        {"A B\n\n2:250\r\n", Program::Importer, "Invalid Node Number on Line 3: '250'\n"},
        // The whole line, without its line end, once a '/' is there.
        {"A B\n\n2:250/1O\n", Program::Importer, "Invalid Node Number on Line 3: '2:250/1O'\n"},
        {"A B\n\n2:25O/10\r\n", Program::Exporter, "Invalid Node Number on Line 3: '2:25O/10'\n"},
        {"A B\n\n2:99999/10\n", Program::Importer, "Invalid Node Number on Line 3: '2:99999/10'\n"},
        {"A B\n\n2:250/-10\n", Program::Importer, "Invalid Node Number on Line 3: '2:250/-10'\n"},
        {"A B\n\n2:250/10 ; hub\n", Program::Exporter,
         "Invalid Node Number on Line 3: '2:250/10 ; hub'\n"},
        {"A B\n\n0:250/10\n", Program::Importer, "Invalid Node Number on Line 3: '0:250/10'\n"},
        {"A B\n\n2:0/10\n", Program::Importer, "Invalid Node Number on Line 3: '2:0/10'\n"},
        {"A B\n\n-1/-2\n", Program::Importer, "Invalid Node Number on Line 3: '-1/-2'\n"},
        {"A B\n\n70000/1\n", Program::Importer, "Invalid Node Number on Line 3: '70000/1'\n"},
        {"A B\n\n1:2:3/4\n", Program::Importer, "Invalid Node Number on Line 3: '1:2:3/4'\n"},
        {"A B\n\nx:y/z\n", Program::Exporter, "Invalid Node Number on Line 3: 'x:y/z'\n"},
        {"A B\n\n/\n", Program::Exporter, "Invalid Node Number on Line 3: '/'\n"},
        {"A B\n\n2:250/10.5\n", Program::Importer,
         "Invalid Node Number on Line 3: '2:250/10.5' - Own Address Must Not Be a Point\n"},
        {"A B\n\n250/10.3\r\n", Program::Exporter,
         "Invalid Node Number on Line 3: '250/10.3' - Own Address Must Not Be a Point\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fatalMessage([&] { readConfiguration(c.text, c.program); }), c.message) << c.text;
    }
}

// Area lines over real files; names are written in lower case, and the
// areas keep them as messages show them (shownName).
struct AreaLines : ::testing::Test {
    // Must stay ahead of root and upperRoot: members are initialised in the order they are
    // declared, and both take their values from scratch.path. The test framework builds a new
    // fixture for each test, so no test sees another's files.
    ScratchDir scratch;
    std::string root = scratch.path;
    std::string upperRoot = upperAscii(scratch.path);

    void SetUp() override {
        tw::testing::writeFile(scratch.at("msgs"), "");
        tw::testing::writeFile(scratch.at("users"), "");
        tw::testing::makeDirectory(scratch.at("fido/echo"));
    }
    // Builds a name as a configuration file spells it, with a backslash after the scratch path.
    // Its counterpart shownDos gives the spelling expected in areas and messages.
    std::string dos(const std::string& relative) const { return root + "\\" + relative; }
    std::string shownDos(const std::string& relative) const { return shownName(dos(relative)); }
    // Builds one complete area line with the limit 100 and a line feed. The comma before the
    // options is written even when they are empty, so the line still has six fields. Passing
    // options that contain a comma, such as "M,2:250/10", adds the seventh field.
    std::string line(const std::string& name, const std::string& directory,
                     const std::string& options = "") const {
        return name + "," + dos("msgs") + "," + dos("users") + ",100," + directory + "," + options +
               "\n";
    }
};

// The directory is cut where a "*.MSG" mask begins, in either case, and the backslash before it
// goes too: "fido\echo\*.msg" becomes "fido\echo" and "fido\*.MSG\rest" becomes "fido". Leading
// zeros in a limit are harmless, so "0050" reads as 50.
TEST_F(AreaLines, FieldsAreTrimmedUpperCasedAndTheMaskCut) {
    const std::string text =
        std::string(kHeader) +                                                                  //
        "  my area  , " + dos("msgs") + " ,, 42 ," + dos("fido\\echo\\*.msg") + " , fm \r\n" +  //
        "second," + dos("msgs") + "," + dos("users") + ",1," + dos("fido\\echo\\") + ",\n" +    //
        "here," + dos("msgs") + ",,0050,*.MSG,u\n" + "tail," + dos("msgs") + ",,32767," +
        dos("fido\\*.MSG\\rest") + ",\n";
    for (Program program : {Program::Importer, Program::Exporter}) {
        const Configuration configuration = readConfiguration(text, program);
        // An assertion that stops the test, because the lines below index the vector.
        ASSERT_EQ(configuration.areas.size(), 4u);
        const Area& first = configuration.areas[0];
        EXPECT_EQ(first.name, "MY AREA");
        EXPECT_EQ(first.messagesFile, shownDos("msgs"));
        EXPECT_EQ(first.usersFile, "");
        EXPECT_EQ(first.maxMessages, 42);
        EXPECT_EQ(first.directory, shownDos("fido\\echo"));
        EXPECT_EQ(first.options, "FM");
        const Area& second = configuration.areas[1];
        EXPECT_EQ(second.usersFile, shownDos("users"));
        EXPECT_EQ(second.maxMessages, 1);
        EXPECT_EQ(second.directory, shownDos("fido\\echo"));
        EXPECT_EQ(second.options, "");
        // A bare mask leaves an empty directory, meaning the current one, and still defines an
        // area. An empty fifth field would define none, so the field is judged empty before the
        // mask is cut off, not after.
        EXPECT_EQ(configuration.areas[2].directory, "");
        EXPECT_EQ(configuration.areas[2].maxMessages, 50);
        EXPECT_EQ(configuration.areas[3].directory, shownDos("fido"));
        EXPECT_EQ(configuration.areas[3].maxMessages, 32767);
        EXPECT_TRUE(configuration.warnings.empty());
    }
}

// Blanks around the limit are trimmed, and the message quotes it without them; a blank inside, as
// in "1 00", is an error. So is a sign, even "+5". "00" consists of digits but has the value 0 and
// falls below the range, and 32768 is the first value above it.
TEST_F(AreaLines, MessageLimitIsDigitsFrom1To32767) {
    for (const char* limit : {"1OO", "abc", "-5", "0", "40000", "32768", "", "+5", "1 00", "00"}) {
        const std::string text =
            std::string(kHeader) + "echo," + dos("msgs") + ",, " + limit + " ,fido,\n";
        for (Program program : {Program::Importer, Program::Exporter}) {
            EXPECT_EQ(fatalMessage([&] { readConfiguration(text, program); }),
                      "Error in Config File on Line 5 - Invalid Message Limit '" +
                          shownName(limit) + "' (1 to 32767)\n")
                << limit;
        }
    }
}

TEST_F(AreaLines, SeventhFieldIsTheAreasOwnAddress) {
    using fido::Address;
    // The area address is stricter than the one in the header: "250/10" is refused here, since no
    // default zone is filled in. A seventh field that is present but empty is refused as well, so
    // leaving the address out means leaving out its comma. As in the header, point 0 is accepted.
    struct Case {
        std::string field;
        Address address;
    } accepted[] = {
        {"2:250/10", {2, 250, 10, 0}},
        {"  21:1/101 \r", {21, 1, 101, 0}},
        {"\t3:25/0.0", {3, 25, 0, 0}},
    };
    for (const auto& c : accepted) {
        const std::string text = std::string(kHeader) + line("echo", dos("fido"), "M") +
                                 line("net", dos("fido"), "M," + c.field);
        for (Program program : {Program::Importer, Program::Exporter}) {
            const Configuration configuration = readConfiguration(text, program);
            ASSERT_EQ(configuration.areas.size(), 2u);
            EXPECT_FALSE(configuration.areas[0].address);
            EXPECT_EQ(configuration.areas[0].options, "M");
            ASSERT_TRUE(configuration.areas[1].address) << c.field;
            EXPECT_EQ(*configuration.areas[1].address, c.address) << c.field;
            EXPECT_EQ(configuration.areas[1].options, "M");
            // An area without an address of its own falls back to the header's 2:250/10 with point
            // 0; the other area answers with its own address.
            EXPECT_EQ(ownAddress(configuration, configuration.areas[0]), (Address{2, 250, 10, 0}));
            EXPECT_EQ(ownAddress(configuration, configuration.areas[1]), c.address);
        }
    }
    struct Refused {
        std::string field, message;
    } refused[] = {
        {"250/10", "Invalid Area Address '250/10'"},
        {"", "Invalid Area Address ''"},
        {"2:250/1O", "Invalid Area Address '2:250/1O'"},
        {"2:99999/10", "Invalid Area Address '2:99999/10'"},
        {"2:250/-10", "Invalid Area Address '2:250/-10'"},
        {"fidonet", "Invalid Area Address '" + shownName("fidonet") + "'"},
        {"2:250/10.5", "Area Address '2:250/10.5' Must Not Be a Point"},
    };
    for (const auto& c : refused) {
        const std::string text = std::string(kHeader) + line("net", dos("fido"), "M," + c.field);
        for (Program program : {Program::Importer, Program::Exporter}) {
            EXPECT_EQ(fatalMessage([&] { readConfiguration(text, program); }),
                      "Error in Config File on Line 5 - " + c.message + "\n");
        }
    }
    // A line that defines no area is not looked at, its seventh field neither.
    EXPECT_TRUE(readConfiguration(std::string(kHeader) + "none,,,,,M,junk\n", Program::Importer)
                    .areas.empty());
}

TEST_F(AreaLines, UnknownOptionLettersAreWarnedOfOncePerLine) {
    // Upper and lower case count as the same letter, and each unknown one is listed once, in order
    // of first appearance: "xXe" gives x and e. The number of different letters picks the wording,
    // so "ZZ" still gets the singular "Letter Z". Blanks are not reported, but other characters
    // such as "-1" are.
    struct Case {
        std::string options;
        std::vector<std::string> warnings;  // for the area on line 5
    } cases[] = {
        {"MFUADKLIC", {}},
        {"m f", {}},
        {"MX", {"Warning: Unknown Option Letter X on Line 5... Ignored\n\n"}},
        {"eXe",
         {"Warning: Unknown Option Letters " + shownName("eX") + " on Line 5... Ignored\n\n"}},
        {"xXe",
         {"Warning: Unknown Option Letters " + shownName("xe") + " on Line 5... Ignored\n\n"}},
        {"M-1", {"Warning: Unknown Option Letters -1 on Line 5... Ignored\n\n"}},
    };
    for (const auto& c : cases) {
        // A line that defines no area is not looked at.
        const std::string text = std::string(kHeader) + line("echo", dos("fido"), c.options) +
                                 "none,,,,," + c.options + "\n";
        for (Program program : {Program::Importer, Program::Exporter}) {
            const Configuration configuration = readConfiguration(text, program);
            ASSERT_EQ(configuration.areas.size(), 1u);
            // The stored options keep the unknown letters too; ignoring them means a warning, not
            // removal.
            EXPECT_EQ(configuration.areas[0].options, upperAscii(c.options));
            EXPECT_EQ(configuration.warnings, c.warnings) << c.options;
        }
    }
    const std::string two = std::string(kHeader) + line("a", dos("fido"), "Z") +
                            line("b", dos("fido"), "M") + line("c", dos("fido"), "ZZ");
    EXPECT_EQ(
        readConfiguration(two, Program::Exporter).warnings,
        (std::vector<std::string>{"Warning: Unknown Option Letter Z on Line 5... Ignored\n\n",
                                  "Warning: Unknown Option Letter Z on Line 7... Ignored\n\n"}));
}

TEST_F(AreaLines, EmptyFifthFieldDefinesNoAreaAndIsNotValidated) {
    const std::string text = std::string(kHeader) + "LOCAL,D:\\MSGS,,100,,\n" +
                             "LOCAL,D:\\MSGS,D:\\USERS,100,   ,\n" +
                             line("echo", dos("fido\\echo"));
    const Configuration configuration = readConfiguration(text, Program::Importer);
    ASSERT_EQ(configuration.areas.size(), 1u);
    EXPECT_EQ(configuration.areas[0].name, "ECHO");
}

TEST_F(AreaLines, ErrorsNameTheLineAndStopAtTheFirstFailedCheck) {
    const std::string good = line("good", dos("fido\\echo"));
    // Eight fields are refused with the same wording as four, although a seventh is allowed. The
    // row with a NUL needs the explicit length 6, because building the string from the literal
    // alone would stop at the NUL. The reader in turn ends the line's text there, leaving no
    // fields. Where both a file and the directory are missing, the file is reported, as it is
    // checked first.
    struct Case {
        std::string areaLine;
        std::string message;  // for line 7: a comment, an area and a blank line come first
    } cases[] = {
        {"A,B,C,D\n", "Error in Config File on Line 7 - 6 Parameters Required\n"},
        {"A,B,C,D,E,F,G,H\n", "Error in Config File on Line 7 - 6 Parameters Required\n"},
        {"\n", "Error in Config File on Line 7 - 6 Parameters Required\n"},
        {std::string("\0,,,,,", 6) + "\n",
         "Error in Config File on Line 7 - 6 Parameters Required\n"},
        // Found only once the whole file has been read: the messages file,
        // the users file, the directory.
        {"a, " + dos("none") + " ,,1,D:\\NOWHERE,\n",
         "Error in Config File on Line 7 - File " + shownDos("none") + " Not Found\n"},
        {"a," + dos("msgs") + ", " + dos("nousers") + " ,1,D:\\NOWHERE,\n",
         "Error in Config File on Line 7 - File " + shownDos("nousers") + " Not Found\n"},
        {"a," + dos("msgs") + ",,1," + dos("fido\\nodir\\") + ",\n",
         "Error in Config File on Line 7 - Directory " + shownDos("fido\\nodir") + " Not Found\n"},
        {"a," + dos("msgs") + ",,1,D:\\FIDO\\,\n",
         "Error in Config File on Line 7 - Directory D:\\FIDO Not Found\n"},
        {"a," + dos("msgs") + ",,1,D:\\,\n",
         "Error in Config File on Line 7 - Directory D:\\ Not Found\n"},
        {"a," + dos("msgs") + ",,1," + dos("msgs") + ",\n",
         "Error in Config File on Line 7 - Directory " + shownDos("msgs") + " Not Found\n"},
    };
    for (Program program : {Program::Importer, Program::Exporter}) {
        for (const auto& c : cases) {
            const std::string text = std::string(kHeader) + ";areas\n" + good + c.areaLine;
            // Both stages run inside one call, so the expected message may come from reading the
            // text or from looking for the files.
            EXPECT_EQ(fatalMessage([&] { requireAreaFiles(readConfiguration(text, program)); }),
                      c.message)
                << c.areaLine;
        }
    }
    // The empty line among the area lines is itself an area line.
    EXPECT_EQ(
        fatalMessage([&] { readConfiguration(std::string(kHeader) + "\n", Program::Exporter); }),
        "Error in Config File on Line 5 - 6 Parameters Required\n");
}

TEST_F(AreaLines, FilesAreLookedForAfterTheWholeFileIsRead) {
    // The two lines fail in different ways on disk but are both well formed, so reading accepts
    // them. Their order is swapped below, which shows that the report follows the order of the
    // lines and not the kind of entry missing.
    const std::string missing = "a," + dos("none") + ",,1," + dos("fido\\echo") + ",\n";
    const std::string noDirectory = "b," + dos("msgs") + ",,1," + dos("nodir") + ",\n";
    // Nothing on disk is looked at while reading.
    const Configuration configuration =
        readConfiguration(std::string(kHeader) + noDirectory + missing, Program::Importer);
    ASSERT_EQ(configuration.areas.size(), 2u);
    // The area carries its line number along because requireAreaFiles works on the finished
    // Configuration, when the text is no longer at hand.
    EXPECT_EQ(configuration.areas[0].lineNumber, 5);
    EXPECT_EQ(configuration.areas[1].lineNumber, 6);
    // The first area of the file is reported first.
    EXPECT_EQ(fatalMessage([&] { requireAreaFiles(configuration); }),
              "Error in Config File on Line 5 - Directory " + shownDos("nodir") + " Not Found\n");
    // A later line that cannot be read is reported before an earlier
    // missing file.
    EXPECT_EQ(fatalMessage([&] {
                  readConfiguration(std::string(kHeader) + missing + "c,d\n", Program::Exporter);
              }),
              "Error in Config File on Line 6 - 6 Parameters Required\n");
}

// The exporter's respect for case ends with the header: the area name and the options are
// upper-cased just as for the importer.
TEST_F(AreaLines, ExporterKeepsHeaderCaseButUpperCasesAreaLines) {
    const std::string text =
        "sysop name\n\n1/1\nmixed Origin\n" + line("echo", dos("fido\\echo"), "m");
    const Configuration configuration = readConfiguration(text, Program::Exporter);
    EXPECT_EQ(configuration.sysopName, "sysop name");
    EXPECT_EQ(configuration.originText, "mixed Origin");
    ASSERT_EQ(configuration.areas.size(), 1u);
    EXPECT_EQ(configuration.areas[0].name, "ECHO");
    EXPECT_EQ(configuration.areas[0].options, "M");
}

TEST_F(AreaLines, CrLfFileReadInTextMode) {
    std::string crlf;
    // Puts a CR before every line feed, so the file has CRLF line ends whatever the host uses.
    for (char c : std::string(kHeader) + line("echo", dos("fido\\echo\\"), "f")) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    tw::testing::writeFile(scratch.at("tidewick.cfg"), crlf);
    // The file was written as tidewick.cfg and is opened by its upper-case name, so this also
    // passes through the case-blind lookup.
    const auto content = host::readTextFile(dos("TIDEWICK.CFG"));
    // Stops the test if the file could not be read, since the content is dereferenced next.
    ASSERT_TRUE(content);
    const Configuration configuration = readConfiguration(*content, Program::Exporter);
    EXPECT_EQ(configuration.originText, "My Origin");
    EXPECT_EQ(configuration.node, 10);
    ASSERT_EQ(configuration.areas.size(), 1u);
    EXPECT_EQ(configuration.areas[0].directory, shownDos("fido\\echo"));
    EXPECT_EQ(configuration.areas[0].options, "F");
}

TEST_F(AreaLines, TwoHundredAreasAndNoMore) {
    std::string text = std::string(kHeader) + ";areas\n";
    for (int i = 0; i < 200; ++i)
        text += line(std::string("a").append(std::to_string(i)), dos("fido\\echo"));
    EXPECT_EQ(readConfiguration(text, Program::Importer).areas.size(), 200u);
    // A line without a directory defines no area and does not count.
    EXPECT_EQ(readConfiguration(text + "x,,,,,\n", Program::Importer).areas.size(), 200u);
    EXPECT_EQ(fatalMessage([&] {
                  readConfiguration(text + "x,,,,,\n" + line("over", dos("fido\\echo")),
                                    Program::Exporter);
              }),
              "Error in Config File on Line 207 - More Than 200 Areas\n");
}

TEST(ReadConfiguration, LinesAreTakenAtMost254BytesAtATime) {
    const std::string long254 = "A B" + std::string(251, 'x');  // fills the buffer exactly
    // The limit of 254 bytes includes the line feed. Text of 253 characters fits together with its
    // line feed, while 254 characters leave the line feed to form an empty line, here the user
    // name. Bytes behind a NUL are dropped from the text but still use up the limit: 4 bytes and
    // 250 times y fill one piece, so "tail" begins the next. The length 18 covers the literal up
    // to its last line feed, past the NUL.
    struct Case {
        std::string text;
        std::string sysopName, sysopUserName;
    } cases[] = {
        // 253 characters and the line feed: one line.
        {"A B" + std::string(250, 'x') + "\nuser\n1/1\n", "A B" + std::string(250, 'X'), "USER"},
        // 254 characters: the line feed alone is the next line.
        {long254 + "\n1/1\n", upperAscii(long254), ""},
        // The rest of a longer line is a line of its own.
        {long254 + "rest\n1/1\n", upperAscii(long254), "REST"},
        // A NUL ends the text of its line; reading goes on behind it.
        {std::string("A B\0junk\nuser\n1/1\n", 18), "A B", "USER"},
        {std::string("A B\0", 4) + std::string(250, 'y') + "tail\n1/1\n", "A B", "TAIL"},
    };
    for (const auto& c : cases) {
        const Configuration configuration = readConfiguration(c.text, Program::Importer);
        EXPECT_EQ(configuration.sysopName, c.sysopName);
        EXPECT_EQ(configuration.sysopUserName, c.sysopUserName);
        EXPECT_EQ(configuration.net, 1);
    }
    // Line numbers count the pieces of a long line.
    EXPECT_EQ(
        fatalMessage([&] { readConfiguration(long254 + "rest\nnonode\n", Program::Importer); }),
        "Invalid Node Number on Line 3: '" + shownName("nonode") + "'\n");
    // A long node line: the first piece holds the address, the second is
    // content line 4, and a third would be an area line.
    const std::string nodeLine = "5/6" + std::string(501, ' ');
    const Configuration split = readConfiguration("A B\n\n" + nodeLine + "\n", Program::Exporter);
    EXPECT_EQ(split.node, 6);
    EXPECT_EQ(split.originText, "");
    EXPECT_EQ(fatalMessage(
                  [&] { readConfiguration("A B\n\n" + nodeLine + "    \n", Program::Exporter); }),
              "Error in Config File on Line 5 - 6 Parameters Required\n");
}

TEST(ReadConfiguration, BinaryGarbageEndsInAConfigurationErrorOrNothing) {
    // The fixed seed makes this generator produce the same sequence in every run, so a failing
    // round can be repeated. Adding or removing a call to random() changes all texts that follow.
    std::mt19937 random(20240601);
    for (int round = 0; round < 2000; ++round) {
        std::string text(random() % 1200, '\0');
        // Extra line feeds, in every second round, give many short lines, and extra commas, in
        // every third, bring field counts closer to those of an area line. The texts have at most
        // 1199 bytes before anything is put in front.
        const bool lineFeeds = round % 2 == 0;
        for (char& c : text) {
            c = static_cast<char>(random() % 256);
            if (lineFeeds && random() % 40 == 0) c = '\n';
            if (round % 3 == 0 && random() % 5 == 0) c = ',';
        }
        // A valid header with an empty origin takes up the first four lines, so the random bytes
        // are read as area lines; without it, most random texts could be expected to fail at the
        // sysop name.
        if (round % 4 == 0) text.insert(0, "A B\n\n1/1\n\n");
        for (Program program : {Program::Importer, Program::Exporter}) {
            try {
                // The result is dropped because an accepted text is as good as a refused one. What
                // must hold is that a refusal is a FatalError with exit code 1 and a message that
                // ends in a line feed; an exception of another type would leave the loop and fail
                // the test.
                readConfiguration(text, program);
            } catch (const FatalError& error) {
                EXPECT_EQ(error.exitCode, 1);
                EXPECT_FALSE(error.message.empty());
                EXPECT_EQ(error.message.back(), '\n');
            }
        }
    }
}

}  // namespace
}  // namespace tw::config
