// Files that the host refuses to open, run through the real programs: each
// message names the file and ends with the host's reason in parentheses,
// and no file of the board changes.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/board_builder.h"
#include "tests/support/board_invariants.h"
#include "tests/support/host_texts.h"
#include "tests/support/program_run.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/unreadable_file.h"

namespace tw::testing {
namespace {

// The tests compare standard output as a whole, so each expected text of the importer and the
// exporter starts with its banner, including the blank line that ends it.
const std::string kImportBanner = "TWIMPORT v0.82b - Spryful Fido to RBBS Message Importer\n\n";
const std::string kExportBanner = "TWEXPORT v0.82b - Spryful RBBS to Fido Message Exporter\n\n";

// BOARD\MESSAGES with one caller's post, BOARD\USERS, a stored message in
// FIDO\ECHO and TW.CFG with the one area.
void buildBoard(const ScratchDir& dir) {
    makeDirectory(dir.at("BOARD"));
    makeDirectory(dir.at("FIDO"));
    makeDirectory(dir.at("FIDO/ECHO"));
    // This post is what makes the exporter report "New Messages Available" and go on to the area's
    // directory. Without it the unlistable directory test would not get the exporter output it
    // expects.
    RbbsMessage native;
    native.number = 4;
    native.from = "JANE DOE";
    native.text = "Hello from the board\xE3";
    writeFile(dir.at("BOARD/MESSAGES"), messagesFileImage(messageRecords(native), 4, 22, ""));
    writeFile(dir.at("BOARD/USERS"), usersFileImage(10, {{1, UserRecord{"JOHN DOE"}}}));
    // The importer's expected "1 New Message" counts this one file. Another stored message here
    // would change the expected texts of several cases below.
    StoredMessage stored;
    stored.body = "Hi there\r\n";
    writeFile(dir.at("FIDO/ECHO/2.MSG"), storedMessageImage(stored));
    writeFile(dir.at("TW.CFG"),
              "Alice Sysop\nJohn Doe\n1:250/10\nOrigin line\n"
              "ECHO,BOARD\\MESSAGES,BOARD\\USERS,100,FIDO\\ECHO,\n");
}

// Every file below the board but the one refused.
BoardSnapshot snapshotBut(const ScratchDir& dir, const std::string& refused) {
    // Maps each regular file's path below the board to its bytes. Comparing two such maps shows a
    // changed file as a different value, and a created or deleted one as an extra or absent key.
    // The refused file has to be left out because it can't be read while it is unreadable.
    BoardSnapshot snapshot;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path)) {
        // The generic form has forward slashes on every host, so it can be compared with names
        // such as "BOARD/MESSAGES" as the cases spell them.
        const std::string relative = entry.path().lexically_relative(dir.path).generic_string();
        if (relative == refused || !entry.is_regular_file()) continue;
        snapshot[relative] = readFile(entry.path().string());
    }
    return snapshot;
}

// Closes the parenthesis and the line, so it fits only where the reason is the last thing said. A
// message that adds a note inside the parentheses has to be put together by hand.
std::string reason(std::string_view text) { return " (" + std::string(text) + ")\n"; }

