/*
 * Checks the importer's user search and mail marking against users files written to a scratch
 * directory. Each test builds an image in memory, has it written and opened through one fixture,
 * then calls the search or the marking by name. Results are judged by the record number, by the
 * caller's text afterwards, or by comparing the whole file with the expected bytes.
 */
#include "importer/users_file.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/board_builder.h"
#include "tests/support/scratch_dir.h"

namespace tw::importer {
namespace {

using testing::ScratchDir;
using testing::UserRecord;

// Member order matters: path is initialised from dir, and users, declared last, is destroyed
// before the directory it was opened in. The constructor uses EXPECT_TRUE because gtest's fatal
// assertions need a function returning void.
struct Users {
    ScratchDir dir;
    std::string path;
    UsersFile users;

    explicit Users(const std::string& image) : path(dir.at("USERS")) {
        testing::writeFile(path, image);
        EXPECT_TRUE(openUsersFile(users, path));
    }
};

UserRecord other(int i) { return UserRecord{"SOMEONE ELSE " + std::to_string(i), 0, '.'}; }

// Every probe before the last holds another user, the last holds the name:
// only the exact probe sequence finds it.
TEST(FindUser, FollowsTheProbeSequence) {
    struct Case {
        std::string name;
        int n;
        std::vector<int> probes;
    } cases[] = {
        {"JOHN DOE", 100, {50, 47, 44, 41, 38}},
        {"MARY SMITH", 37, {27, 18, 9, 37, 28}},  // 9 + 28 reaches 37 and stays
        {"A", 50, {16, 23}},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDE", 200, {170}},  // 31 characters, no padding
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<int, UserRecord>> records;
        // Writing the bound as i + 1 keeps the unsigned arithmetic from wrapping. With a single
        // probe, as for the 31-character name, no other user is added.
        for (std::size_t i = 0; i + 1 < c.probes.size(); ++i)
            records.emplace_back(c.probes[i], other(static_cast<int>(i)));
        records.emplace_back(c.probes.back(), UserRecord{c.name, 0, '.'});
        Users u(testing::usersFileImage(c.n, records));
        EXPECT_EQ(u.users.recordCount, c.n);
        // findUser upper-cases its argument in place, so it gets a copy and the table stays const.
        std::string name = c.name;
        EXPECT_EQ(findUser(&u.users, name), c.probes.back());
    }
}

// Where no search takes place, the text must stay as it was: the 32-character name and the call
// without a file both keep their lower case.
TEST(FindUser, EndsWithoutAMatch) {
    struct Case {
        const char* what;
        std::string name;
        std::string nameAfter;  // the caller's text afterwards
        std::vector<std::pair<int, UserRecord>> records;
        bool withFile;
    } cases[] = {
        {"empty slot at the second probe",
         "JOHN DOE",
         "JOHN DOE",
         {{50, other(1)}, {44, UserRecord{"JOHN DOE", 0, '.'}}},
         true},
        {"32 characters",
         "abcdefghijklmnopqrstuvwxyzabcdef",
         "abcdefghijklmnopqrstuvwxyzabcdef",
         {},
         true},
        {"empty name", "", "", {}, true},
        {"no users file", "john doe", "john doe", {}, false},
        {"negative hash gives a record below 1", "\xE9", "\xE9", {}, true},
        {"25 probes of other users", "JOHN DOE", "JOHN DOE", {}, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Filling all 100 records leaves no empty slot, so only the limit on probes can end this
        // search.
        if (std::string(c.what) == "25 probes of other users") {
            for (int i = 1; i <= 100; ++i) c.records.emplace_back(i, other(i));
        }
        Users u(testing::usersFileImage(100, c.records));
        std::string name = c.name;
        EXPECT_EQ(findUser(c.withFile ? &u.users : nullptr, name), 0);
        EXPECT_EQ(name, c.nameAfter);
    }
}

TEST(FindUser, UpperCasesTheCallersText) {
    Users u(testing::usersFileImage(100, {{50, UserRecord{"JOHN DOE", 0, '.'}}}));
    std::string name = "john Doe";
    EXPECT_EQ(findUser(&u.users, name), 50);
    EXPECT_EQ(name, "JOHN DOE");
}

TEST(FindUser, FileShorterThanOneRecordFindsNothing) {
    // Both images hold no whole record, yet opening them must succeed with a count of 0, and
    // marking must not make the file grow.
    for (const std::string& image : {std::string(), std::string(100, ' ')}) {
        Users u(image);
        EXPECT_EQ(u.users.recordCount, 0);
        std::string name = "JOHN DOE";
        EXPECT_EQ(findUser(&u.users, name), 0);
        markMailWaiting(&u.users, "JOHN DOE", false);
        EXPECT_EQ(testing::readFile(u.path), image);
    }
}

TEST(MarkMailWaiting, SetsOnlyTheMailBit) {
    struct Case {
        std::uint8_t before, after;
        bool noUserMarks;
    } cases[] = {{0x41, 0x43, false}, {0x02, 0x02, false}, {0x41, 0x41, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.before));
        // Record 50 is the first probe and belongs to someone else, so the mark must land in
        // record 47, where the search ends, and not where it starts.
        const auto records = std::vector<std::pair<int, UserRecord>>{
            {50, other(1)}, {47, UserRecord{"JOHN DOE", c.before, '.'}}};
        const std::string image = testing::usersFileImage(100, records);
        Users u(image);
        markMailWaiting(&u.users, "john doe", c.noUserMarks);
        std::string expected = image;
        // Records count from 1, so record 47 starts at 46 * 128 = 5888 and its flag byte is at
        // 5945. Comparing the whole file also catches a stray write elsewhere.
        expected[46 * 128 + 57] = static_cast<char>(c.after);
        EXPECT_EQ(testing::readFile(u.path), expected);
    }
}

TEST(MarkMailWaiting, UnknownNameOrNoFileChangesNothing) {
    const std::string image = testing::usersFileImage(100, {{50, other(1)}});
    Users u(image);
    markMailWaiting(&u.users, "JOHN DOE", false);
    markMailWaiting(nullptr, "JOHN DOE", false);
    EXPECT_EQ(testing::readFile(u.path), image);
}

}  // namespace
}  // namespace tw::importer
