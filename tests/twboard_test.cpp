// End-to-end runs of the real twboard on scratch files: what it writes is
// compared byte for byte with the fixtures' own images of what the board
// writes, every refusal leaves the files as they were, and a board made by
// it alone is imported into, posted on and exported from by the programs.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/board_builder.h"
#include "tests/support/host_texts.h"
#include "tests/support/program_run.h"
#include "tests/support/scratch_dir.h"

namespace tw::testing {
namespace {

// How twboard names a file in its reports: by its host path. On POSIX hosts
// that is the entry found or made on disk (a new name in lower case); on
// Windows the name as given, with backslashes.
std::string shownPath(std::string_view given, std::string_view onPosix) {
#ifdef _WIN32
    std::string path(given);
    // Only the separators change and the case stays, so "BOARD/ECHO.MSG" is expected as
    // "BOARD\ECHO.MSG".
    std::replace(path.begin(), path.end(), '/', '\\');
    (void)onPosix;
    return path;
#else
    (void)given;
    return std::string(onPosix);
#endif
}

// The post tests write their file as "conf" and name it CONF on the command line. Reports of
// success are expected to show this form, while the error texts further down carry the name as it
// was typed.
const std::string kConf = shownPath("CONF", "conf");

// Runs the program with the scratch directory as its base, so the short names in the argument
// lists, such as CONF or BOARD/USERS, mean files that the test put there or looks for afterwards.
ProgramRun twboard(const ScratchDir& scratch, const std::vector<std::string>& args) {
    return runProgram(scratch.path, TWBOARD_PATH, args);
}

std::string blanks(int records) { return std::string(records * kBoardRecordSize, ' '); }

// Record 1 of a fresh conference and its free records.
std::string freshConference(int freeRecords) {
    // The first argument is the highest message number so far and the third the next free record.
    // With 20 free records the file ends at record 21 and posting starts at record 2. With 32766
    // the last record is 32767, the largest number the board's records can have.
    return checkpointRecord(0, 2, 2, freeRecords + 1, freeRecords) + blanks(freeRecords);
}

// A user record as the board adds it: the name, flags 0, blanks.
std::pair<int, UserRecord> addedUser(int record, std::string name) {
    // The blank filler differs from the '.' that the tests give to users already in the file, so
    // an image tells a newly written record from one that was there before.
    return {record, UserRecord{std::move(name), 0, ' '}};
}

// Both spellings of the help flag must succeed with nothing on the error stream, since help that
// was asked for is a result and not a usage error.
TEST(Twboard, HelpAndVersionOnStandardOutput) {
    ScratchDir scratch;
    for (const char* flag : {"--help", "-h"}) {
        const ProgramRun run = twboard(scratch, {flag});
        EXPECT_EQ(run.exitCode, 0) << flag;
        // rfind with position 0 can match only at the very start, so this tests a prefix. The rest
        // of the help may change without breaking the test, apart from the exit code line looked
        // for next.
        EXPECT_EQ(run.output.rfind("Usage: twboard new-conference FILE [RECORDS]\n", 0), 0u)
            << flag;
        EXPECT_NE(run.output.find("Exit codes: 0 done, 1 not done (nothing changed), 2 usage."),
                  std::string::npos);
        EXPECT_EQ(run.errors, "") << flag;
    }
    const ProgramRun version = twboard(scratch, {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.output, "twboard (Tidewick) 0.82b\n");
    EXPECT_EQ(version.errors, "");
}

// Each creating command is run at the edges of its count as well as at a usual value, and both the
// report and the bytes on disk are compared. The counts of 1 are there for the singular "record"
// in the report as much as for the size.
TEST(Twboard, CreatesTheFilesABoardStartsWith) {
    struct Case {
        std::vector<std::string> args;
        std::string expected;
        std::string output;
    };
    // Leaving out RECORDS must give 20 free records. The second case also shows that a backslash
    // separates directories on any host, and that the path in the report follows the host and not
    // the spelling typed.
    const Case cases[] = {
        {{"new-conference", "BOARD/ECHO.MSG"},
         freshConference(20),
         "Created conference " + shownPath("BOARD/ECHO.MSG", "board/echo.msg") +
             ": record 1 and 20 free records\n"},
        {{"new-conference", "board\\echo.msg", "1"},
         freshConference(1),
         "Created conference " + shownPath("board\\echo.msg", "board/echo.msg") +
             ": record 1 and 1 free record\n"},
        {{"new-conference", "BOARD/ECHO.MSG", "32766"},
         freshConference(32766),
         "Created conference " + shownPath("BOARD/ECHO.MSG", "board/echo.msg") +
             ": record 1 and 32766 free records\n"},
        {{"new-users", "BOARD/USERS", "31"},
         usersFileImage(31, {}),
         "Created users file " + shownPath("BOARD/USERS", "board/users") + ": 31 empty records\n"},
        {{"new-users", "BOARD/USERS", "1"},
         usersFileImage(1, {}),
         "Created users file " + shownPath("BOARD/USERS", "board/users") + ": 1 empty record\n"},
    };
    for (const Case& c : cases) {
        // Several cases create the same file, and the program refuses a name that is taken, so
        // each case needs a directory of its own.
        ScratchDir scratch;
        // The directory has to be there first, because twboard does not make it. Its lower-case
        // name also makes the upper-case BOARD in the arguments depend on matching without regard
        // to case.
        makeDirectory(scratch.at("board"));
        const ProgramRun run = twboard(scratch, c.args);
        const std::string created =
            scratch.at(c.args[0] == "new-users" ? "board/users" : "board/echo.msg");
        EXPECT_EQ(run.exitCode, 0) << c.args[1] << run.errors;
        EXPECT_EQ(run.output, c.output);
        EXPECT_EQ(run.errors, "");
        // Stops the test before a missing file is read. As an ASSERT it ends the whole test, so
        // the later cases do not run either.
        ASSERT_TRUE(exists(created)) << c.output;
        // Comparing inside EXPECT_TRUE keeps the images out of a failure report. The largest one
        // here has 32767 records, which EXPECT_EQ would try to print.
        EXPECT_TRUE(readFile(created) == c.expected) << c.output;
    }
}

// Both creating commands must refuse a name already taken, whatever kind of file holds it. The
// second part covers a name that cannot be created at all, which gives the same exit code 1 but
// another message.
TEST(Twboard, NeverOverwritesAFile) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"new-conference", "BOARD/ECHO.MSG"},
          {"new-users", "BOARD/ECHO.MSG", "5"}}) {
        ScratchDir scratch;
        makeDirectory(scratch.at("board"));
        writeFile(scratch.at("board/Echo.Msg"),
                  "the board's own");  // matched without regard to case
        const ProgramRun run = twboard(scratch, args);
        EXPECT_EQ(run.exitCode, 1) << args[0];
        EXPECT_EQ(run.output, "");
        // The message repeats the name as typed, BOARD/ECHO.MSG, even though the entry found on
        // disk is Echo.Msg.
        EXPECT_EQ(run.errors, "twboard: BOARD/ECHO.MSG: exists already; nothing was written\n");
        EXPECT_EQ(readFile(scratch.at("board/Echo.Msg")), "the board's own");
        // No second file beside it (on Windows there could be none of that name).
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.at("board")),
                                std::filesystem::directory_iterator()),
                  1);
    }
    ScratchDir scratch;
    const ProgramRun run = twboard(scratch, {"new-conference", "NOWHERE/ECHO.MSG"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors,
              "twboard: NOWHERE/ECHO.MSG: cannot be created (is its directory there?)\n");
}

