// The log of --log FILE: the console's lines as the screen shows them, each
// begun with the local time and the program with its process id, appended
// line by line; the console output the same with and without it; a log
// that cannot be opened or written one warning, the mail carried all the
// same.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "common/run/console.h"
#include "tests/support/board_builder.h"
#include "tests/support/board_invariants.h"
#include "tests/support/program_run.h"
#include "tests/support/scratch_dir.h"

namespace tw::testing {
namespace {

// Each print is fed to completedLines as the program would send it. A newline completes a line, a
// backspace rubs out one character of the unfinished line, and lines that are empty or all blanks
// are dropped. In the third case three backspaces remove the three dots before ": 12 Messages
// Found" is added.
TEST(RunLog, LinesAreWhatTheScreenShowsWithoutEmptyOnes) {
    struct Case {
        std::vector<std::string> prints;
        std::vector<std::string> lines;
        // What is left after the last print without a newline; it is not yet a line of the log.
        std::string pending;
    };
    const std::vector<Case> cases = {
        {{"TWIMPORT v0.82b - Spryful Fido to RBBS Message Importer\n\n"},
         {"TWIMPORT v0.82b - Spryful Fido to RBBS Message Importer"},
         ""},
        {{"Scanning Area ECHO [ FIDO\\ECHO ]: ", "3 New Messages\n"},
         {"Scanning Area ECHO [ FIDO\\ECHO ]: 3 New Messages"},
         ""},
        {{"  Counting Active RBBS Messages...", "\b\b\b: 12 Messages Found\n"},
         {"  Counting Active RBBS Messages: 12 Messages Found"},
         ""},
        {{"New Messages Available\n  Searching Directory FIDO\\ECHO..."},
         {"New Messages Available"},
         "  Searching Directory FIDO\\ECHO..."},
        {{"\nWarning: Broken message chain at record 7... Ignored\n", "   \n"},
         {"Warning: Broken message chain at record 7... Ignored"},
         ""},
        // More backspaces than the line holds rub out what there is.
        {{"ab", "\b\b\b\bc\n"}, {"c"}, ""},
    };
    for (const Case& c : cases) {
        // Lives across all prints of one case, because a line may be printed in pieces; a fresh
        // one for each case keeps the rest of one from running into the next.
        std::string pending;
        std::vector<std::string> lines;
        for (const std::string& text : c.prints) {
            for (std::string& line : console::completedLines(pending, text)) lines.push_back(line);
        }
        EXPECT_EQ(lines, c.lines) << c.prints.front();
        EXPECT_EQ(pending, c.pending) << c.prints.front();
    }
}

TEST(RunLog, EachLineBeginsWithTheLocalTimeAndTheProgram) {
    std::tm local{};
    // std::tm counts years from 1900 and months from 0, so month 0 must come out as 01. The other
    // fields show the padding to two digits.
    local.tm_year = 2027 - 1900;
    local.tm_mon = 0;
    local.tm_mday = 2;
    local.tm_hour = 20;
    local.tm_min = 22;
    local.tm_sec = 6;
    EXPECT_EQ(console::logLinePrefix(local, "twimport", 1234),
              "2027-01-02 20:22:06 twimport[1234] ");
}

// The area line names the board's files with backslashes; buildBoard makes the same files with
// forward slashes. The area's name and paths also appear in the expected log lines below, so they
// must change together.
const char* const kConfig =
    "; Tidewick test board\nAlice Sysop\nJohn Doe\n1:250/10\nOrigin line\n"
    "ECHO,BOARD\\ECHO,BOARD\\USERS,100,FIDO\\ECHO,\n";

// One echo area: a post waiting to leave and two stored messages to import.
void buildBoard(const std::string& root) {
    writeFile(root + "/TW.CFG", kConfig);
    makeDirectory(root + "/BOARD");
    makeDirectory(root + "/FIDO");
    makeDirectory(root + "/FIDO/ECHO");
    RbbsMessage post;
    post.text = "A caller's post\xE3";
    writeFile(root + "/BOARD/ECHO", messagesFileImage(MessagesFileLayout{{post}, 0, {}}));
    UserRecord john;
    john.name = "JOHN DOE";
    writeFile(root + "/BOARD/USERS", usersFileImage(1, {{1, john}}));
    for (int n : {2, 3}) {
        StoredMessage m;
        m.origNet = 104;
        m.origNode = 7;
        // The destination 250/10 is the node's own address in kConfig.
        m.destNet = 250;
        m.destNode = 10;
        m.body = "MARK-" + std::to_string(n) + " from the hub\r\n";
        writeFile(root + "/FIDO/ECHO/" + std::to_string(n) + ".MSG", storedMessageImage(m));
    }
}

// The log's lines, each checked for its prefix and given as the program's
// name, a blank and the text.
std::vector<std::string> logTexts(const std::string& log) {
    // The time and the process id differ from run to run, so only their form is checked. Just one
    // blank is taken off behind the prefix, which keeps the indent of lines such as "  Counting
    // Active RBBS Messages".
    static const std::regex line(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d (\w+)\[\d+\] (.*))");
    std::vector<std::string> texts;
    std::size_t start = 0;
    while (start < log.size()) {
        const std::size_t end = log.find('\n', start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "a line without its end: " << log.substr(start);
            // Leaving the loop is needed here: end is npos, and npos + 1 wraps to 0, which would
            // start again at the first line without end.
            break;
        }
        const std::string text = log.substr(start, end - start);
        std::smatch match;
        if (std::regex_match(text, match, line)) {
            texts.push_back(match[1].str() + " " + match[2].str());
        } else {
            ADD_FAILURE() << "not a log line: " << text;
        }
        start = end + 1;
    }
    return texts;
}

// Puts the expected lines into the form that logTexts returns.
std::vector<std::string> ofProgram(const std::string& program,
                                   const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& text : lines) out.push_back(program + " " + text);
    return out;
}

// The counts follow from buildBoard: the one message found is the waiting post, the two imported
// are 2.MSG and 3.MSG. The order matters too, as the test of the killed run takes the first four.
const std::vector<std::string> kImportLines = {
    "TWIMPORT v0.82b - Spryful Fido to RBBS Message Importer",
    "Scanning Area ECHO [ FIDO\\ECHO ]: 2 New Messages",
    "  Counting Active RBBS Messages: 1 Message Found",
    "  Packing RBBS Messages File: No Messages Removed",
    "  Importing New FidoNet Messages: 2 Messages Imported",
    "  Updating RBBS Messages File... Done",
    "Processing of Area ECHO Complete",
};
// These lines hold for an export that runs after the import on the same board; one message goes
// out, the post, and not the two just imported.
const std::vector<std::string> kExportLines = {
    "TWEXPORT v0.82b - Spryful RBBS to Fido Message Exporter",
    "Scanning Area ECHO [ BOARD\\ECHO ]: New Messages Available",
    "  Searching Directory FIDO\\ECHO: No Messages Found",
    "  Exporting New RBBS Messages: 1 Message Exported",
    "  Updating RBBS Messages File... Done",
    "Processing of Area ECHO Complete",
};

// Two equal boards go through the same steps, one without a log and one with it, so each pair of
// runs starts from the same state and its output can be compared byte for byte.
TEST(RunLog, BothProgramsAppendTheirLinesAndPrintTheSameAsWithout) {
    ScratchDir plain;
    ScratchDir logged;
    buildBoard(plain.path);
    buildBoard(logged.path);
    const std::string logName = logged.path + "/tidewick.log";
    struct Step {
        const char* program;
        std::vector<std::string> args;  // --log and its file added in front, behind or joined
        std::vector<std::string> withLog;
    };
    // The steps cover three ways to give the option: in capitals behind the configuration, in
    // front of it, and joined to the file by "=". All three write to one log, so their order is
    // also the order of the expected lines.
    const std::vector<Step> steps = {
        {TWIMPORT_PATH, {"TW.CFG"}, {"TW.CFG", "--LOG", logName}},
        {TWEXPORT_PATH, {"TW.CFG"}, {"--log", logName, "TW.CFG"}},
        {TWIMPORT_PATH, {"TW.CFG", "/AECHO"}, {"TW.CFG", "--log=" + logName, "/AECHO"}},
    };
    for (const Step& step : steps) {
        const ProgramRun without = runProgram(plain.path, step.program, step.args);
        const ProgramRun with = runProgram(logged.path, step.program, step.withLog);
        EXPECT_EQ(with.output, without.output);
        EXPECT_EQ(with.exitCode, without.exitCode);
    }
    // The second import finds nothing new: the post that left waits for the
    // tosser.
    std::vector<std::string> expected = ofProgram("twimport", kImportLines);
    for (const std::string& line : ofProgram("twexport", kExportLines)) expected.push_back(line);
    expected.push_back("twimport " + kImportLines.front());
    expected.push_back("twimport Scanning Area ECHO [ FIDO\\ECHO ]: No New Messages");
    const std::string log = readFile(logName);
    EXPECT_EQ(logTexts(log), expected) << log;
}

TEST(RunLog, ALogThatCannotBeOpenedOrWrittenIsOneWarningAndTheMailGoesOn) {
    struct Case {
        const char* name;
        std::string log;    // relative to the board
        std::string fault;  // for the test build of twimport
        std::string warningAfterBanner;
    };
    const std::vector<Case> cases = {
        {"a directory", "FIDO", "", "Warning: Can't Open Log File FIDO... Not Logging\n\n"},
        {"in a missing directory", "NOWHERE/tidewick.log", "",
         "Warning: Can't Open Log File NOWHERE/tidewick.log... Not Logging\n\n"},
        // The first write of the run is the log's first line.
        {"a failed write", "tidewick.log", "write:1",
         "\nWarning: Can't Write Log File tidewick.log... Not Logging\n"},
    };
    // Must match the program's output to the byte, both newlines included, since its length is the
    // place where the warning is put in.
    const std::string banner = "TWIMPORT v0.82b - Spryful Fido to RBBS Message Importer\n\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir plain;
        ScratchDir logged;
        buildBoard(plain.path);
        buildBoard(logged.path);
        const ProgramRun without = runProgram(plain.path, TWIMPORT_PATH, {"TW.CFG"});
        // The build with faults is used only where a case names one; the other cases fail by their
        // path alone and run the ordinary program.
        const ProgramRun with =
            c.fault.empty() ? runProgram(logged.path, TWIMPORT_PATH, {"TW.CFG", "--log", c.log})
                            : runProgram(logged.path, TWIMPORT_FAULTS_PATH,
                                         {"TW.CFG", "--log", c.log}, {{"TIDEWICK_FAULT", c.fault}});
        EXPECT_EQ(with.exitCode, 0);
        std::string expected = without.output;
        // The expected output is that of the run without a log plus this one warning, so a second
        // warning or any lost line fails the comparison.
        expected.insert(banner.size(), c.warningAfterBanner);
        EXPECT_EQ(with.output, expected);
        // The messages file must be the same, byte for byte, as on the board that was run without
        // a log.
        EXPECT_EQ(readFile(logged.path + "/BOARD/ECHO"), readFile(plain.path + "/BOARD/ECHO"));
    }
}

TEST(RunLog, AKilledRunLeavesTheLinesOfWhatItDid) {
    ScratchDir scratch;
    buildBoard(scratch.path);
    // The messages file grows for the messages imported: the run dies there.
    const ProgramRun killed =
        runProgram(scratch.path, TWIMPORT_FAULTS_PATH, {"TW.CFG", "--log", "tidewick.log"},
                   {{"TIDEWICK_FAULT", "resize:1:kill"}});
    // Stops the test if the run was not killed, as the log would then hold the lines of a whole
    // import.
    ASSERT_EQ(killed.exitCode, kKilledExitCode) << killed.output;
    // The banner, the scan, the count and the packing were complete by then. The "Importing" line
    // had no end yet, so nothing of it may stand in the log; logTexts would report a piece without
    // a newline.
    const std::vector<std::string> upToTheKill(kImportLines.begin(), kImportLines.begin() + 4);
    EXPECT_EQ(logTexts(readFile(scratch.path + "/" + createdName("tidewick.log"))),
              ofProgram("twimport", upToTheKill));
}

}  // namespace
}  // namespace tw::testing
