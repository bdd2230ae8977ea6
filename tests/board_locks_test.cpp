// One run at a time on the board's files: twimport, twexport and twboard
// started together on one board, in every order and many times over, lose
// nothing and damage nothing; a program that finds a file locked for longer
// than its wait stops having changed nothing; a killed run leaves no lock.
//
// The board has two echo conferences that share one users file, and a
// second configuration that names them in the other order, so that the
// importer and the exporter meet the shared files from both sides.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "common/host/host_file.h"
#include "tests/support/board_builder.h"
#include "tests/support/board_invariants.h"
#include "tests/support/program_run.h"
#include "tests/support/scratch_dir.h"

namespace tw::testing {
namespace {

// Runs the real programs against small boards in scratch directories and compares the files
// afterwards with what was put in. buildBoard lays out the board, and storeIncoming,
// enterNativeMessage or a twboard post supply messages. In the first test each message carries a
// marker text of its own; findMarkers collects the markers again, so a lost message is missing
// from the sorted list and a doubled one stands in it twice. The later tests check serial numbers,
// a lock held by the test itself, and locks after a killed run.
const char* const kConfigHead =
    "; locking board\nAlice Sysop\nJohn Doe\n1:250/10\nTidewick test board\n";
const char* const kEchoLine = "ECHO,BOARD\\ECHO,BOARD\\USERS,1000,FIDO\\ECHO,\n";
const char* const kSecondLine = "SECOND,BOARD\\SECOND,BOARD\\USERS,1000,FIDO\\SECOND,\n";
// Each name is the area name in the configuration lines, the messages file under BOARD and the
// directory under FIDO, so all three have to stay the same.
const std::array<std::string, 2> kAreas = {"ECHO", "SECOND"};

// Makes the parent directory first, so the first file written under BOARD also creates BOARD.
void writeBoardFile(const std::string& root, const std::string& relative,
                    const std::string& bytes) {
    const std::filesystem::path path = std::filesystem::path(root) / relative;
    std::filesystem::create_directories(path.parent_path());
    writeFile(path.string(), bytes);
}

void buildBoard(const std::string& root) {
    writeBoardFile(root, "TW.CFG", std::string(kConfigHead) + kEchoLine + kSecondLine);
    // Same head and same two areas as TW.CFG with the area lines swapped: a run with this file
    // comes to SECOND first.
    writeBoardFile(root, "TWREV.CFG", std::string(kConfigHead) + kSecondLine + kEchoLine);
    for (const std::string& area : kAreas) {
        writeBoardFile(root, "BOARD/" + area, messagesFileImage(MessagesFileLayout{{}, 4, {}}));
        makeDirectory(root + "/FIDO/" + area);
    }
    UserRecord john;
    // The only user is the addressee of the even-numbered messages from storeIncoming.
    john.name = "JOHN DOE";
    writeBoardFile(root, "BOARD/USERS", usersFileImage(1, {{1, john}}));
}

// The highest number of a *.MSG in a directory (0 for none).
int highestStoredNumber(const std::string& directory) {
    int highest = 0;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        // atoi reads the leading digits and stops at the dot, so "12.MSG" counts as 12. A name
        // that does not start with a digit counts as 0 and cannot raise the result.
        highest = std::max(highest, std::atoi(entry.path().filename().string().c_str()));
    }
    return highest;
}

// Echomail from the hub, as the tosser stores it.
void storeIncoming(const std::string& directory, int number, const std::string& marker) {
    StoredMessage m;
    // Even numbers go to the board's one user and odd ones to All, so a batch of six holds three
    // of each.
    m.to = number % 2 == 0 ? "John Doe" : "All";
    m.subject = "Lock test";
    m.origNet = 104;
    m.origNode = 7;
    // Net 250 and node 10 are those of the board's own address, 1:250/10 in kConfigHead.
    m.destNet = 250;
    m.destNode = 10;
    m.body = marker + " from the hub\r\n";
    writeFile(directory + "/" + std::to_string(number) + ".MSG", storedMessageImage(m));
}

// Every marker of a kind on the board: on the chains' messages (natives
// only while active) and in the stored messages of the directories.
struct Found {
    std::vector<std::string> onChains;
    std::vector<std::string> inDirectories;
    int brokenRecords = 0;
};

// Looks through both areas whatever the prefix says, so a message that ended up in the wrong area
// is still found. Duplicates are kept, and both lists are sorted because a directory is read in no
// fixed order.
Found findMarkers(const std::string& root, const std::string& prefix) {
    Found found;
    for (const std::string& area : kAreas) {
        const Chain chain = readChain(readFile(root + "/BOARD/" + area));
        found.brokenRecords += chain.brokenRecords;
        for (const ChainMessage& m : chain.messages) {
            // Imported messages count whether active or not. An inactive native does not, as a
            // post that was exported while its record stays on the chain would otherwise be found
            // in both places.
            if (!m.imported() && !m.active()) continue;
            for (const auto& marker : markersIn(m.bytes, prefix)) found.onChains.push_back(marker);
        }
        for (const auto& entry : std::filesystem::directory_iterator(root + "/FIDO/" + area)) {
            for (const auto& marker : markersIn(readFile(entry.path().string()), prefix)) {
                found.inDirectories.push_back(marker);
            }
        }
    }
    std::sort(found.onChains.begin(), found.onChains.end());
    std::sort(found.inDirectories.begin(), found.inDirectories.end());
    return found;
}

// Takes its list by value, so the caller's running list keeps its order.
std::vector<std::string> sorted(std::vector<std::string> words) {
    std::sort(words.begin(), words.end());
    return words;
}

// Joins the exit codes and outputs of all runs into one text, since a failure in one program may
// be explained by what another printed.
std::string describe(const std::vector<ProgramRun>& runs) {
    std::string text;
    for (const ProgramRun& run : runs) {
        text += "--- exit " + std::to_string(run.exitCode) + "\n" + run.output + run.errors;
    }
    return text;
}

// Two repeats of the 6 possible orders make 12 rounds on one board that is never reset. With 12
// hub messages and one post a round, the last check covers 144 hub messages and 12 posts.
TEST(BoardLocks, ProgramsStartedTogetherInEveryOrderLoseAndDamageNothing) {
    ScratchDir scratch;
    const std::string& root = scratch.path;
    buildBoard(root);
    std::vector<std::string> incoming;  // every hub message stored so far
    std::vector<std::string> posts;     // every caller's post so far
    constexpr int kRepeats = 2;
    constexpr int kIncomingPerArea = 6;
    int round = 0;
    for (int repeat = 0; repeat < kRepeats; ++repeat) {
        // next_permutation gives all 6 orders only when it starts from the sorted one, so the
        // array is set anew for each repeat.
        std::array<int, 3> order = {0, 1, 2};
        do {
            ++round;
            for (const std::string& area : kAreas) {
                const std::string directory = root + "/FIDO/" + area;
                // 1.MSG of an echo area is no message.
                const int first = std::max(highestStoredNumber(directory) + 1, 2);
                // Numbers go on above the highest file present, so messages exported in earlier
                // rounds are not overwritten. An empty directory gets 2 to 7.
                for (int k = 0; k < kIncomingPerArea; ++k) {
                    // Area, round and index together make the marker unique over the whole test.
                    const std::string marker =
                        "MARK-" + area + "-" + std::to_string(round) + "-" + std::to_string(k);
                    storeIncoming(directory, first + k, marker);
                    incoming.push_back(marker);
                }
            }
            // Odd rounds post to SECOND and even rounds to ECHO.
            const std::string& postArea = kAreas[static_cast<std::size_t>(round % 2)];
            const std::string post = "NATIVE-" + postArea + "-" + std::to_string(round);
            writeFile(root + "/post.txt", post + " from a caller\nSecond line\n");
            posts.push_back(post);

            // The positions matter: order holds indexes into this array, and the exit code check
            // below takes 1 to be the exporter.
            const std::array<ProgramCall, 3> programs = {
                ProgramCall{root, TWIMPORT_PATH, {"TW.CFG"}, {}},
                ProgramCall{root, TWEXPORT_PATH, {"TWREV.CFG"}, {}},
                ProgramCall{root,
                            TWBOARD_PATH,
                            {"post", "BOARD/" + postArea, "--from", "A Caller", "--subject",
                             "Post " + std::to_string(round), "--text", "post.txt", "--date",
                             "01-02-27", "--time", "10:00:00"},
                            {}}};
            std::vector<ProgramCall> calls;
            for (int i : order) calls.push_back(programs[static_cast<std::size_t>(i)]);
            const std::vector<ProgramRun> runs = runTogether(calls);
            const std::string context = "round " + std::to_string(round) + "\n" + describe(runs);

            // The runs are matched to the calls by index, so order[i] tells which program runs[i]
            // was.
            for (std::size_t i = 0; i < calls.size(); ++i) {
                const ProgramRun& run = runs[i];
                const int which = order[i];
                if (which == 1) {
                    // Timing decides whether the exporter meets the new post or comes too early,
                    // so both codes pass. The serial test below expects 2 where a post was waiting
                    // for each exporter.
                    EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 2) << context;
                } else {
                    EXPECT_EQ(run.exitCode, 0) << context;
                }
                EXPECT_EQ(run.output.find("Broken"), std::string::npos) << context;
                // "In Use" is part of the message of a program that gave up waiting. Here each one
                // has to get its turn.
                EXPECT_EQ(run.output.find("In Use"), std::string::npos) << context;
            }

            // Every hub message stands on the board once and has left its
            // directory; every post stands on the board or has left as a
            // stored message, once.
            const Found imported = findMarkers(root, "MARK-");
            EXPECT_EQ(imported.brokenRecords, 0) << context;
            // Compares with the messages of all rounds so far, so damage to an older message shows
            // up as well.
            EXPECT_EQ(imported.onChains, sorted(incoming)) << context;
            // A hub marker left here would mean a message that was not taken in, or one that the
            // exporter sent out again.
            EXPECT_TRUE(imported.inDirectories.empty()) << context;
            const Found native = findMarkers(root, "NATIVE-");
            std::vector<std::string> everywhere = native.onChains;
            everywhere.insert(everywhere.end(), native.inDirectories.begin(),
                              native.inDirectories.end());
            // The two places are joined before comparing, so a post that is both active on the
            // board and in a directory appears twice and fails.
            EXPECT_EQ(sorted(everywhere), sorted(posts)) << context;
            // Stops at the first bad round, because the following rounds would build on the same
            // board and fail for the same cause.
            if (::testing::Test::HasFailure()) return;
        } while (std::next_permutation(order.begin(), order.end()));
    }
}