// Errors in the command line itself end with 2 and are followed by the usage text, unlike refusals
// about a file's contents, which end with 1 and print only their one line.
TEST(Twboard, CommandLinesThatCannotBeReadChangeNothing) {
    struct Case {
        std::vector<std::string> args;
        std::string problem;
    };
    // The two limits differ by one because a conference needs record 1 besides its free records:
    // 32766 + 1 makes 32767, while a users file spends nothing on a first record. Numbers must be
    // digits alone, so "+20" and "20x" fail although their digits are in range. An option's value
    // may follow it or be joined to it with '=', as in the 24:00:00 case.
    const Case cases[] = {
        {{}, "no command"},
        {{"frobnicate", "F"}, "unknown command \"frobnicate\""},
        {{"new-conference"}, "new-conference takes FILE [RECORDS]"},
        {{"new-conference", "F", "20", "30"}, "new-conference takes FILE [RECORDS]"},
        {{"new-conference", "F", "0"}, "RECORDS must be a number from 1 to 32766, not \"0\""},
        {{"new-conference", "F", "32767"},
         "RECORDS must be a number from 1 to 32766, not \"32767\""},
        {{"new-conference", "F", "20x"}, "RECORDS must be a number from 1 to 32766, not \"20x\""},
        {{"new-conference", "F", "+20"}, "RECORDS must be a number from 1 to 32766, not \"+20\""},
        {{"new-users", "F"}, "new-users takes FILE RECORDS"},
        {{"new-users", "F", "-3"}, "RECORDS must be a number from 1 to 32767, not \"-3\""},
        {{"new-users", "F", "32768"}, "RECORDS must be a number from 1 to 32767, not \"32768\""},
        {{"add-user", "F"}, "add-user takes FILE NAME"},
        {{"post", "F", "--subject", "S"}, "post needs --from"},
        {{"post", "F", "--from", "A"}, "post needs --subject"},
        {{"post", "--from", "A", "--subject", "S"}, "post takes one FILE"},
        {{"post", "F", "G", "--from", "A", "--subject", "S"}, "post takes one FILE"},
        {{"post", "F", "--from", "A", "--subject", "S", "--colour", "red"},
         "post has no option --colour"},
        {{"post", "F", "--subject", "S", "--from"}, "--from needs a value"},
        {{"post", "F", "--from", "A", "--subject", "S", "--date", "13-01-95"},
         "--date must be MM-DD-YY, not \"13-01-95\""},
        {{"post", "F", "--from", "A", "--subject", "S", "--date", "3-5-95"},
         "--date must be MM-DD-YY, not \"3-5-95\""},
        {{"post", "F", "--from", "A", "--subject", "S", "--time=24:00:00"},
         "--time must be HH:MM:SS, not \"24:00:00\""},
        {{"post", "F", "--from", "A", "--subject", "S", "--time", "14:22"},
         "--time must be HH:MM:SS, not \"14:22\""},
    };
    for (const Case& c : cases) {
        ScratchDir scratch;
        // F is a sound conference, so a post that was wrongly accepted would change it and show up
        // below. It also makes new-conference F a name already taken. Exit code 2 in those cases
        // therefore proves that the arguments are checked before the file is looked at.
        writeFile(scratch.at("F"), freshConference(20));
        const ProgramRun run = twboard(scratch, c.args);
        EXPECT_EQ(run.exitCode, 2) << c.problem;
        EXPECT_EQ(run.output, "") << c.problem;
        // Only the start of the error text is compared: the problem, then the first words of the
        // usage. The program's usage can grow without a change here.
        EXPECT_EQ(run.errors.rfind("twboard: " + c.problem + "\nUsage: twboard ", 0), 0u)
            << run.errors;
        EXPECT_TRUE(readFile(scratch.at("F")) == freshConference(20)) << c.problem;
    }
}

