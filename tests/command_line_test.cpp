/*
 * Checks how the importer and the exporter start, at two levels. The first tests call startProgram
 * inside the test process, with standard output captured and FatalError caught, and look at the
 * switches, the configuration and the notices. The later ones run the built programs on a small
 * board and compare exit code, output and a snapshot of the board. Together they fix an order of
 * work: long options, banner, finding the configuration file, switches, reading the configuration,
 * the areas' files, and the area filter last. A mistake met earlier in that order hides a later
 * one.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/base/bytes.h"
#include "common/base/fatal.h"
#include "common/run/program_start.h"
#include "tests/support/board_builder.h"
#include "tests/support/board_invariants.h"
#include "tests/support/host_texts.h"
#include "tests/support/program_run.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_board.h"

namespace tw::config {
namespace {

using tw::testing::kIsADirectoryReason;
using tw::testing::kNoSuchFileReason;
using tw::testing::ScratchDir;
using tw::testing::shownName;
using tw::testing::withReason;

constexpr const char* kImporterBanner =
    "TWIMPORT v0.82b - Spryful Fido to RBBS Message Importer\n\n";
constexpr const char* kExporterBanner =
    "TWEXPORT v0.82b - Spryful RBBS to Fido Message Exporter\n\n";

// Either start has a value, or startProgram threw and error and exitCode hold what the exception
// carried.
struct StartResult {
    std::string output;  // everything printed before the run went on or ended
    std::optional<ProgramStart> start;
    std::string error;
    int exitCode = 0;
};

// Takes the arguments by value because argv needs pointers to writable characters, which stay
// valid as long as this copy is left alone. The closing null follows the convention for argv and
// is not counted in the size passed on.
StartResult start(Program program, std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    StartResult result;
    ::testing::internal::CaptureStdout();
    try {
        result.start = startProgram(program, static_cast<int>(arguments.size()), argv.data());
    } catch (const FatalError& error) {
        result.error = error.message;
        result.exitCode = error.exitCode;
    }
    // Placed behind the catch so that the capture ends on both paths. GoogleTest allows only one
    // capture of standard output at a time, so one left open would break the next call.
    result.output = ::testing::internal::GetCapturedStdout();
    return result;
}

TEST(StartProgram, NoArgumentShowsBannerAndUsage) {
    const StartResult importer = start(Program::Importer, {"twimport"});
    EXPECT_EQ(importer.output, kImporterBanner);
    EXPECT_EQ(importer.error,
              "Usage: TWIMPORT Config_File_Name [/AAreaName] [/OLD] [--log File]\n"
              "Options:\n"
              "   /AAreaName - Process this area only\n"
              "   /OLD       - Convert Old Tidewick configuration\n"
              "                Use this option ONCE, ever!\n"
              "   --log File - Append this run's lines to File\n\n");
    EXPECT_EQ(importer.exitCode, 1);

    // The usage text follows the Program value and not argv[0], so any name will do here.
    const StartResult exporter = start(Program::Exporter, {"whatever-it-is-called"});
    EXPECT_EQ(exporter.output, kExporterBanner);
    EXPECT_EQ(exporter.error,
              "Usage: TWEXPORT Config_File_Name [/Rescan] [/AAreaName] [--log File]\n"
              "Options:\n"
              "   /Rescan    - Generate *.MSGs for processing\n"
              "   /AAreaName - Process this area only\n"
              "   --log File - Append this run's lines to File\n\n");
    EXPECT_EQ(exporter.exitCode, 1);
}

// --log and its file name are taken out wherever they stand, the name as
// written; the configuration file is the first of the other arguments.
TEST(StartProgram, LogOptionIsTakenOutBeforeTheDosArguments) {
    // An absent logFile means that the option was not given, an empty one that it was given
    // without a name. dosArguments leaves out the program name and keeps the case as typed:
    // "/aecho" is not upper-cased at this stage. "--logfile" is a different word and stays among
    // the arguments.
    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::string> logFile;
        std::vector<std::string> dosArguments;
    };
    const std::vector<Case> cases = {
        {{"twimport", "--log", "Node.log", "tw.cfg", "/OLD"}, "Node.log", {"tw.cfg", "/OLD"}},
        {{"twimport", "tw.cfg", "--LOG=Log/Node.log", "/aecho"},
         "Log/Node.log",
         {"tw.cfg", "/aecho"}},
        {{"twexport", "tw.cfg", "--log"}, "", {"tw.cfg"}},
        {{"twexport", "tw.cfg", "/Rescan", "--logfile"},
         std::nullopt,
         {"tw.cfg", "/Rescan", "--logfile"}},
    };
    // Copied for each round because argv needs writable strings and the table is const.
    for (Case c : cases) {
        std::vector<char*> argv;
        for (auto& argument : c.arguments) argv.push_back(argument.data());
        const LongOptions options = takeLongOptions(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(options.logFile, c.logFile) << c.arguments[1];
        EXPECT_EQ(options.dosArguments, c.dosArguments) << c.arguments[1];
    }
    // A log named by no file is a warning below the banner.
    const StartResult unnamed = start(Program::Importer, {"twimport", "--log"});
    // The option is gone before the arguments are looked at, so none is left to name a
    // configuration file. The warning is printed and the start still ends with the usage text.
    EXPECT_EQ(unnamed.output, std::string(kImporterBanner) +
                                  "Warning: Can't Open Log File (none named)... Not Logging\n\n");
    EXPECT_EQ(unnamed.error, usageText(Program::Importer));
}

// Gives each test a configuration file with four head lines and six areas that share one messages
// file and one directory. Both exist, so the file checks have nothing to object to.
struct CommandLine : ::testing::Test {
    ScratchDir scratch;
    std::string config = scratch.at("tidewick.cfg");  // lower case on disk
    void SetUp() override {
        tw::testing::writeFile(scratch.at("msgs"), "");
        std::string text = "Joe Sysop\nuser\n2:250/10\norigin\n";
        // The names match the filters used below once they are upper-cased, including the empty
        // name for a bare "/A" and the one with a blank for "/amy area".
        for (const char* name : {"myarea", "", "two", "x", "echo", "my area"})
            text += std::string(name) + "," + scratch.path + "/msgs,,1," + scratch.path + ",\n";
        tw::testing::writeFile(config, text);
    }
};

TEST_F(CommandLine, MissingFileIsReportedUpperCasedBeforeAnySwitch) {
    const std::string missing = scratch.at("none.cfg");
    for (Program program : {Program::Importer, Program::Exporter}) {
        // Each of these switches would print a notice or a warning in either program. Output that
        // holds the banner alone shows that the file is looked for before they are examined.
        const StartResult result = start(program, {"prog", missing, "/OLD", "/RESCAN"});
        EXPECT_EQ(result.output, program == Program::Importer ? kImporterBanner : kExporterBanner);
        EXPECT_EQ(result.error,
                  withReason("Can't Find Configuration File " + shownName(missing) + "\n",
                             kNoSuchFileReason));
        EXPECT_EQ(result.exitCode, 1);
    }
    // A directory is no configuration file.
    EXPECT_EQ(start(Program::Importer, {"prog", scratch.path}).error,
              withReason("Can't Find Configuration File " + shownName(scratch.path) + "\n",
                         kIsADirectoryReason));
}

TEST_F(CommandLine, LowerCaseFileIsFoundThroughItsUpperCasedName) {
    const StartResult result = start(Program::Importer, {"prog", config});
    ASSERT_TRUE(result.start) << result.error;
    EXPECT_EQ(result.output, kImporterBanner);
    EXPECT_EQ(result.start->configuration.sysopName, "JOE SYSOP");
    EXPECT_EQ(result.start->configuration.node, 10);
    EXPECT_FALSE(result.start->switches.areaFilter);
}

// "/OLD" and "/RESCAN" must match as a whole, so "/OLDX" is unknown, while "/A" takes everything
// behind it as the area name. The last "/A" wins: "/AONE" and then "/aTwo" give "TWO". A repeated
// switch prints its notice again but changes nothing more.
TEST_F(CommandLine, SwitchesAreRecognisedUpperCasedAndInOrder) {
    const std::string old = "* Updating an Old Tidewick Version *\n\n";
    const std::string rescan = "* Rescanning to FidoNet Messages *\n\n";
    const auto unknown = [](const char* argument) {
        return "Warning: Unknown Argument " + std::string(argument) + "... Ignored\n\n";
    };
    struct Case {
        Program program;
        std::vector<std::string> switches;
        std::optional<std::string> areaFilter;
        bool conversion, rescanMode;
        std::string notices;
    } cases[] = {
        {Program::Importer, {"/amyarea"}, "MYAREA", false, false, ""},
        {Program::Importer, {"/A"}, "", false, false, ""},
        {Program::Importer, {"/AONE", "/aTwo"}, "TWO", false, false, ""},
        {Program::Importer, {"/OLD"}, std::nullopt, true, false, old},
        {Program::Importer, {"/old", "/AX", "/Old"}, "X", true, false, old + old},
        {Program::Importer,
         {"/OLDX", "OLD", "/RESCAN", "x"},
         std::nullopt,
         false,
         false,
         unknown("/OLDX") + unknown("OLD") + unknown("/RESCAN") + unknown("X")},
        {Program::Exporter, {"/Rescan", "/AECHO"}, "ECHO", false, true, rescan},
        {Program::Exporter, {"/rescan", "/RESCAN"}, std::nullopt, false, true, rescan + rescan},
        {Program::Exporter,
         {"/RESCANNOW", "/OLD", "/", "/AECHO"},
         "ECHO",
         false,
         false,
         unknown("/RESCANNOW") + unknown("/OLD") + unknown("/")},
        {Program::Exporter, {"/a", "/amy area"}, "MY AREA", false, false, ""},
        {Program::Exporter,
         {"-old", "/rescan", "--json"},
         std::nullopt,
         false,
         true,
         unknown("-OLD") + rescan + unknown("--JSON")},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"prog", config};
        arguments.insert(arguments.end(), c.switches.begin(), c.switches.end());
        const StartResult result = start(c.program, arguments);
        ASSERT_TRUE(result.start) << result.error;
        const RunSwitches& switches = result.start->switches;
        EXPECT_EQ(switches.areaFilter, c.areaFilter) << c.switches[0];
        EXPECT_EQ(switches.conversionMode, c.conversion) << c.switches[0];
        // There is no switch of its own for noUserMarks; it is expected to follow conversion mode
        // in both programs.
        EXPECT_EQ(switches.noUserMarks, c.conversion) << c.switches[0];
        EXPECT_EQ(switches.rescanMode, c.rescanMode) << c.switches[0];
        EXPECT_EQ(result.output,
                  (c.program == Program::Importer ? kImporterBanner : kExporterBanner) + c.notices)
            << c.switches[0];
    }
}

TEST_F(CommandLine, ConfigurationIsReadAfterTheSwitches) {
    tw::testing::writeFile(config, ";\nJOHN\n");
    const StartResult result = start(Program::Importer, {"prog", config, "/OLD"});
    EXPECT_EQ(result.output,
              std::string(kImporterBanner) + "* Updating an Old Tidewick Version *\n\n");
    EXPECT_EQ(result.error, "Invalid Sysop Name on Line 2: 'JOHN'\n");
    EXPECT_EQ(result.exitCode, 1);
}

// ---------------------------------------------------------------------------
// Both real programs on a small board that either of them would change: a
// stored message waits in FIDO\ECHO and a caller's message in BOARD\ECHO.MSG.
// A refused run leaves every file as it was, byte for byte.

namespace board {

using tw::testing::ProgramRun;

// Area lines begin on line 6 of TW.CFG.
constexpr const char* kHead = "; small board\nAlice Sysop\nJohn Doe\n1:250/10\nOrigin line\n";
// The six fields are area name, messages file, users file, message limit, directory and option
// letters. The letters are empty here, so a test can add one by appending to the string.
constexpr const char* kEcho = "ECHO,BOARD\\ECHO.MSG,BOARD\\USERS,100,FIDO\\ECHO,";
// This area names no users file, which is allowed, and already has the letter M. Whatever a test
// appends continues the letters, or starts a seventh field if it begins with a comma.
constexpr const char* kNet = "NET,BOARD\\NET.MSG,,100,FIDO\\NET,M";

// Builds a fresh board in its own directory, with the configuration as the only thing that differs
// between instances. Only the ECHO area has something to do in either direction; NET starts with
// an empty directory and no reply.
struct Board : tw::testing::TestBoard {
    explicit Board(const std::string& configuration)
        : TestBoard({"BOARD", "FIDO", "FIDO/ECHO", "FIDO/NET"}) {
        using namespace tw::testing;
        MessagesFileLayout layout;
        layout.messages.resize(1);
        layout.atNextFree = highWaterMarkRecord();
        layout.lastRecord = 12;
        writeFile(dir.at("BOARD/ECHO.MSG"), messagesFileImage(layout));
        writeFile(dir.at("BOARD/NET.MSG"), messagesFileImage(layout));
        RbbsMessage reply;
        reply.number = 2;
        reply.text = "A caller's reply\xE3";
        // The messages file must exist by now: writing it after this call would replace the file
        // and lose the reply.
        enterNativeMessage(dir.at("BOARD/ECHO.MSG"), reply);
        writeFile(dir.at("BOARD/USERS"), usersFileImage(8, {{3, {"JOHN DOE"}}}));
        StoredMessage stored;
        stored.body = "Hello from FidoNet\r";
        writeFile(dir.at("FIDO/ECHO/2.MSG"), storedMessageImage(stored));
        writeConfiguration("TW.CFG", configuration, "");
    }
    // Starts a whole process in the board's directory, so the relative paths of the configuration
    // resolve there and the exit code is the one a caller would see.
    ProgramRun run(Program program, const std::vector<std::string>& arguments) const {
        return runIn(program == Program::Importer ? TWIMPORT_PATH : TWEXPORT_PATH, arguments);
    }
};

// Returns std::string so that callers can join more text with +, which does not work on two
// character pointers.
std::string banner(Program program) {
    return program == Program::Importer ? kImporterBanner : kExporterBanner;
}

struct Refusal {
    std::string what;
    std::string configuration;  // TW.CFG
    // The directory is known only once a Board exists, so cases write {dir} and
    // expectRefusedByBoth fills it in.
    std::string output;  // printed after the banner, by both programs; {dir} the board's directory
    std::vector<std::string> arguments = {"tw.cfg"};
};

// Both programs end with exit code 1 and the expected text, and touch no file.
void expectRefusedByBoth(const Refusal& c) {
    for (Program program : {Program::Importer, Program::Exporter}) {
        // A new board for each program keeps the second run independent of the first. The snapshot
        // is taken after the setup, so a difference can only come from the run.
        const Board board(c.configuration);
        const auto before = tw::testing::snapshotBoard(board.dir.path);
        const ProgramRun run = board.run(program, c.arguments);
        const char* name = program == Program::Importer ? "twimport: " : "twexport: ";
        std::string output = c.output;
        // Replaces the first {dir} only; 5 is the length of that marker. A case must not use it
        // twice.
        if (const auto at = output.find("{dir}"); at != std::string::npos)
            output.replace(at, 5, board.dir.path);
        EXPECT_EQ(run.exitCode, 1) << name << c.what;
        EXPECT_EQ(run.output, banner(program) + output) << name << c.what;
        EXPECT_EQ(tw::testing::snapshotBoard(board.dir.path), before) << name << c.what;
    }
}

// The counterpart to the refusals: it shows that a run which goes through does change this board,
// without which an unchanged snapshot would prove little.
TEST(SmallBoard, IsWorkedOnByBothProgramsWhenTheConfigurationIsSound) {
    const std::string configuration = std::string(kHead) + kEcho + "\n" + kNet + "\n";
    const Board importing(configuration);
    const auto before = tw::testing::snapshotBoard(importing.dir.path);
    EXPECT_EQ(importing.run(Program::Importer, {"tw.cfg"}).exitCode, 0);
    EXPECT_NE(tw::testing::snapshotBoard(importing.dir.path), before);
    const Board exporting(configuration);
    // An exit code of 2 is the exporter's normal result on this board and not a refusal, which
    // gives 1. The importer ends with 0.
    EXPECT_EQ(exporting.run(Program::Exporter, {"tw.cfg"}).exitCode, 2);
    // Both boards are built from the same configuration, so the first one's snapshot also
    // describes how this one began.
    EXPECT_NE(tw::testing::snapshotBoard(exporting.dir.path), before);
}

TEST(SmallBoard, MissingFilesAreReportedAfterTheWholeFileIsRead) {
    const std::string head = kHead;
    const std::string echo = kEcho;
    const Refusal cases[] = {
        {"missing messages file",
         head + "ECHO,BOARD\\NONE.MSG,BOARD\\USERS,100,FIDO\\ECHO,\n" + kNet + "\n",
         "Error in Config File on Line 6 - File BOARD\\NONE.MSG Not Found (looked for in {dir})\n"},
        {"missing users file", head + "ECHO,BOARD\\ECHO.MSG,BOARD\\NOUSERS,100,FIDO\\ECHO,\n",
         "Error in Config File on Line 6 - File BOARD\\NOUSERS Not Found (looked for in {dir})\n"},
        {"missing directory", head + echo + "\nNET,BOARD\\NET.MSG,,100,FIDO\\NONE\\*.MSG,M\n",
         "Error in Config File on Line 7 - Directory FIDO\\NONE Not Found (looked for in {dir})\n"},
        {"the first area of the file first",
         head + "ECHO,BOARD\\ECHO.MSG,,100,FIDO\\GONE,\nNET,BOARD\\GONE.MSG,,100,FIDO\\NET,M\n",
         "Error in Config File on Line 6 - Directory FIDO\\GONE Not Found (looked for in {dir})\n"},
        {"a later line that cannot be read before an earlier missing file",
         head + "ECHO,BOARD\\NONE.MSG,,100,FIDO\\ECHO,\nNET,BOARD\\NET.MSG,100,FIDO\\NET,M\n",
         "Error in Config File on Line 7 - 6 Parameters Required\n"},
    };
    for (const Refusal& c : cases) expectRefusedByBoth(c);
}

TEST(SmallBoard, MistakesInTheConfigurationAreRefusedWithTheirLine) {
    const std::string areas = std::string(kEcho) + "\n" + kNet + "\n";
    const auto withNode = [&](const std::string& node) {
        return "; small board\nAlice Sysop\nJohn Doe\n" + node + "\nOrigin line\n" + areas;
    };
    const auto withLimit = [&](const std::string& limit) {
        return std::string(kHead) + kEcho + "\nNET,BOARD\\NET.MSG,," + limit + ",FIDO\\NET,M\n";
    };
    std::vector<Refusal> cases;
    for (const char* node :
         {"2:250/1O", "2:25O/10", "2:99999/10", "2:250/-10", "0:250/10", "2:0/10", "2:250/10 #1"}) {
        cases.push_back(
            {node, withNode(node), "Invalid Node Number on Line 4: '" + std::string(node) + "'\n"});
    }
    cases.push_back({"CR LF is no part of the line", withNode("2:250/1O\r"),
                     "Invalid Node Number on Line 4: '2:250/1O'\n"});
    // With no slash the message shows '25010' and not the whole text: the zone in front of the
    // colon has already been split off.
    cases.push_back({"no slash", withNode("2:25010"), "Invalid Node Number on Line 4: '25010'\n"});
    // A point is refused with its own explanation, also when the zone is left out. On the node
    // line a missing zone is not what gets reported, unlike in an area's own address.
    for (const char* node : {"2:250/10.5", "250/10.3"}) {
        cases.push_back({node, withNode(node),
                         "Invalid Node Number on Line 4: '" + std::string(node) +
                             "' - Own Address Must Not Be a Point\n"});
    }
    // The letter O in place of a zero must be refused and not read as 1. 0 and 40000 lie on either
    // side of the allowed range, and an empty field has no default.
    for (const char* limit : {"1OO", "abc", "-5", "0", "40000", ""}) {
        cases.push_back({std::string("limit ") + limit, withLimit(limit),
                         "Error in Config File on Line 7 - Invalid Message Limit '" +
                             shownName(limit) + "' (1 to 32767)\n"});
    }
    for (const Refusal& c : cases) expectRefusedByBoth(c);
}

// What a sysop's editor may leave in the file is read as meant, and an
// unknown option letter is named and passed over: both programs go on.
TEST(SmallBoard, EditorMarksAreIgnoredAndUnknownOptionsWarnedOf) {
    const std::string sound = std::string(kHead) + kEcho + "\n" + kNet + "\n";
    std::string crlf;
    for (char c : sound) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // "junk" would be refused if it were read as an area line, so a run that goes on shows that
    // reading ends at Ctrl-Z. In the last case kNet's M and the added "EQE" make the letters MEQE;
    // M is known, and the second E is not named again.
    struct Case {
        std::string what;
        std::string configuration;
        std::string warnings;  // between the banner and the first area
    } cases[] = {
        {"byte-order mark, CR LF, Ctrl-Z", "\xEF\xBB\xBF" + crlf + "\x1A", ""},
        {"Ctrl-Z before a line that is no area line", sound + "\x1A" + "junk\n", ""},
        {"unknown letters", std::string(kHead) + kEcho + "X\n" + kNet + "EQE\n",
         "Warning: Unknown Option Letter X on Line 6... Ignored\n\n"
         "Warning: Unknown Option Letters EQ on Line 7... Ignored\n\n"},
    };
    for (const Case& c : cases) {
        for (Program program : {Program::Importer, Program::Exporter}) {
            const Board board(c.configuration);
            const ProgramRun run = board.run(program, {"tw.cfg"});
            EXPECT_EQ(run.exitCode, program == Program::Importer ? 0 : 2) << c.what;
            // Only the beginning is compared. It fixes that the warnings stand between the banner
            // and the first area, with nothing else in between.
            EXPECT_TRUE(
                run.output.starts_with(banner(program) + c.warnings + "Scanning Area ECHO [ "))
                << c.what << "\n"
                << run.output;
            // The second area must be reached too, so an unknown letter on its line does not drop
            // the area.
            EXPECT_NE(run.output.find("Scanning Area NET [ "), std::string::npos) << c.what;
        }
    }
}

TEST(SmallBoard, AConfigurationThatDefinesNoAreaSaysSo) {
    // A line without a directory defines no area, although its other fields are sound. It ends up
    // here and not among the refused lines.
    const struct {
        std::string what;
        std::string configuration;
    } cases[] = {
        {"empty file", ""},
        {"four lines", kHead},
        {"every area line a comment", std::string(kHead) + ";" + kEcho + "\n;" + kNet + "\n"},
        {"no directory field", std::string(kHead) + "ECHO,BOARD\\ECHO.MSG,,100,,\n"},
    };
    for (const auto& c : cases) {
        for (Program program : {Program::Importer, Program::Exporter}) {
            const Board board(c.configuration);
            const auto before = tw::testing::snapshotBoard(board.dir.path);
            const ProgramRun run = board.run(program, {"tw.cfg"});
            // With nothing to do both programs end with 0, also the exporter, which gives 2 when
            // it works through the small board.
            EXPECT_EQ(run.exitCode, 0) << c.what;
            EXPECT_EQ(run.output, banner(program) +
                                      "Warning: No Area Defined in Configuration File " +
                                      shownName("tw.cfg") + "... Nothing to Do\n\n\n")
                << c.what;
            EXPECT_EQ(tw::testing::snapshotBoard(board.dir.path), before) << c.what;
        }
    }
}

TEST(SmallBoard, AnAreaSwitchMustNameAnArea) {
    const std::string sound = std::string(kHead) + kEcho + "\n" + kNet + "\n";
    // Named as written where the host's names are case-sensitive.
    const std::string inFile = " in Configuration File " + shownName("tw.cfg") + "\n";
    const std::string cannotFind = "Can't Find Area 'NETMAL'" + inFile;
    // As the last "/A" wins, a valid "/AECHO" does not rescue a wrong name behind it. LOCAL stands
    // in the file but has no directory, so it cannot be chosen. In the last case both the file and
    // the filter are wrong, and the missing file is the one reported.
    const Refusal cases[] = {
        {"a typo", sound, cannotFind, {"tw.cfg", "/ANETMAL"}},
        {"lower case, after an area that exists",
         sound,
         "Can't Find Area '" + shownName("netmal") + "'" + inFile,
         {"tw.cfg", "/AECHO", "/anetmal"}},
        {"no name", sound, "Can't Find Area ''" + inFile, {"tw.cfg", "/a"}},
        {"a line that defines no area",
         sound + "LOCAL,BOARD\\ECHO.MSG,,100,,\n",
         "Can't Find Area 'LOCAL'" + inFile,
         {"tw.cfg", "/ALOCAL"}},
        {"after the warnings",
         sound,
         "Warning: Unknown Argument /NETMAIL... Ignored\n\n" + cannotFind,
         {"tw.cfg", "/NETMAIL", "/ANETMAL"}},
        {"the files of the areas first",
         std::string(kHead) + "ECHO,BOARD\\NONE.MSG,,100,FIDO\\ECHO,\n",
         "Error in Config File on Line 6 - File BOARD\\NONE.MSG Not Found (looked for in {dir})\n",
         {"tw.cfg", "/ANETMAL"}},
    };
    for (const Refusal& c : cases) expectRefusedByBoth(c);
}

TEST(SmallBoard, AreaLinesHaveSixFieldsOrSevenWithTheAreasOwnAddress) {
    // The tail follows the M of the sixth field directly, so it needs its own comma to open a
    // seventh.
    const auto withNet = [](const std::string& tail) {
        return std::string(kHead) + kEcho + "\nNET,BOARD\\NET.MSG,,100,FIDO\\NET,M" + tail + "\n";
    };
    const std::string required = "Error in Config File on Line 7 - 6 Parameters Required\n";
    // A lone comma opens a seventh field that is empty, and this is refused rather than taken as
    // no address. Blanks around an address are dropped before it is checked, so they do not appear
    // in the message.
    const Refusal cases[] = {
        {"no zone", withNet(",250/10"),
         "Error in Config File on Line 7 - Invalid Area Address '250/10'\n"},
        {"letter O", withNet(",2:250/1O"),
         "Error in Config File on Line 7 - Invalid Area Address '2:250/1O'\n"},
        {"out of range", withNet(", 2:99999/10 "),
         "Error in Config File on Line 7 - Invalid Area Address '2:99999/10'\n"},
        {"empty", withNet(","), "Error in Config File on Line 7 - Invalid Area Address ''\n"},
        {"a point", withNet(",2:250/10.5"),
         "Error in Config File on Line 7 - Area Address '2:250/10.5' Must Not Be a Point\n"},
        {"eight fields", withNet(",2:250/10,"), required},
        {"five fields", std::string(kHead) + kEcho + "\nNET,BOARD\\NET.MSG,,100,FIDO\\NET\n",
         required},
    };
    for (const Refusal& c : cases) expectRefusedByBoth(c);

    // The node line's own address written as the area's changes nothing.
    for (Program program : {Program::Importer, Program::Exporter}) {
        const Board six(withNet(""));
        // Point 0 stands for the node itself, so ".0" passes where ".5" is refused, and the
        // address equals the 1:250/10 of the node line.
        const Board seven(withNet(",1:250/10.0"));
        const ProgramRun sixRun = six.run(program, {"tw.cfg"});
        const ProgramRun sevenRun = seven.run(program, {"tw.cfg"});
        EXPECT_EQ(sevenRun.exitCode, sixRun.exitCode);
        EXPECT_EQ(sevenRun.output, sixRun.output);
        auto sixFiles = tw::testing::snapshotBoard(six.dir.path);
        auto sevenFiles = tw::testing::snapshotBoard(seven.dir.path);
        // The two configuration files differ on purpose and must be left out before the rest of
        // the boards is compared.
        sixFiles.erase("TW.CFG");
        sevenFiles.erase("TW.CFG");
        EXPECT_EQ(sevenFiles, sixFiles);
    }
}

// An argument that is no switch of the program is named, and the run goes on.
TEST(SmallBoard, UnknownArgumentsAreWarnedOf) {
    const std::string sound = std::string(kHead) + kEcho + "\n" + kNet + "\n";
    const auto unknown = [](const char* argument) {
        return "Warning: Unknown Argument " + std::string(argument) + "... Ignored\n\n";
    };
    // A switch needs its slash and the area name attached: "-a" and "ECHO" are two unknown
    // arguments and set no filter. Only the first argument names the configuration file, so a
    // second "tw.cfg" is just unknown.
    struct Case {
        Program program;
        std::vector<std::string> arguments;
        std::string warnings;
    } cases[] = {
        {Program::Importer,
         {"tw.cfg", "/RESCAN", "-a", "ECHO"},
         unknown("/RESCAN") + unknown("-A") + unknown("ECHO")},
        {Program::Exporter,
         {"tw.cfg", "/old", "/AECHO", "tw.cfg"},
         unknown("/OLD") + unknown("TW.CFG")},
    };
    for (const Case& c : cases) {
        const Board board(sound);
        const ProgramRun run = board.run(c.program, c.arguments);
        EXPECT_EQ(run.exitCode, c.program == Program::Importer ? 0 : 2);
        EXPECT_TRUE(
            run.output.starts_with(banner(c.program) + c.warnings + "Scanning Area ECHO [ "))
            << run.output;
    }
}

// --help and --version answer on standard output with exit code 0, wherever
// they stand, and nothing runs.
TEST(SmallBoard, HelpAndVersionAnswerAndTouchNothing) {
    const std::string importerUsage = usageText(Program::Importer);
    const std::string exporterUsage = usageText(Program::Exporter);
    const std::string dumpUsage =
        "Usage: twdump [--json] messages FILE [--text]\n"
        "       twdump [--json] msg FILE...\n"
        "       twdump [--json] users FILE NAME\n";
    // When both options are given the first one decides, and their case does not matter. They are
    // answered before anything else is examined, so none.cfg is never reported as missing and no
    // banner is printed.
    struct Case {
        std::string program;
        std::vector<std::string> arguments;
        std::string output;
    } cases[] = {
        {TWIMPORT_PATH, {"--help"}, importerUsage},
        {TWIMPORT_PATH, {"--version"}, "twimport (Tidewick) 0.82b\n"},
        {TWIMPORT_PATH, {"tw.cfg", "/OLD", "--Help"}, importerUsage},
        {TWIMPORT_PATH, {"tw.cfg", "--version", "--help"}, "twimport (Tidewick) 0.82b\n"},
        {TWEXPORT_PATH, {"--help"}, exporterUsage},
        {TWEXPORT_PATH, {"--version"}, "twexport (Tidewick) 0.82b\n"},
        {TWEXPORT_PATH, {"tw.cfg", "/RESCAN", "--help"}, exporterUsage},
        {TWEXPORT_PATH, {"none.cfg", "--VERSION"}, "twexport (Tidewick) 0.82b\n"},
        {TWDUMP_PATH, {"--help"}, dumpUsage},
        {TWDUMP_PATH, {"--version"}, "twdump (Tidewick) 0.82b\n"},
        {TWDUMP_PATH, {"messages", "BOARD/ECHO.MSG", "--help"}, dumpUsage},
        {TWDUMP_PATH, {"--json", "--version", "users"}, "twdump (Tidewick) 0.82b\n"},
    };
    for (const Case& c : cases) {
        const Board board(std::string(kHead) + kEcho + "\n" + kNet + "\n");
        const auto before = tw::testing::snapshotBoard(board.dir.path);
        // Called directly because c.program is already a path and twdump is not a Program value
        // that Board::run could take.
        const ProgramRun run = tw::testing::runProgram(board.dir.path, c.program, c.arguments);
        EXPECT_EQ(run.exitCode, 0) << c.program << " " << c.arguments.back();
        EXPECT_EQ(run.output, c.output) << c.program << " " << c.arguments.back();
        // The answer belongs on standard output, so the error stream must stay empty.
        EXPECT_EQ(run.errors, "") << c.program;
        EXPECT_EQ(tw::testing::snapshotBoard(board.dir.path), before) << c.program;
    }
    // Everything else keeps its meaning: no argument is the usage with exit
    // code 1 after the banner, a configuration file named --helper is looked for.
    for (Program program : {Program::Importer, Program::Exporter}) {
        // A head without areas is enough, because neither run gets as far as reading TW.CFG.
        const Board board(kHead);
        const ProgramRun none = board.run(program, {});
        EXPECT_EQ(none.exitCode, 1);
        EXPECT_EQ(none.output, banner(program) + usageText(program));
        // The long options match as whole words, so "--helper" is left over as the first argument
        // and is taken for the configuration file.
        const ProgramRun helper = board.run(program, {"--helper"});
        EXPECT_EQ(helper.exitCode, 1);
        EXPECT_EQ(
            helper.output,
            banner(program) +
                withReason("Can't Find Configuration File " + shownName("--helper") + "\n",
                           std::string(kNoSuchFileReason) + "; looked for in " + board.dir.path));
    }
}

}  // namespace board

}  // namespace
}  // namespace tw::config