TEST(RefusedOperation, EveryProgramNamesTheFileAndTheHostsReason) {
    // The importer and the exporter report on standard output and name a file as the configuration
    // spells it, with backslashes. twdump and twboard report on standard error and repeat their
    // argument, with its forward slash. That is why one of the two expected texts is empty in each
    // case.
    struct Case {
        std::string what;
        std::string refused;  // the file made unreadable, inside the board
        std::string program;
        std::vector<std::string> arguments;
        int exitCode;
        std::string output;  // standard output, whole
        std::string errors;  // standard error, whole
    } cases[] = {
        {"configuration file, importer",
         "TW.CFG",
         TWIMPORT_PATH,
         {"TW.CFG"},
         1,
         kImportBanner + "Can't Find Configuration File TW.CFG" + reason(kUnreadableReason),
         ""},
        {"configuration file, exporter",
         "TW.CFG",
         TWEXPORT_PATH,
         {"TW.CFG"},
         1,
         kExportBanner + "Can't Find Configuration File TW.CFG" + reason(kUnreadableReason),
         ""},
        {"messages file, importer",
         "BOARD/MESSAGES",
         TWIMPORT_PATH,
         {"TW.CFG"},
         1,
         kImportBanner +
             "Scanning Area ECHO [ FIDO\\ECHO ]: 1 New Message\n"
             "Can't Open RBBS Messages File BOARD\\MESSAGES" +
             reason(kUnreadableReason),
         ""},
        {"messages file, exporter",
         "BOARD/MESSAGES",
         TWEXPORT_PATH,
         {"TW.CFG"},
         1,
         kExportBanner +
             "Scanning Area ECHO [ BOARD\\MESSAGES ]: "
             "Can't Open RBBS Messages File BOARD\\MESSAGES" +
             reason(kUnreadableReason),
         ""},
        {"users file",
         "BOARD/USERS",
         TWIMPORT_PATH,
         {"TW.CFG"},
         1,
         kImportBanner +
             "Scanning Area ECHO [ FIDO\\ECHO ]: 1 New Message\n"
             "Can't Open RBBS Users File BOARD\\USERS" +
             reason(kUnreadableReason),
         ""},
        {"stored message",
         "FIDO/ECHO/2.MSG",
         TWIMPORT_PATH,
         {"TW.CFG"},
         1,
         kImportBanner + "Scanning Area ECHO [ FIDO\\ECHO ]: " +
             "\nError: Can't Open Fido Message File FIDO\\ECHO\\2.MSG" + reason(kUnreadableReason),
         ""},
        {"twdump",
         "BOARD/MESSAGES",
         TWDUMP_PATH,
         {"messages", "BOARD/MESSAGES"},
         1,
         "",
         "twdump: BOARD/MESSAGES: cannot open the file" + reason(kUnreadableReason)},
        {"twboard",
         "BOARD/MESSAGES",
         TWBOARD_PATH,
         {"post", "BOARD/MESSAGES", "--from", "A B", "--subject", "S", "--text", "TW.CFG"},
         1,
         "",
         "twboard: BOARD/MESSAGES: cannot be opened" + reason(kUnreadableReason)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a board of its own, so nothing a program did in one case can reach the
        // next.
        ScratchDir dir;
        buildBoard(dir);
        // Both the bytes and the snapshot are taken while the file can still be read.
        const std::string bytes = readFile(dir.at(c.refused));
        const auto before = snapshotBut(dir, c.refused);
        // A named object, so it lives until the end of the iteration and covers both the run and
        // the second snapshot. Being declared after dir, it is destroyed before dir.
        const Unreadable unreadable(dir.at(c.refused), bytes);
        // GTEST_SKIP returns from the whole test, so the cases after this one are not tried
        // either.
        if (!unreadable.made) GTEST_SKIP() << "no unreadable file on this host";
        // The program runs in the board's directory, against which "TW.CFG" and the relative names
        // in it are resolved.
        const ProgramRun run = runProgram(dir.path, c.program, c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.output, c.output);
        EXPECT_EQ(run.errors, c.errors);
        EXPECT_EQ(snapshotBut(dir, c.refused), before);
    }
}

// A directory where a file belongs is refused as the host says: the
// configuration file, and a file that twdump or twboard is given.
TEST(RefusedOperation, ADirectoryInPlaceOfAFileIsSaidToBeOne) {
    // No exit code here, as every case expects 1. The importer and the exporter print the name as
    // shownName gives it, while twdump and twboard print it as it was typed.
    struct Case {
        std::string what;
        std::string program;
        std::vector<std::string> arguments;
        std::string output;
        std::string errors;
    } cases[] = {
        {"importer",
         TWIMPORT_PATH,
         {"cfgdir"},
         kImportBanner + "Can't Find Configuration File " + shownName("cfgdir") +
             reason(kIsADirectoryReason),
         ""},
        {"exporter",
         TWEXPORT_PATH,
         {"cfgdir"},
         kExportBanner + "Can't Find Configuration File " + shownName("cfgdir") +
             reason(kIsADirectoryReason),
         ""},
        {"twdump",
         TWDUMP_PATH,
         {"users", "cfgdir", "A B"},
         "",
         "twdump: cfgdir: cannot open the file" + reason(kIsADirectoryReason)},
        {"twboard",
         TWBOARD_PATH,
         {"post", "cfgdir", "--from", "A B", "--subject", "S", "--text", "TW.CFG"},
         "",
         "twboard: cfgdir: cannot be opened" + reason(kIsADirectoryReason)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        buildBoard(dir);
        makeDirectory(dir.at("cfgdir"));
        // Nothing is made unreadable in this test, so the whole board can be compared.
        const auto before = snapshotBoard(dir.path);
        const ProgramRun run = runProgram(dir.path, c.program, c.arguments);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.output, c.output);
        EXPECT_EQ(run.errors, c.errors);
        EXPECT_EQ(snapshotBoard(dir.path), before);
    }
}

// A directory that cannot be listed is never taken for an empty one (the
// exporter would number its new message over one that is there): both
// programs stop before anything changes.
TEST(RefusedOperation, ADirectoryThatCannotBeListedStopsBothPrograms) {
#ifdef _WIN32
    GTEST_SKIP() << "no directory that can be entered but not listed on this host";
#else
    // Permission bits don't keep root from listing a directory, so the mode set below would have
    // no effect and the expected error would not come.
    if (::geteuid() == 0) GTEST_SKIP() << "root lists every directory";
    // Holds only what each program prints before the common error. The importer lists the
    // directory as its first step in the area, the exporter only after it has found new messages.
    const struct {
        std::string program, output;
    } cases[] = {
        {TWIMPORT_PATH, kImportBanner + "Scanning Area ECHO [ FIDO\\ECHO ]: "},
        {TWEXPORT_PATH, kExportBanner +
                            "Scanning Area ECHO [ BOARD\\MESSAGES ]: New Messages Available\n"
                            "  Searching Directory FIDO\\ECHO..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        ScratchDir dir;
        buildBoard(dir);
        // Has to come before the mode change, since the snapshot itself must list FIDO/ECHO.
        const auto before = snapshotBoard(dir.path);
        ::chmod(dir.at("FIDO/ECHO").c_str(), 0300);  // entered, written, not read
        // Between the two mode changes there is only the run. The mode is put back before any
        // check, so that the snapshot below can list the directory again.
        const ProgramRun run = runProgram(dir.path, c.program, {"TW.CFG"});
        ::chmod(dir.at("FIDO/ECHO").c_str(), 0700);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(
            run.output,
            c.output +
                "\nError: Can't List Fido Message Directory FIDO\\ECHO (Permission denied)\n");
        EXPECT_EQ(snapshotBoard(dir.path), before);
    }
#endif
}

// A name relative to the current directory that is not there says where it
// was looked for; an absolute one needs no such note.
TEST(RefusedOperation, ARelativeNameNotFoundSaysWhereItWasLookedFor) {
    ScratchDir dir;
    buildBoard(dir);
    writeFile(dir.at("TW.CFG"),
              "Alice Sysop\nJohn Doe\n1:250/10\nOrigin line\n"
              "ECHO,board\\Messages,,100,fido\\echo,\n"
              "NET,board\\messages,,100,fido\\netmail,M\n");
    // The file on disk is TW.CFG. That the error comes from a line inside it shows that the
    // lower-case name was found.
    const ProgramRun missing = runProgram(dir.path, TWIMPORT_PATH, {"tw.cfg"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.output, kImportBanner + "Error in Config File on Line 6 - Directory " +
                                  shownName("fido\\netmail") + " Not Found (looked for in " +
                                  dir.path + ")\n");
    const ProgramRun noFile = runProgram(dir.path, TWEXPORT_PATH, {"none.cfg"});
    // The note on where it was looked for stands inside the same parentheses as the host's reason,
    // after a semicolon, so reason() can't be used here.
    EXPECT_EQ(noFile.output, kExportBanner + "Can't Find Configuration File " +
                                 shownName("none.cfg") + " (" + std::string(kNoSuchFileReason) +
                                 "; looked for in " + dir.path + ")\n");
    // The same absent file under its full path: the message now ends right after the host's
    // reason.
    const std::string absolute = dir.at("none.cfg");
    const ProgramRun noAbsolute = runProgram(dir.path, TWEXPORT_PATH, {absolute});
    EXPECT_EQ(noAbsolute.output, kExportBanner + "Can't Find Configuration File " +
                                     shownName(absolute) + reason(kNoSuchFileReason));
}

}  // namespace
}  // namespace tw::testing