// The expected records follow the lookup's own probe order, so a user put in any other empty slot
// counts as a failure even if the file looks sound. Each step is added to the last record and
// wraps at the file's size: in 100 records 50 + 97 = 147, which is record 47, and 47 + 97 = 144,
// which is record 44.
TEST(Twboard, AddsEachUserWhereTheImportersLookupFindsIt) {
    // Other users already there: a '.' in every byte they own shows that no
    // byte of theirs changes.
    const UserRecord other{"SOMEONE ELSE", 0x41, '.'};
    struct Case {
        int records;
        std::vector<std::pair<int, UserRecord>> before;
        std::string name;
        int expectedRecord;
        std::string expectedName;
    };
    // The case with only record 47 taken still expects 50, since a holder further along the probe
    // order does not matter. In 37 records, with 27, 18 and 9 taken, the fourth probe is 9 + 28 =
    // 37, the last record, which must not wrap to 0. An expected record of 0 means that the place
    // is not foretold, which is possible because records count from 1.
    const Case cases[] = {
        {100, {}, "JOHN DOE", 50, "JOHN DOE"},     // step 97: 50, 47, 44, ...
        {100, {}, "john doe", 50, "JOHN DOE"},     // upper-cased, as the board keeps names
        {100, {}, "  JOHN DOE ", 50, "JOHN DOE"},  // blanks around the name dropped
        {100, {{50, other}}, "JOHN DOE", 47, "JOHN DOE"},
        {100, {{50, other}, {47, other}}, "JOHN DOE", 44, "JOHN DOE"},
        {100, {{47, other}}, "JOHN DOE", 50, "JOHN DOE"},
        {37, {}, "MARY SMITH", 27, "MARY SMITH"},  // step 28: 27, 18, 9, 37, 28
        {37, {{27, other}, {18, other}, {9, other}}, "MARY SMITH", 37, "MARY SMITH"},
        {50, {}, "A", 16, "A"},  // 7215 mod 50 + 1
        {40, {}, std::string(31, 'Q'), 0, std::string(31, 'Q')},
    };
    for (const Case& c : cases) {
        ScratchDir scratch;
        writeFile(scratch.at("USERS"), usersFileImage(c.records, c.before));
        // The file on disk is USERS and the argument is "users", so each case also depends on
        // finding a file without regard to case.
        const ProgramRun run = twboard(scratch, {"add-user", "users", c.name});
        EXPECT_EQ(run.exitCode, 0) << c.name << run.errors;
        // The expected file is the old one plus a single record. Comparing the complete images
        // then catches a change to another user, a second copy of the new one and a change in
        // size.
        std::vector<std::pair<int, UserRecord>> after = c.before;
        int record = c.expectedRecord;
        if (record == 0) {  // wherever it went: found there by name
            const std::string image = readFile(scratch.at("USERS"));
            for (int r = 1; r <= c.records; ++r) {
                // The name field is 31 bytes wide and blank-filled, so it can be compared with the
                // bare name only because that name has exactly 31 characters. A shorter name used
                // with an expected record of 0 would need padding here, or it would never match.
                if (recordOf(image, r).substr(0, 31) == c.expectedName) record = r;
            }
            // Without this stop a user that was not found would go into the expected image at
            // record 0, which no file has.
            ASSERT_NE(record, 0) << c.name;
        }
        after.push_back(addedUser(record, c.expectedName));
        EXPECT_TRUE(readFile(scratch.at("USERS")) == usersFileImage(c.records, after)) << c.name;
        // The report is compared up to "(probe " only, which leaves the count of probes open. The
        // file name shown on POSIX hosts is the entry found, USERS, not the "users" that was
        // typed.
        EXPECT_EQ(
            run.output.rfind("Added user " + c.expectedName + " to " + shownPath("users", "USERS") +
                                 " at record " + std::to_string(record) + " (probe ",
                             0),
            0u)
            << run.output;
    }
}

