// End-to-end runs of the real twimport on what it refuses or passes over:
// the command line, a users file that is none, stored messages that cannot
// be imported, damaged messages files and numbers past the format's limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/base/bytes.h"
#include "tests/support/board_builder.h"
#include "tests/support/board_invariants.h"
#include "tests/support/host_skips.h"
#include "tests/support/host_texts.h"
#include "tests/support/importer_board.h"
#include "tests/support/program_run.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_board.h"

namespace tw::testing::importer_runs {
namespace {

// A file named as the users file that is none is refused before anything
// is written: the stored message waits in the directory for the next run.
TEST(ImporterRun, RefusesAUsersFileThatIsNone) {
    // usersBefore() is 12800 bytes, or 100 records: the partial record case below adds 4 bytes and
    // is refused at 12804. Blanking bytes 768 to 895 spoils record 7 and leaves the six before it
    // good, so the refusal proves that the check reads on past the first record.
    std::string nulRecord = usersBefore();
    nulRecord.replace(6 * 128, 128, std::string(128, '\0'));
    std::string leadingBlank = usersBefore();
    // Record 50 starts at byte 49 * 128 = 6272. One blank there is enough to refuse the file,
    // although the rest of the name is still in place.
    leadingBlank[49 * 128] = ' ';  // " ARY" at record 50
    // The line is 24 bytes long, so the loop stops at 264 and the cut to 256 leaves two whole
    // records. The size is then no ground for refusal, and the content has to be.
    std::string text;              // a text file of exactly two records
    while (text.size() < 256) text += "This is no users file.\r\n";
    text.resize(256);
    // Ten whole records of noise. The seed is fixed and unsigned arithmetic wraps, so the bytes
    // are the same in every run and the expected reason can name record 1.
    std::string randomBytes(1280, '\0');
    unsigned seed = 1;
    for (char& c : randomBytes) c = static_cast<char>((seed = seed * 1103515245 + 12345) >> 16);
    const std::string messages = boardImage({old(4)}, 4, 22, 21);

    struct Case {
        const char* what;
        // The refusal quotes this text unchanged, backslash included. In the messages file case it
        // names another file than the one image is written to: BOARD/USERS is empty there, yet the
        // reason expected is about record 1 and not "empty", which shows that the named file is
        // the one judged.
        std::string usersField;  // as the area line names it
        std::string image;       // written at BOARD/USERS
        std::string reason;
    } cases[] = {
        {"empty", "BOARD\\USERS", "", "empty"},
        {"a partial record", "BOARD\\USERS", usersBefore() + "JOHN",
         "12804 bytes, not a whole number of 128-byte records"},
        {"the area's messages file", "BOARD\\MESSAGES", "", "record 1 holds no user name"},
        {"another messages file", "BOARD\\USERS", messages, "record 1 holds no user name"},
        {"a text file", "BOARD\\USERS", text, "record 1 holds no user name"},
        {"random bytes", "BOARD\\USERS", randomBytes, "record 1 holds no user name"},
        {"a record of NULs", "BOARD\\USERS", nulRecord, "record 7 holds no user name"},
        {"a name behind a blank", "BOARD\\USERS", leadingBlank, "record 50 holds no user name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Board board;
        board.config({"ECHO,BOARD\\MESSAGES," + c.usersField + ",100,FIDO\\ECHO,"});
        writeFile(board.dir.at("BOARD/MESSAGES"), messages);
        writeFile(board.dir.at("BOARD/USERS"), c.image);
        board.stored("ECHO", 2, storedMessageImage(storedWith("Hello\r\n")));
        // Taken once the whole board is set up and just before the run, so the comparison at the
        // end covers the messages file, the users file and the stored message together.
        const BoardSnapshot before = snapshotBoard(board.dir.path);

        const ProgramRun run = board.import();
        EXPECT_EQ(run.exitCode, 1);
        // The scan line comes first and no counting or packing step follows: the users file is
        // judged after the directory is scanned but before work on the messages file is reported.
        EXPECT_EQ(run.output, kBanner +
                                  "Scanning Area ECHO [ FIDO\\ECHO ]: 1 New Message\n"
                                  "\nError: RBBS Users File " +
                                  c.usersField + " Is Not a Users File (" + c.reason + ")\n");
        EXPECT_EQ(snapshotBoard(board.dir.path), before);
    }
}

TEST(ImporterRun, SkipsStoredMessagesThatCannotBeImported) {
    Board board;
    board.config({"ECHO,BOARD\\MESSAGES,,100,FIDO\\ECHO,U"});
    writeFile(board.dir.at("BOARD/MESSAGES"), boardImage({old(7)}, 7, 22, 21));
    const std::string shortImage = storedMessageImage(storedWith("")).substr(0, 120);
    std::string huge;
    // 500 lines of 80 bytes make 40000 bytes of text.
    for (int i = 0; i < 500; ++i) huge += std::string(79, 'y') + "\r";
    const std::string hugeImage = storedMessageImage(storedWith(huge));
    board.stored("ECHO", 2, shortImage);
    board.stored("ECHO", 3, hugeImage);
    // Stored behind the two bad messages, so it reaches the board only if the run goes on after a
    // skip.
    board.stored("ECHO", 4, storedMessageImage(storedWith("fine\r")));

    const ProgramRun run = board.import();
    EXPECT_EQ(run.exitCode, 0);
    // The warnings break into the progress line, after its dots and before the three backspaces
    // that lead the count. That is why this step is spelled out here and not built with step().
    EXPECT_EQ(run.output,
              kBanner + "Scanning Area ECHO [ FIDO\\ECHO ]: 3 New Messages\n" +
                  step("Counting Active RBBS Messages", "1 Message Found") +
                  step("Packing RBBS Messages File", "No Messages Removed") +
                  "  Importing New FidoNet Messages..."
                  "\nWarning: Fido Message File FIDO\\ECHO\\2.MSG Too Short... Skipped\n"
                  "\nWarning: Fido Message File FIDO\\ECHO\\3.MSG Too Large... Skipped\n"
                  "\b\b\b: 1 Message Imported\n"
                  "  Updating RBBS Messages File... Done\n"
                  "Processing of Area ECHO Complete\n\n");
    // The number of a skipped message is not used up.
    EXPECT_EQ(board.messages(), boardImage({old(7), imported(8, "fine\xE3")}, 8, 22, 22));
    // This area has no option F, so the imported 4.MSG is deleted. The skipped ones must stay,
    // byte for byte, since the board holds no copy of them.
    EXPECT_EQ(board.listing("ECHO"), (std::vector<std::string>{"2.MSG", "3.MSG"}));
    EXPECT_EQ(readFile(board.fido("ECHO") + "/2.MSG"), shortImage);
    EXPECT_EQ(readFile(board.fido("ECHO") + "/3.MSG"), hugeImage);
}

// A new message takes the number after the board's highest. The header has four characters for it,
// so 9999 + 1 = 10000 no longer fits.
TEST(ImporterRun, RefusesANumberThatDoesNotFitTheHeader) {
    struct Case {
        std::string image;
        const char* error;
    } cases[] = {
        {boardImage({old(9999)}, 9999, 22, 21),
         "\nError: Message Number 10000 Too Large for RBBS Messages File BOARD\\MESSAGES\n"},
        // Number 0 would make the header no header: the next pack would drop it.
        {boardImage({}, 0, 22, 20, startImportingRecord(0)),
         "\nError: Message Number 0 Out of Range for RBBS Messages File BOARD\\MESSAGES\n"},
    };
    for (const auto& c : cases) {
        Board board;
        board.config({"ECHO,BOARD\\MESSAGES,,100,FIDO\\ECHO,U"});
        writeFile(board.dir.at("BOARD/MESSAGES"), c.image);
        board.stored("ECHO", 2, storedMessageImage(storedWith("x\r")));
        const ProgramRun run = board.import();
        EXPECT_EQ(run.exitCode, 1);
        // Compared from the import step to the end of the output, so the error must be the last
        // thing printed and no count may follow it.
        EXPECT_EQ(run.output.substr(run.output.find("  Importing")),
                  std::string("  Importing New FidoNet Messages...") + c.error);
        // Nothing of the message was written; the pack rewrote record 1 alone.
        EXPECT_EQ(board.messages().substr(128), c.image.substr(128));
        EXPECT_EQ(board.listing("ECHO"), (std::vector<std::string>{"2.MSG"}));
    }
}

TEST(ImporterRun, UsageAndAreaFilter) {
    Board board;
    const ProgramRun usage = runProgram(board.dir.path, TWIMPORT_PATH, {});
    EXPECT_EQ(usage.exitCode, 1);
    EXPECT_EQ(usage.output,
              kBanner +
                  "Usage: TWIMPORT Config_File_Name [/AAreaName] [/OLD] [--log File]\n"
                  "Options:\n"
                  "   /AAreaName - Process this area only\n"
                  "   /OLD       - Convert Old Tidewick configuration\n"
                  "                Use this option ONCE, ever!\n"
                  "   --log File - Append this run's lines to File\n\n");

    board.config({"LOCAL,BOARD\\MESSAGES,,100,FIDO\\LOCAL,"});
    const std::string image = boardImage({}, 0, 22, 20);
    writeFile(board.dir.at("BOARD/MESSAGES"), image);
    board.stored("LOCAL", 2, storedMessageImage(storedWith("x\r")));
    // The area name follows /A without a space. ECHO is not configured, so the run ends with an
    // error before it scans LOCAL, and the message waiting there is left alone.
    const ProgramRun filtered = board.import({"/AECHO"});
    EXPECT_EQ(filtered.exitCode, 1);
    EXPECT_EQ(filtered.output, kBanner + "Can't Find Area 'ECHO' in Configuration File " +
                                   shownName("tw.cfg") + "\n");
    EXPECT_EQ(board.messages(), image);
    EXPECT_EQ(board.listing("LOCAL"), (std::vector<std::string>{"2.MSG"}));

    // An empty directory: one line, no file opened.
    std::filesystem::remove(board.fido("LOCAL") + "/2.MSG");
    // Both the switch and the area name are matched without regard to case: /alocal selects LOCAL.
    const ProgramRun empty = board.import({"/alocal"});
    EXPECT_EQ(empty.output, kBanner + "Scanning Area LOCAL [ FIDO\\LOCAL ]: No New Messages\n\n");
    EXPECT_EQ(board.messages(), image);
}

// A header that claims 9999 records while far fewer follow it. From record 2 the next header would
// be looked for at 2 + 9999 = 10001, well behind the next free record 8 of the case that uses it.
std::string runawayHeader() {
    RbbsMessage m = old(3);
    m.recordCountText = "9999";
    return messageRecords(m);
}

// Whether a damaged file is imported into or refused is left open here. The test pins that the
// program ends with exit code 0 or 1, and that a refusal costs no stored message.
TEST(ImporterRun, DamagedMessagesFileNeverCrashes) {
    struct Case {
        const char* what;
        std::string image;
    } cases[] = {
        {"next free 0", checkpointRecord(5, 2, 0, 10, 20)},
        {"next free negative", checkpointRecord(5, -7, -5, 10, 20)},
        {"next free beyond 32767", checkpointRecord(5, 2, 32767, 32767, 20)},
        {"first header behind next free", checkpointRecord(5, 9, 3, 10, 20) + blankRecord()},
        {"highest of 9999 and a chain of garbage",
         checkpointRecord(9999, 2, 6, 6, 20) + std::string(4 * 128, '\xE3')},
        {"record counts that run far past the end",
         checkpointRecord(3, 2, 8, 8, 20) + runawayHeader()},
        {"empty file", ""},
        {"half a record", std::string(64, '7')},
    };
    for (const auto& c : cases) {
        Board board;
        // With a limit of 1 and one new message, the pack has to clear out whatever it finds on
        // the chain, so the damaged records are walked and not just counted.
        board.config({"ECHO,BOARD\\MESSAGES,,1,FIDO\\ECHO,"});
        writeFile(board.dir.at("BOARD/MESSAGES"), c.image);
        board.stored("ECHO", 2, storedMessageImage(storedWith("x\r")));
        const ProgramRun run = board.import();
        EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 1) << c.what << " " << run.exitCode;
        if (run.exitCode == 1) {
            // A refusal names its reason and leaves the stored message in place.
            EXPECT_NE(run.output.find("\nError: "), std::string::npos) << c.what;
            EXPECT_EQ(board.listing("ECHO"), (std::vector<std::string>{"2.MSG"})) << c.what;
        }
    }
}

TEST(ImporterRun, RefusesRecordsBeyond32767) {
    Board board;
    board.config({"ECHO,BOARD\\MESSAGES,,100,FIDO\\ECHO,U"});
    // Four messages that fill records 2 to 32764; the next free record is 32765.
    std::string chain;
    const int counts[] = {9999, 9999, 9999, 2766};
    // The headers stand at records 2, 10001, 20000 and 29999, and the last message ends before
    // 29999 + 2766 = 32765. messageRecords() gives just the records a message really fills, so
    // blank ones are added up to the count its header claims.
    for (int n = 1; n <= 4; ++n) {
        RbbsMessage m = old(n);
        m.recordCountText = std::to_string(counts[n - 1]);
        chain += messageRecords(m);
        for (int r = recordCountOf(m); r < counts[n - 1]; ++r) chain += blankRecord();
    }
    const std::string image = messagesFileImage(chain, 4, 32767, "", 24);
    // Checks the test's own image first: if the next free record were another, the run below could
    // pass or fail for the wrong reason.
    ASSERT_EQ(recordOf(image, 1).substr(74, 7), " 32765 ");
    writeFile(board.dir.at("BOARD/MESSAGES"), image);
    // Records 32765 to 32767 are free, which is three. The text of 261 bytes, line end included,
    // needs three records (two hold 256) and the header one more, so the message would end at
    // 32768, one past the limit.
    board.stored("ECHO", 2, storedMessageImage(storedWith(std::string(260, 'z') + "\r")));

    const ProgramRun run = board.import();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output.substr(run.output.find("  Importing")),
              "  Importing New FidoNet Messages..."
              "\nError: RBBS Messages File BOARD\\MESSAGES Would Exceed 32767 Records\n");
    // Compared as a plain truth value, so a mismatch does not print two images of about 4 MB.
    EXPECT_TRUE(board.messages() == image);  // the pack rewrote record 1 as it was
    EXPECT_EQ(board.listing("ECHO"), (std::vector<std::string>{"2.MSG"}));
}

}  // namespace
}  // namespace tw::testing::importer_runs