// Two exporters of areas configured side by side (two configurations in one
// directory share its MSGID serial file) reserve serials at the same time:
// none is handed out twice.
TEST(BoardLocks, ExportersStartedTogetherNeverHandOutASerialTwice) {
    ScratchDir scratch;
    const std::string& root = scratch.path;
    // Both configurations lie in the same directory but name different messages files and
    // different FIDO directories, so the two exporters have no area in common.
    writeBoardFile(root, "ONE.CFG",
                   std::string(kConfigHead) + "ECHO,BOARD\\ECHO,,1000,FIDO\\ECHO,I\n");
    writeBoardFile(root, "TWO.CFG",
                   std::string(kConfigHead) + "SECOND,BOARD\\SECOND,,1000,FIDO\\SECOND,I\n");
    for (const std::string& area : kAreas) {
        writeBoardFile(root, "BOARD/" + area, messagesFileImage(MessagesFileLayout{{}, 4, {}}));
        makeDirectory(root + "/FIDO/" + area);
    }
    constexpr int kRounds = 8;
    for (int round = 0; round < kRounds; ++round) {
        // Gives each exporter one new post a round, numbered 1 to 8 in its own area.
        for (const std::string& area : kAreas) {
            RbbsMessage post;
            post.number = round + 1;
            post.text = "NATIVE-" + area + "-" + std::to_string(round) + "\xE3";
            enterNativeMessage(root + "/BOARD/" + area, post);
        }
        const std::vector<ProgramRun> runs = runTogether(
            {{root, TWEXPORT_PATH, {"ONE.CFG"}, {}}, {root, TWEXPORT_PATH, {"TWO.CFG"}, {}}});
        // Stops the test here if a run did not export, since the count of serials below rests on
        // one message from each run.
        for (const ProgramRun& run : runs) ASSERT_EQ(run.exitCode, 2) << describe(runs);
    }
    std::vector<std::string> serials;
    for (const std::string& area : kAreas) {
        for (const auto& entry : std::filesystem::directory_iterator(root + "/FIDO/" + area)) {
            const std::string text = readFile(entry.path().string());
            // The hex escape ends at the M, which is no hex digit. The text includes the blank
            // after the address, so the serial starts right behind it.
            const std::string msgid = "\x01MSGID: 1:250/10 ";
            const auto at = text.find(msgid);
            // Has to be fatal: the position is used in the next statement and would be meaningless
            // without a match.
            ASSERT_NE(at, std::string::npos) << entry.path();
            serials.push_back(text.substr(at + msgid.size(), 8));
        }
    }
    // 2 areas times 8 rounds make 16 serials. Without this check, a run that exported too little
    // could pass the search for duplicates.
    ASSERT_EQ(serials.size(), 2u * kRounds);
    std::sort(serials.begin(), serials.end());
    // Sorting has put equal serials side by side, so reaching the end means that no two are the
    // same.
    EXPECT_EQ(std::adjacent_find(serials.begin(), serials.end()), serials.end());
}