// Refusals come from three sources: the name given, the users already in the file, and a file that
// is no users file. In each of them the file must be byte for byte what it was, with exit code 1
// and nothing on standard output.
TEST(Twboard, RefusedUsersLeaveTheFileAsItWas) {
    const UserRecord jane{"JANE DOE", 0x02, '.'};
    struct Case {
        int records;
        std::vector<std::pair<int, UserRecord>> before;
        std::string name;
        std::string error;
    };
    // "John Doe" is a duplicate only after upper-casing, and record 50 is the first place a lookup
    // tries for that name in 100 records. The 32-character name is one over the width that the
    // adding test accepts at 31. The bytes C3 96 are one letter in UTF-8, but each lies outside
    // printable ASCII.
    const Case cases[] = {
        {100,
         {{50, {"JOHN DOE", 0, '.'}}},
         "John Doe",
         "JOHN DOE is a user already, at record 50 of USERS"},
        // One record: every probe is record 1, which someone holds.
        {1,
         {{1, jane}},
         "JOHN DOE",
         "no empty slot for JOHN DOE among the 25 records a lookup probes in USERS; "
         "the users file is too full"},
        {31,
         {},
         std::string(32, 'Q'),
         "the user name \"" + std::string(32, 'Q') + "\" is longer than 31 characters"},
        {31, {}, "   ", "the user name is empty"},
        {31, {}, "J\xC3\x96RG", "the user name holds a byte that is not printable ASCII"},
        {31, {}, "TAB\tNAME", "the user name holds a byte that is not printable ASCII"},
    };
    for (const Case& c : cases) {
        ScratchDir scratch;
        const std::string before = usersFileImage(c.records, c.before);
        writeFile(scratch.at("USERS"), before);
        const ProgramRun run = twboard(scratch, {"add-user", "USERS", c.name});
        EXPECT_EQ(run.exitCode, 1) << c.error;
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.errors, "twboard: " + c.error + "\n");
        EXPECT_TRUE(readFile(scratch.at("USERS")) == before) << c.error;
    }
    // Files that are no users file.
    const std::pair<std::string, std::string> wrongFiles[] = {
        {std::string(127, ' '),
         "USERS: not a users file (127 bytes, not a whole number of 128-byte records)"},
        {freshConference(20), "USERS: not a users file (record 1 holds no user name)"},
        // A file twimport refuses is refused here too, whichever record fails.
        {std::string(128, ' ') + "\x01" + std::string(127, ' '),
         "USERS: not a users file (record 2 holds no user name)"},
        {std::string(69 * 128, ' ') + "\t" + std::string(127, ' '),
         "USERS: not a users file (record 70 holds no user name)"},
    };
    // The conference image is 21 whole records, so its size passes and only its contents give it
    // away. In the last image 69 blank records, which are valid empty slots, come before the bad
    // one, so the check has to read on through the file and cannot stop at the first records or at
    // a free slot.
    for (const auto& [image, error] : wrongFiles) {
        ScratchDir scratch;
        writeFile(scratch.at("USERS"), image);
        const ProgramRun run = twboard(scratch, {"add-user", "USERS", "JANE DOE"});
        EXPECT_EQ(run.exitCode, 1) << error;
        EXPECT_EQ(run.errors, "twboard: " + error + "\n");
        EXPECT_TRUE(readFile(scratch.at("USERS")) == image) << error;
    }
}

// A fixture conference after an import: one imported message, the
// high-water-mark record at the next free record, blank records behind it.
std::string afterImport(int lastRecord) {
    // The message fills records 2 to 4: one for its header and two for its 151 bytes of text. The
    // next free record is therefore 5 and the next message number 8, and the posting cases built
    // on this image expect just those values.
    RbbsMessage imported;
    imported.number = 7;
    imported.imported = true;
    imported.time = "10:15;33";
    imported.text = std::string(150, 'x') + kTextLineEnd;
    MessagesFileLayout layout;
    layout.messages = {imported};
    layout.atNextFree = highWaterMarkRecord();
    // With 30 there is room behind the message for a reply. With 4 the file ends where the message
    // does, so a post has to make it longer.
    layout.lastRecord = lastRecord;
    return messagesFileImage(layout);
}

