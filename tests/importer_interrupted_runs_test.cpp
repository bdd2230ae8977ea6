// End-to-end runs of the fault-injecting twimport: when the file grows, and
// that nothing imported is lost however a run ends.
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

#ifdef TWIMPORT_FAULTS_PATH

// The subjects of the messages on the chain that record 1 describes, in
// chain order; a record that is no header is listed as "<broken>".
std::vector<std::string> chainSubjects(const std::string& image) {
    const std::string first = recordOf(image, 1);
    const int firstHeader = std::atoi(first.substr(67, 7).c_str());
    const int nextFree = std::atoi(first.substr(74, 7).c_str());
    std::vector<std::string> subjects;
    for (int r = firstHeader; r < nextFree;) {
        const std::string record = recordOf(image, r);
        if (record.empty()) {
            subjects.push_back("<beyond the end>");
            break;
        }
        const int number = std::atoi(record.substr(1, 4).c_str());
        const int count = std::max(1, std::atoi(record.substr(116, 4).c_str()));
        if (number == 0) {
            subjects.push_back("<broken>");
            ++r;
            continue;
        }
        std::string subject = record.substr(75, 25);
        subject.erase(subject.find_last_not_of(' ') + 1);
        subjects.push_back(subject);
        r += count;
    }
    return subjects;
}

struct CrashBoard : Board {
    CrashBoard() {
        config({"ECHO,BOARD\\MESSAGES,,100,FIDO\\ECHO,"});
        RbbsMessage a = old(10), b = old(11);
        a.subject = "OLD 10";
        b.subject = "OLD 11";
        writeFile(dir.at("BOARD/MESSAGES"), boardImage({a, b}, 11, 30, 22));
        stored("ECHO", 1, "not a message");
        for (int n = 2; n <= 5; ++n) {
            StoredMessage m = storedWith("Text of " + std::to_string(n) + "\r\n");
            m.subject = "M " + std::to_string(n);
            stored("ECHO", n, storedMessageImage(m));
        }
    }
};

std::map<std::string, long> operationCounts() {
    CrashBoard board;
    const std::string countFile = board.dir.at("counts.txt");
    const ProgramRun run = runProgram(board.dir.path, TWIMPORT_FAULTS_PATH, {"tw.cfg"},
                                      {{"TIDEWICK_FAULT_COUNT", countFile}});
    EXPECT_EQ(run.exitCode, 0);
    std::map<std::string, long> counts;
    std::istringstream in(readFile(countFile));
    std::string kind;
    long n;
    while (in >> kind >> n) counts[kind] = n;
    return counts;
}

// The import lengthens the file only for a message that does not fit before
// the last record; otherwise the first size change is the update's.
TEST(ImporterRun, LengthensTheFileOnlyWhenAMessageDoesNotFit) {
    struct Case {
        int lastRecord;
        const char* tail;
    } cases[] = {
        {2,
         "  Importing New FidoNet Messages...\nError: Unable to Change Messages Filesize (Injected "
         "fault)\n"},
        {30,
         "  Updating RBBS Messages File... \nError: Unable to Change Messages Filesize (Injected "
         "fault)\n"},
    };
    for (const auto& c : cases) {
        Board board;
        board.config({"ECHO,BOARD\\MESSAGES,,100,FIDO\\ECHO,U"});
        writeFile(board.dir.at("BOARD/MESSAGES"), boardImage({}, 0, c.lastRecord, 20));
        board.stored("ECHO", 2, storedMessageImage(storedWith("x\r")));
        const ProgramRun run = runProgram(board.dir.path, TWIMPORT_FAULTS_PATH, {"tw.cfg"},
                                          {{"TIDEWICK_FAULT", "resize:1"}});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.output.substr(run.output.size() - std::string(c.tail).size()), c.tail);
        EXPECT_EQ(board.listing("ECHO"), (std::vector<std::string>{"2.MSG"}));
    }
}

// However a run ends (killed or failing at any file operation), a rerun
// leaves every stored message on the chain once, at worst twice, and the
// board's own messages once.
TEST(ImporterRun, NothingImportedIsLostWhenARunDies) {
    const std::map<std::string, long> counts = operationCounts();
    ASSERT_GT(counts.at("any"), 10);
    struct Plan {
        std::string fault;
        long count;
    };
    std::vector<Plan> plans;
    for (long k = 1; k <= counts.at("any"); ++k) {
        plans.push_back({"any:" + std::to_string(k) + ":kill", k});
        plans.push_back({"any:" + std::to_string(k), k});
    }
    for (long k = 1; k <= counts.at("write"); ++k) {
        plans.push_back({"write:" + std::to_string(k) + ":short", k});
    }
    int twice = 0;
    for (const auto& plan : plans) {
        CrashBoard board;
        const ProgramRun died = runProgram(board.dir.path, TWIMPORT_FAULTS_PATH, {"tw.cfg"},
                                           {{"TIDEWICK_FAULT", plan.fault}});
        EXPECT_NE(died.errors.find("fault injected"), std::string::npos) << plan.fault;
        const ProgramRun rerun = board.import();
        ASSERT_EQ(rerun.exitCode, 0) << plan.fault << "\n" << rerun.output;

        const std::vector<std::string> subjects = chainSubjects(board.messages());
        std::map<std::string, int> seen;
        for (const auto& subject : subjects) ++seen[subject];
        EXPECT_EQ(seen["OLD 10"], 1) << plan.fault;
        EXPECT_EQ(seen["OLD 11"], 1) << plan.fault;
        for (int n = 2; n <= 5; ++n) {
            const int times = seen["M " + std::to_string(n)];
            EXPECT_TRUE(times == 1 || times == 2) << plan.fault << ": M " << n << " " << times;
            if (times == 2) ++twice;
        }
        EXPECT_EQ(seen.count("<broken>"), 0u) << plan.fault;
        EXPECT_EQ(subjects.size(), 2u + 4u + (seen["M 2"] - 1) + (seen["M 3"] - 1) +
                                       (seen["M 4"] - 1) + (seen["M 5"] - 1))
            << plan.fault;
        // 1.MSG may stay when the run died deleting it: a rerun with nothing
        // to import does not work on the area.
        std::vector<std::string> left = board.listing("ECHO");
        std::erase(left, "1.MSG");
        EXPECT_TRUE(left.empty()) << plan.fault;
    }
    // Runs that die between the checkpoint and the deletions import again.
    EXPECT_GT(twice, 0);
}

#endif  // TWIMPORT_FAULTS_PATH

}  // namespace
}  // namespace tw::testing::importer_runs
