#include "importer/import_selection.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

namespace tw::importer {
namespace {

constexpr std::time_t kNow = 1'800'000'000;
constexpr std::time_t kDay = 24 * 60 * 60;

// The scan's entries as the scan flags them.
NewMessageEntry fresh(int number) { return NewMessageEntry{static_cast<std::int16_t>(number), 1}; }

// Own mail that waits for the tosser, written daysAgo days ago.
NewMessageEntry waits(int number, int daysAgo = 0) {
    NewMessageEntry e{static_cast<std::int16_t>(number), 0, true};
    e.fileTime = kNow - daysAgo * kDay - 1;
    return e;
}

// An own file attach that the tosser has not sent (option F).
NewMessageEntry attach(int number) {
    NewMessageEntry e = waits(number);
    e.ownFileAttach = true;
    return e;
}

NewMessageEntry otherNode(int number) {
    NewMessageEntry e{static_cast<std::int16_t>(number), 0};
    e.forOtherNode = true;
    return e;
}

config::Area area(bool keepMessages) {
    config::Area a;
    a.name = "ECHO";
    a.directory = "";  // the current directory: stored messages are named "5.MSG"
    a.set.keepMessages = keepMessages;
    return a;
}

std::vector<int> numbersComingIn(const ImportSelection& selection, const NewMessageList& list,
                                 int count) {
    std::vector<int> numbers;
    for (int i = 0; i < count; ++i) {
        if (comesIn(selection, list[static_cast<std::size_t>(i)]))
            numbers.push_back(list[i].number);
    }
    return numbers;
}

const std::string kNoNew = "No New Messages\n";
const std::string kOneOtherNode =
    "\nWarning: 1 Fido Message for Other Nodes... Left for the Tosser\n";
const std::string kThreeDaysUnsent =
    "\nWarning: 1 Message Written Here Waits Unsent in Area ECHO for 3 Days: the Tosser Has Not "
    "Scanned It\n";

std::string laterWait(int held) {
    return "\nWarning: Fido Message File " + std::to_string(held) +
           ".MSG Not Sent Yet... Later Messages Wait\n";
}

// Under option F the new messages are those above the highest imported
// number on the chain, up to the first own message that waits for the
// tosser; what comes in and what the area's count says go together.
TEST(SelectKeptMessages, TakesTheMessagesAboveTheBoundUpToTheFirstHeld) {
    struct Case {
        const char* what;
        NewMessageList list;
        int count;
        int highestImported;
        std::vector<int> comingIn;
        std::string report;
    };
    const std::vector<Case> cases = {
        {"nothing listed", {}, 0, 0, {}, kNoNew},
        {"all at or below the bound", {fresh(3), fresh(5)}, 2, 5, {}, kNoNew},
        {"one above the bound", {fresh(3), fresh(5), fresh(6)}, 3, 5, {6}, "1 New Message\n"},
        {"several", {fresh(6), fresh(7)}, 2, 0, {6, 7}, "2 New Messages\n"},
        {"the held one stops the later ones",
         {fresh(3), waits(5), fresh(6), fresh(7)},
         4,
         0,
         {3},
         "1 New Message\n" + laterWait(5)},
        {"held first: nothing comes in", {waits(5), fresh(6)}, 2, 0, {}, kNoNew + laterWait(5)},
        {"nothing behind the held one", {fresh(3), waits(5)}, 2, 0, {3}, "1 New Message\n"},
        // Only flagged messages wait: netmail for another node is no new message.
        {"only unflagged behind the held one",
         {fresh(3), waits(5), otherNode(6)},
         3,
         0,
         {3},
         "1 New Message\n" + kOneOtherNode},
        {"held at or below the bound holds nothing",
         {waits(4), fresh(5), fresh(6)},
         3,
         4,
         {5, 6},
         "2 New Messages\n"},
        {"a file attach of this node holds nothing",
         {attach(5), fresh(6)},
         2,
         0,
         {6},
         "1 New Message\n"},
        {"beyond the count",
         {fresh(3), fresh(4), waits(5), fresh(6)},
         2,
         0,
         {3, 4},
         "2 New Messages\n"},
        {"the count, other nodes, the held one, stale mail, in this order",
         {fresh(3), otherNode(4), waits(5, 3), fresh(6)},
         4,
         0,
         {3},
         "1 New Message\n" + kOneOtherNode + laterWait(5) + kThreeDaysUnsent},
        {"nothing new, yet other nodes and stale mail",
         {fresh(3), otherNode(4), waits(5, 3)},
         3,
         3,
         {},
         kNoNew + kOneOtherNode + kThreeDaysUnsent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChainCensus census;
        census.highestImported = c.highestImported;
        census.highestNumber = 9000;  // a caller's post: no bound of the stored messages
        const KeptSelection kept = selectKeptMessages(c.list, c.count, census, area(true), kNow);
        EXPECT_EQ(kept.selection.highest, c.highestImported);
        EXPECT_EQ(numbersComingIn(kept.selection, c.list, c.count), c.comingIn);
        EXPECT_EQ(kept.incoming, static_cast<int>(c.comingIn.size()));
        EXPECT_EQ(kept.report, c.report);
    }
}

// Before the messages file is opened: without option F the flagged
// messages are counted and named; under F every listed one counts (the
// trim's view), and only an empty directory is named.
TEST(CountScannedMessages, CountsAndNamesWhatTheScanFound) {
    struct Case {
        const char* what;
        bool keepMessages;
        NewMessageList list;
        int count;
        int listed;
        std::string report;
    };
    const std::vector<Case> cases = {
        {"empty", false, {}, 0, 0, kNoNew},
        {"one", false, {fresh(3)}, 1, 1, "1 New Message\n"},
        {"two", false, {fresh(3), fresh(4)}, 2, 2, "2 New Messages\n"},
        {"mail for the tosser is no new message",
         false,
         {fresh(3), waits(4)},
         2,
         1,
         "1 New Message\n"},
        {"only mail for the tosser", false, {waits(4)}, 1, 0, kNoNew},
        {"the count, stale mail, other nodes, in this order",
         false,
         {fresh(3), otherNode(4), waits(5, 3)},
         3,
         1,
         "1 New Message\n" + kThreeDaysUnsent + kOneOtherNode},
        {"only for other nodes", false, {otherNode(4)}, 1, 0, kNoNew + kOneOtherNode},
        {"beyond the count", false, {fresh(3), fresh(4), fresh(5)}, 2, 2, "2 New Messages\n"},
        {"F: empty", true, {}, 0, 0, kNoNew},
        {"F: every listed one counts, said later",
         true,
         {fresh(3), waits(4), otherNode(5), waits(6, 3)},
         4,
         4,
         ""},
        {"F: beyond the count", true, {fresh(3), fresh(4), fresh(5)}, 2, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScanCount scanned = countScannedMessages(c.list, c.count, area(c.keepMessages), kNow);
        EXPECT_EQ(scanned.listed, c.listed);
        EXPECT_EQ(scanned.report, c.report);
    }
}

// Without option F every flagged message comes in, whatever its number.
TEST(ImportSelection, WithoutOptionFEveryFlaggedMessageComesIn) {
    const NewMessageList list = {fresh(3), waits(4), otherNode(5), fresh(6)};
    const ImportSelection selection = importSelection(false, list, 4, 5);
    EXPECT_EQ(numbersComingIn(selection, list, 4), (std::vector<int>{3, 6}));
}

}  // namespace
}  // namespace tw::importer