// The expected file is not written out by hand. The same starting image is given to twboard and to
// the fixtures' own model of the board, and the two results must be equal. What the program prints
// is checked separately against literal text.
TEST(Twboard, PostsAsACallerDoesOnTheBoard) {
    struct Case {
        std::string name;
        std::string before;
        std::vector<std::string> options;
        std::string textFile;  // written to TEXT and given with --text unless empty
        RbbsMessage expected;  // entered with the fixtures' own model of the board
        std::string output;
    };
    // Builds the message as the board should store it, so callers pass names already in upper case
    // and text that already has the board's line ends. The time and date are fixed to the ones
    // passed to the program, because the clock's values would differ from the model's.
    const auto message = [](std::string from, std::string to, std::string subject, std::string text,
                            char status = ' ') {
        RbbsMessage m;
        m.from = std::move(from);
        m.to = std::move(to);
        m.subject = std::move(subject);
        m.text = std::move(text);
        m.status = status;
        m.time = "14:22:07";
        m.date = "03-05-95";
        return m;
    };
    const std::string e(1, kTextLineEnd);
    // A post takes one header record plus its text rounded up to whole records of 128 bytes. 127
    // characters and a line end fill one exactly, giving 2 records. 300 characters and a line end
    // are 301 bytes and take three, giving 4, so a post at record 5 leaves 9 as the next free one.
    // A last line without a newline still gets its line end, a missing --to becomes ALL, and the
    // subject keeps its case while both names are upper-cased.
    const Case cases[] = {
        {"echo post on a fresh conference",
         freshConference(20),
         {"--from", "bob white", "--subject", "Welcome"},
         "Hello all,\nsee you.\n",
         message("BOB WHITE", "ALL", "Welcome", "Hello all," + e + "see you." + e),
         "Posted message 1 in " + kConf +
             " at record 2 (2 records, public; the next free record is 4)\n"},
        {"over the importer's high-water mark",
         afterImport(30),
         {"--from", "BOB WHITE", "--to", "Mary Jones", "--subject", "Re: Hi"},
         "Thanks!",
         message("BOB WHITE", "MARY JONES", "Re: Hi", "Thanks!" + e),
         "Posted message 8 in " + kConf +
             " at record 5 (2 records, public; the next free record is 7)\n"},
        {"CR LF lines are lines",
         freshConference(20),
         {"--from", "A", "--subject", "S"},
         "one\r\ntwo\r\n",
         message("A", "ALL", "S", "one" + e + "two" + e),
         "Posted message 1 in " + kConf +
             " at record 2 (2 records, public; the next free record is 4)\n"},
        {"private",
         freshConference(20),
         {"--from", "A", "--to", "B", "--subject", "S", "--private"},
         "x\n",
         message("A", "B", "S", "x" + e, '*'),
         "Posted message 1 in " + kConf +
             " at record 2 (2 records, private; the next free record is 4)\n"},
        {"netmail: the address line first",
         freshConference(20),
         {"--from", "JANE DOE", "--to", "Tom Gray", "--subject", "Segment", "--address",
          "251/5 crash"},
         "Got it.\n",
         message("JANE DOE", "TOM GRAY", "Segment", "251/5 crash" + e + "Got it." + e),
         "Posted message 1 in " + kConf +
             " at record 2 (2 records, public; the next free record is 4)\n"},
        {"netmail with zone and point, no text",
         freshConference(20),
         {"--from", "A", "--subject", "S", "--address=2:251/5.3"},
         "",
         message("A", "ALL", "S", "2:251/5.3" + e),
         "Posted message 1 in " + kConf +
             " at record 2 (2 records, public; the next free record is 4)\n"},
        {"no text: the header alone",
         freshConference(20),
         {"--from", "A", "--subject", "S"},
         "",
         message("A", "ALL", "S", ""),
         "Posted message 1 in " + kConf +
             " at record 2 (1 record, public; the next free record is 3)\n"},
        {"a text of exactly one record",
         freshConference(20),
         {"--from", "A", "--subject", "S"},
         std::string(127, 'y') + "\n",
         message("A", "ALL", "S", std::string(127, 'y') + e),
         "Posted message 1 in " + kConf +
             " at record 2 (2 records, public; the next free record is 4)\n"},
        {"past the last record: the file grows",
         afterImport(4),
         {"--from", "A", "--subject", "S"},
         std::string(300, 'z'),
         message("A", "ALL", "S", std::string(300, 'z') + e),
         "Posted message 8 in " + kConf +
             " at record 5 (4 records, public; the next free record is 9)\n"},
        {"names and subject at their widths",
         freshConference(20),
         {"--from", std::string(31, 'F'), "--to", std::string(22, 'T'), "--subject",
          std::string(25, 's')},
         "",
         message(std::string(31, 'F'), std::string(22, 'T'), std::string(25, 's'), ""),
         "Posted message 1 in " + kConf +
             " at record 2 (1 record, public; the next free record is 3)\n"},
    };
    for (const Case& c : cases) {
        ScratchDir scratch;
        writeFile(scratch.at("conf"), c.before);
        // The model must start from the same bytes as the real file, or the comparison at the end
        // would show differences that the post did not make.
        writeFile(scratch.at("model"), c.before);
        enterNativeMessage(scratch.at("model"), c.expected);
        // These options come before the case's own. The date and time must stay equal to those in
        // the message helper above.
        std::vector<std::string> args = {"post",     "CONF",   "--date",
                                         "03-05-95", "--time", "14:22:07"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        // An empty string means that --text is not given at all, which is how the cases for a
        // header alone and an address line alone arise.
        if (!c.textFile.empty()) {
            writeFile(scratch.at("text"), c.textFile);
            args.insert(args.end(), {"--text", "TEXT"});
        }
        const ProgramRun run = twboard(scratch, args);
        EXPECT_EQ(run.exitCode, 0) << c.name << ": " << run.errors;
        EXPECT_EQ(run.output, c.output) << c.name;
        EXPECT_TRUE(readFile(scratch.at("conf")) == readFile(scratch.at("model"))) << c.name;
    }
}

// The refusals cover fields too wide or malformed, text the board cannot store, numbers that run
// out, and files whose first record cannot be trusted as a checkpoint. Each case has one thing
// wrong, so the message shows which check stopped it.
TEST(Twboard, RefusedPostsLeaveTheConferenceAsItWas) {
    // Varies only the highest message number in an otherwise sound conference. 9999 makes the next
    // number 10000, which needs five digits, and -4 can be read as a number but cannot be a count
    // of messages.
    const auto withHighest = [](int highest) {
        return checkpointRecord(highest, 2, 2, 21, 20) + blanks(20);
    };
    // Record 1 with the bytes at offset replaced: no checkpoint, though its
    // fields begin with digits.
    const auto damaged = [](std::size_t offset, const std::string& bytes) {
        std::string image = checkpointRecord(3, 2, 2, 21, 20) + blanks(20);
        // As many bytes are taken out as are put in, so the image keeps its length and the later
        // fields stay at their offsets. A replacement of another length would shift them and test
        // something else.
        return image.replace(offset, bytes.size(), bytes);
    };
    struct Case {
        std::string before;
        std::vector<std::string> options;
        std::string text;
        std::string error;
    };
    // The widths refused are each one over those accepted in the posting test: 32, 23 and 26. The
    // text with a NUL is built with an explicit length of 3, since a plain literal would end at
    // "a". A next free record of 9 is refused because the file has 1 + 3 = 4 records. At 32767
    // even a header alone would move it on to 32768. A next free record of 1 would point at the
    // checkpoint itself.
    const Case cases[] = {
        {freshConference(20),
         {"--from", std::string(32, 'F')},
         "",
         "the from name \"" + std::string(32, 'F') + "\" is longer than 31 characters"},
        {freshConference(20),
         {"--from", "A", "--to", std::string(23, 'T')},
         "",
         "the to name \"" + std::string(23, 'T') + "\" is longer than 22 characters"},
        {freshConference(20),
         {"--from", "A", "--subject", std::string(26, 's')},
         "",
         "the subject \"" + std::string(26, 's') + "\" is longer than 25 characters"},
        {freshConference(20), {"--from", "A", "--subject", " "}, "", "the subject is empty"},
        {freshConference(20),
         {"--from", "A", "--address", "hello there"},
         "",
         "the address line \"hello there\" does not begin with the destination's net/node (as "
         "250/20 or "
         "2:250/20.1, then the flag words)"},
        {freshConference(20),
         {"--from", "A", "--address", "2:250 crash"},
         "",
         "the address line \"2:250 crash\" does not begin with the destination's net/node (as "
         "250/20 or "
         "2:250/20.1, then the flag words)"},
        {freshConference(20),
         {"--from", "A"},
         "pi \xE3 3.14\n",
         "the text holds the byte 0xE3, which ends a line on the board"},
        {freshConference(20), {"--from", "A"}, std::string("a\0b", 3), "the text holds a NUL byte"},
        {withHighest(9999),
         {"--from", "A"},
         "",
         "CONF: the next message number 10000 does not fit the board's four digits"},
        {withHighest(-4),
         {"--from", "A"},
         "",
         "CONF: record 1 gives the highest message number -4; not a sound checkpoint"},
        {checkpointRecord(3, 2, 9, 21, 20) + blanks(3),
         {"--from", "A"},
         "",
         "CONF: record 1 puts the next free record at 9, past the end of the file (4 records)"},
        {checkpointRecord(3, 2, 32767, 32767, 20) + blanks(32766),
         {"--from", "A"},
         "",
         "RBBS Messages File CONF Would Exceed 32767 Records"},
        {std::string(127, ' '),
         {"--from", "A"},
         "",
         "CONF: shorter than one record; not a messages file"},
        {usersFileImage(31, {{1, {"JANE DOE", 0, ' '}}}),
         {"--from", "A"},
         "",
         "CONF: record 1 is no checkpoint; not a messages file"},
        {usersFileImage(31, {}),
         {"--from", "A"},
         "",
         "CONF: record 1 is no checkpoint; not a messages file"},
        {checkpointRecord(3, 2, 1, 21, 20) + blanks(20),
         {"--from", "A"},
         "",
         "CONF: record 1 is no checkpoint; not a messages file"},
        {damaged(0, "  3abc  "),
         {"--from", "A"},
         "",
         "CONF: record 1 is no checkpoint; not a messages file"},
        {damaged(74, "2x     "),
         {"--from", "A"},
         "",
         "CONF: record 1 is no checkpoint; not a messages file"},
        {damaged(81, "  21 x "),
         {"--from", "A"},
         "",
         "CONF: record 1 is no checkpoint; not a messages file"},
    };
    for (const Case& c : cases) {
        ScratchDir scratch;
        writeFile(scratch.at("conf"), c.before);
        // The file is written even when the text is empty, because the arguments here name it in
        // each case.
        writeFile(scratch.at("text"), c.text);
        std::vector<std::string> args = {"post", "CONF", "--subject", "S", "--text", "TEXT"};
        // The case's options come last, so a --subject among them follows the default "S". The
        // cases with a blank and an overlong subject depend on the later value being the one that
        // counts.
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ProgramRun run = twboard(scratch, args);
        EXPECT_EQ(run.exitCode, 1) << c.error;
        EXPECT_EQ(run.output, "") << c.error;
        EXPECT_EQ(run.errors, "twboard: " + c.error + "\n");
        EXPECT_TRUE(readFile(scratch.at("conf")) == c.before) << c.error;
    }
    // The last refusal needs a directory with no conference in it. Posting must not create the
    // file, which is left to new-conference.
    ScratchDir scratch;
    const ProgramRun missing = twboard(scratch, {"post", "CONF", "--from", "A", "--subject", "S"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.errors, withReason("twboard: CONF: cannot be opened\n", kNoSuchFileReason));
    EXPECT_FALSE(exists(scratch.at("conf")));
}

// The 16-bit field of a stored message at offset.
int word(const std::string& stored, std::size_t offset) {
    // The low byte comes first. The casts matter where char is signed: net 251 is stored as FB 00,
    // and FB taken as a signed char would be -5 and spoil the result. The caller must know that
    // offset + 1 lies inside the string.
    return static_cast<unsigned char>(stored[offset]) |
           static_cast<unsigned char>(stored[offset + 1]) << 8;
}

// Nothing in the board's files comes from the fixtures here: twboard makes them, and the import,
// posts, dump and export then work on them in turn. The steps build on each other, so most
// failures of a program run end the test at once.
TEST(Twboard, ABoardMadeByItImportsPostsAndExports) {
    ScratchDir scratch;
    // Parent directories stand before the ones inside them, since "fido" has to exist before
    // "fido/echo" can be made in it.
    for (const char* d : {"board", "fido", "fido/echo", "fido/net"}) makeDirectory(scratch.at(d));
    // Both conferences share one users file, so the user added once serves the import into NET as
    // well as the echo side. The backslash paths name the lower-case directories made above.
    writeFile(scratch.at("tidewick.cfg"),
              "Jane Doe\nJANE DOE\n2:250/10\nOur Board\n"
              "ECHO,BOARD\\ECHO.MSG,BOARD\\USERS,100,FIDO\\ECHO,\n"
              "NET,BOARD\\NET.MSG,BOARD\\USERS,100,FIDO\\NET,M\n");
    // The order counts: the users file has to exist before add-user can open it.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"new-conference", "BOARD\\ECHO.MSG"},
                                               {"new-conference", "BOARD\\NET.MSG"},
                                               {"new-users", "BOARD\\USERS", "31"},
                                               {"add-user", "BOARD\\USERS", "BOB WHITE"},
                                               {"add-user", "BOARD\\USERS", "JANE DOE"}}) {
        const ProgramRun run = twboard(scratch, args);
        ASSERT_EQ(run.exitCode, 0) << args[0] << ": " << run.errors;
    }

    // The message goes from 2:251/5 to 2:250/10, the address in the configuration, and to a name
    // that add-user stored in upper case. The importer therefore has to match "Jane Doe" with JANE
    // DOE.
    StoredMessage incoming;
    incoming.from = "Tom Gray";
    incoming.to = "Jane Doe";
    incoming.subject = "Nodelist";
    incoming.origZone = 2;
    incoming.destZone = 2;
    incoming.origNet = 251;
    incoming.origNode = 5;
    incoming.destNet = 250;
    incoming.destNode = 10;
    // The NUL is added as a character because one inside a string literal would be dropped when
    // the literal is converted.
    incoming.body = std::string("Hi Jane.\r") + '\0';
    writeFile(scratch.at("fido/net/2.msg"), storedMessageImage(incoming));
    const ProgramRun imported = runProgram(scratch.path, TWIMPORT_PATH, {"tidewick.cfg"});
    ASSERT_EQ(imported.exitCode, 0) << imported.output;
    EXPECT_NE(imported.output.find(": 1 Message Imported"), std::string::npos) << imported.output;
    // The importer's lookup found the user twboard added.
    const std::string users = readFile(scratch.at("board/users"));
    int janes = 0;
    for (int r = 1; r <= 31; ++r) {
        const std::string record = recordOf(users, r);
        // The complete 31-byte field is compared, 8 characters and 23 blanks, so a longer name
        // that begins the same way is not counted.
        if (record.substr(0, 31) != "JANE DOE" + std::string(23, ' ')) continue;
        ++janes;
        // twboard adds a user with flags 0, so this bit can only have been set by the import.
        EXPECT_EQ(record[57], '\x02') << "mail waiting for JANE DOE";
    }
    // One record means that the importer found the user twboard had placed. Had it looked
    // elsewhere and added its own, there would be two.
    EXPECT_EQ(janes, 1);

    writeFile(scratch.at("text"), "Hello all.\n");
    // The first post goes to ALL by default. The second answers the imported message and carries
    // an address line, which the export has to turn into header fields.
    const std::vector<std::vector<std::string>> posts = {
        {"post", "BOARD\\ECHO.MSG", "--from", "BOB WHITE", "--subject", "Hello", "--text", "text"},
        {"post", "BOARD\\NET.MSG", "--from", "JANE DOE", "--to", "TOM GRAY", "--subject",
         "Re: Nodelist", "--address", "251/5 crash", "--text", "text"},
    };
    for (const std::vector<std::string>& args : posts) {
        const ProgramRun run = twboard(scratch, args);
        ASSERT_EQ(run.exitCode, 0) << run.errors;
    }
    // The reply is message 2 because the import took number 1. Its 2 records are the header and
    // one of text, with the address line counted as text at this stage.
    const ProgramRun dump = runProgram(scratch.path, TWDUMP_PATH, {"messages", "BOARD/NET.MSG"});
    EXPECT_EQ(dump.exitCode, 0) << dump.errors;
    EXPECT_NE(
        dump.output.find(
            "message 2, public, active, native, 2 records, from \"JANE DOE\", to \"TOM GRAY\""),
        std::string::npos)
        << dump.output;

    const ProgramRun exported = runProgram(scratch.path, TWEXPORT_PATH, {"tidewick.cfg"});
    // A 2 from twexport goes with a run that did export, as the files read below show. It does not
    // mean a usage error, as it does from twboard.
    EXPECT_EQ(exported.exitCode, 2) << exported.output;
    // The echo directory was empty until now, and the first message exported into it is expected
    // as 2.msg.
    const std::string echo = readFile(scratch.at("fido/echo/2.msg"));
    // Has to hold before the substr calls, which throw if they start past the end of the string.
    ASSERT_GT(echo.size(), kStoredHeaderSize);
    // The name was posted as BOB WHITE and comes out in mixed case. Ten bytes are compared so that
    // the closing NUL is checked as well.
    EXPECT_EQ(echo.substr(0, 10), std::string("Bob White") + '\0');
    EXPECT_EQ(echo.substr(72, 6), std::string("Hello") + '\0');
    EXPECT_EQ(echo.substr(kStoredHeaderSize, 12), "Hello all.\r\n");
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.at("fido/net")))
        written.push_back(entry.path().string());
    // The incoming 2.msg lay in this directory before the import, so a count of one shows both
    // that it is gone and that the imported message was not sent out again. The name of the new
    // file is left open.
    ASSERT_EQ(written.size(), 1u) << "the netmail post, and only it";
    const std::string net = readFile(written[0]);
    ASSERT_GT(net.size(), kStoredHeaderSize);
    EXPECT_EQ(net.substr(36, 9), std::string("Tom Gray") + '\0');
    EXPECT_EQ(word(net, 174), 251);  // destination net and node from the address line
    EXPECT_EQ(word(net, 166), 5);
    EXPECT_NE(word(net, 186) & 0x0002, 0);  // " crash"
    // The text starts at once with the first line of the post, so the address line went into the
    // header and was not left in the message.
    EXPECT_EQ(net.substr(kStoredHeaderSize, 12), "Hello all.\r\n");
}

}  // namespace
}  // namespace tw::testing