// A file of the board held locked, as another program holds it.
struct HeldLock {
    // A member, so that the handle lives as long as the HeldLock object.
    host::File file;
    explicit HeldLock(const std::string& hostPath) {
        // A constructor cannot use the fatal ASSERT macros, so a failure is recorded here and the
        // test goes on. The file has to be open before it can be locked.
        EXPECT_TRUE(host::openFile(file, hostPath, host::OpenMode::LockOnly));
        EXPECT_EQ(host::tryLockExclusive(file), host::LockResult::Locked);
    }
};

TEST(BoardLocks, AProgramThatWaitedTooLongStopsHavingChangedNothing) {
    struct Case {
        const char* name;
        const char* locked;  // relative to the board
        const char* program;
        std::vector<std::string> args;
        // Only the end is compared, as the program may print other lines first. The twboard cases
        // leave it empty, which matches any output; their message is checked through
        // expectedErrors.
        const char* expectedOutputEnd;  // on standard output
        const char* expectedErrors;     // twboard's reason on standard error
    };
    // The locked file is one that the program reaches in its first area: the exporter runs with
    // TWREV.CFG and so meets SECOND first. The importer and the exporter name the file as the
    // configuration does, with a backslash, and twboard as its argument does, with a slash.
    const std::vector<Case> cases = {
        {"twimport, messages file",
         "BOARD/ECHO",
         TWIMPORT_PATH,
         {"TW.CFG"},
         "Scanning Area ECHO [ FIDO\\ECHO ]: \nError: RBBS Messages File BOARD\\ECHO In Use by "
         "Another Program\n",
         ""},
        {"twimport, users file",
         "BOARD/USERS",
         TWIMPORT_PATH,
         {"TW.CFG"},
         "Scanning Area ECHO [ FIDO\\ECHO ]: \nError: RBBS Users File BOARD\\USERS In Use by "
         "Another Program\n",
         ""},
        {"twexport, messages file",
         "BOARD/SECOND",
         TWEXPORT_PATH,
         {"TWREV.CFG"},
         "Scanning Area SECOND [ BOARD\\SECOND ]: \nError: RBBS Messages File BOARD\\SECOND In Use "
         "by Another Program\n",
         ""},
        {"twboard post",
         "BOARD/ECHO",
         TWBOARD_PATH,
         {"post", "BOARD/ECHO", "--from", "A Caller", "--subject", "Waits", "--text", "post.txt"},
         "",
         "twboard: RBBS Messages File BOARD/ECHO In Use by Another Program\n"},
        {"twboard add-user",
         "BOARD/USERS",
         TWBOARD_PATH,
         {"add-user", "BOARD/USERS", "Jane Doe"},
         "",
         "twboard: RBBS Users File BOARD/USERS In Use by Another Program\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        buildBoard(scratch.path);
        // This message, the native one and post.txt give each kind of program some work, so an
        // unchanged board is not just the result of having nothing to do.
        storeIncoming(scratch.path + "/FIDO/ECHO", 2, "MARK-ECHO-WAITING");
        enterNativeMessage(scratch.path + "/BOARD/SECOND", RbbsMessage{});
        writeFile(scratch.path + "/post.txt", "A post that waits\n");
        // Taken after the last setup step, so that any difference later comes from the run.
        const BoardSnapshot before = snapshotBoard(scratch.path);
        {
            // Needs a name: an unnamed object would be gone at the end of its own statement,
            // before the program starts. The block ends before the board is compared.
            const HeldLock held(scratch.path + "/" + c.locked);
            // The environment sets the lock wait for this run. The lock is held until after the
            // program has returned, so waiting cannot succeed.
            const ProgramRun run =
                runProgram(scratch.path, c.program, c.args, {{"TIDEWICK_LOCK_WAIT", "1"}});
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_TRUE(run.output.ends_with(c.expectedOutputEnd)) << run.output;
            EXPECT_EQ(run.errors, c.expectedErrors);
        }
        EXPECT_EQ(snapshotBoard(scratch.path), before);
    }
}

TEST(BoardLocks, AKilledRunLeavesNoLockBehind) {
    for (const char* program : {TWIMPORT_FAULTS_PATH, TWEXPORT_FAULTS_PATH}) {
        SCOPED_TRACE(program);
        ScratchDir scratch;
        buildBoard(scratch.path);
        // The incoming message gives the importer something to write and the native one does so
        // for the exporter, so either program gets as far as being killed.
        storeIncoming(scratch.path + "/FIDO/ECHO", 2, "MARK-ECHO-KILLED");
        enterNativeMessage(scratch.path + "/BOARD/ECHO", RbbsMessage{});
        const ProgramRun killed =
            runProgram(scratch.path, program, {"TW.CFG"}, {{"TIDEWICK_FAULT", "write:1:kill"}});
        // Fatal because a run that was not killed would say nothing about the locks left behind.
        ASSERT_EQ(killed.exitCode, kKilledExitCode) << killed.output << killed.errors;
        for (const char* file : {"BOARD/ECHO", "BOARD/USERS"}) {
            // Declared inside the loop, so the test's own handle is gone before the programs below
            // are started.
            host::File handle;
            ASSERT_TRUE(
                host::openFile(handle, scratch.path + "/" + file, host::OpenMode::LockOnly));
            EXPECT_EQ(host::tryLockExclusive(handle), host::LockResult::Locked) << file;
        }
        // Both programs run in turn on the board as the killed run left it. With a wait of 0, a
        // lock left behind would be reported instead of waited out.
        for (const char* next : {TWIMPORT_PATH, TWEXPORT_PATH}) {
            const ProgramRun run =
                runProgram(scratch.path, next, {"TW.CFG"}, {{"TIDEWICK_LOCK_WAIT", "0"}});
            // 1 is the exit code of a run stopped by a lock in the test above. Other codes are
            // accepted, since they depend on the work the killed run left over.
            EXPECT_NE(run.exitCode, 1) << run.output;
            EXPECT_EQ(run.output.find("In Use"), std::string::npos) << run.output;
        }
    }
}

}  // namespace
}  // namespace tw::testing
