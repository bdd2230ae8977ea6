#include "importer/directory_scan.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "common/base/fatal.h"
#include "tests/support/board_builder.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/unreadable_file.h"

namespace tw::importer {
namespace {

constexpr std::int16_t kZone = 2;
constexpr std::int16_t kNet = 250;
constexpr std::int16_t kNode = 12;
constexpr fido::Address kOwn{kZone, kNet, kNode, 0};

using Entries = std::vector<std::pair<int, int>>;  // (number, flag)

Entries entriesOf(const NewMessageList& list, int count) {
    Entries out;
    for (int i = 0; i < count; ++i) out.emplace_back(list[i].number, list[i].importFlag);
    return out;
}

// Mail from another node.
std::string plainMessage() {
    testing::StoredMessage m;
    m.origNet = 104;
    m.origNode = 7;
    return testing::storedMessageImage(m);
}

// The area directory as configured: the host path with a backslash, the
// way the configuration hands it on.
std::string areaDirectory(const testing::ScratchDir& dir) { return dir.path + "\\"; }

void addFiles(const testing::ScratchDir& dir, const std::vector<std::string>& names) {
    for (const std::string& name : names) testing::writeFile(dir.at(name), plainMessage());
}

TEST(ScanDirectory, ListsNumberedMessagesInAscendingOrder) {
    struct Case {
        const char* what;
        std::vector<std::string> files;
        ScanOptions options;
        Entries expected;
    };
    const ScanOptions echo{};
    ScanOptions netmail{};
    netmail.netmail = true;
    netmail.firstIsMessage = true;
    ScanOptions tosserFirst = netmail;
    tosserFirst.firstIsMessage = false;
    const std::vector<std::string> mixed = {"1.MSG", "2.MSG", "10.MSG", "README.MSG"};
    const std::vector<Case> cases = {
        {"echo leaves 1 out", mixed, echo, {{2, 1}, {10, 1}}},
        {"netmail lists 1", mixed, netmail, {{1, 1}, {2, 1}, {10, 1}}},
        {"option L leaves 1 to the tosser", mixed, tosserFirst, {{2, 1}, {10, 1}}},
        {"empty", {}, echo, {}},
        // Name order (100, 20, 3, 4000) is not number order.
        {"sorted by number",
         {"4000.MSG", "100.MSG", "3.MSG", "20.MSG"},
         echo,
         {{3, 1}, {20, 1}, {100, 1}, {4000, 1}}},
        {"no number, other masks",
         {"0.MSG", "ABC.MSG", "-5.MSG", "7.TXT", "8.MSG.BAK"},
         netmail,
         {}},
        {"lower-case names", {"5.msg", "6.Msg"}, echo, {{5, 1}, {6, 1}}},
        // Every program opens message 12 as 12.MSG: the other spellings are
        // no stored messages, and 12 is listed once.
        {"same number twice", {"12.MSG", "012.MSG", "12A.MSG", "65548.MSG"}, echo, {{12, 1}}},
        {"only a padded name", {"012.MSG"}, echo, {}},
        {"beyond 16 bits", {"40000.MSG", "32767.MSG"}, echo, {{32767, 1}}},
    };
    for (const Case& c : cases) {
        testing::ScratchDir dir;
        addFiles(dir, c.files);
        testing::makeDirectory(dir.at("9.MSG"));  // a directory is never listed
        NewMessageList list(3, NewMessageEntry{-1, -1});
        const int count = scanDirectory(areaDirectory(dir), c.options, list);
        EXPECT_EQ(entriesOf(list, count), c.expected) << c.what;
    }
}

TEST(ScanDirectory, OptionFFlagsOwnFileAttachesAndShortFiles) {
    struct File {
        int number;
        std::uint16_t net, node, attribute;
    };
    // Found in name order 10, 2, 30, 4, 5, 6: flags must move with their numbers.
    // All sent (0x0008): outgoing mail not sent yet is another matter.
    const std::vector<File> files = {
        {30, kNet, kNode, 0x0098},  // own file attach: never imported
        {2, kNet, kNode, 0x0088},   // KillSent alone
        {10, kNet, 99, 0x0098},     // another node
        {5, 251, kNode, 0x0099},    // another net
        {6, kNet, kNode, 0x009B},   // own attach with more bits
    };
    testing::ScratchDir dir;
    for (const File& f : files) {
        testing::StoredMessage m;
        m.origNet = f.net;
        m.origNode = f.node;
        m.attribute = f.attribute;
        testing::writeFile(dir.at(std::to_string(f.number) + ".MSG"),
                           testing::storedMessageImage(m));
    }
    // Shorter than its header: flag 0, not read past its end, left in place.
    const std::string shortFile = plainMessage().substr(0, 100);
    testing::writeFile(dir.at("4.MSG"), shortFile);

    ScanOptions options;
    options.keepMessages = true;
    options.own = kOwn;
    NewMessageList list;
    const int count = scanDirectory(areaDirectory(dir), options, list);
    EXPECT_EQ(entriesOf(list, count), (Entries{{2, 1}, {4, 0}, {5, 1}, {6, 0}, {10, 1}, {30, 0}}));
    EXPECT_EQ(testing::readFile(dir.at("4.MSG")), shortFile);

    // Without option F own file attaches are imported, and the import names
    // the short file.
    options.keepMessages = false;
    const int plain = scanDirectory(areaDirectory(dir), options, list);
    EXPECT_EQ(entriesOf(list, plain), (Entries{{2, 1}, {4, 1}, {5, 1}, {6, 1}, {10, 1}, {30, 1}}));
}

// Every listed header is read, so a file that cannot be opened stops the run
// before anything of the area has changed.
TEST(ScanDirectory, UnopenableMessageIsFatal) {
    testing::ScratchDir dir;
    addFiles(dir, {"3.MSG"});
    const testing::Unreadable unreadable(dir.at("7.MSG"), plainMessage());
    if (!unreadable.made) GTEST_SKIP() << "no unreadable file on this host";
    for (const bool keepMessages : {false, true}) {
        ScanOptions options;
        options.keepMessages = keepMessages;
        NewMessageList list;
        try {
            scanDirectory(areaDirectory(dir), options, list);
            ADD_FAILURE() << "scanned";
        } catch (const FatalError& e) {
            EXPECT_EQ(e.message, "\nError: Can't Open Fido Message File " + areaDirectory(dir) +
                                     "7.MSG (" + std::string(testing::kUnreadableReason) + ")\n");
            EXPECT_EQ(e.exitCode, 1);
        }
    }
}

// Mail this node wrote waits in the directory until the tosser has sent it
// (Sent set); only netmail to this node itself is the board's at once.
TEST(ScanDirectory, OutgoingMailWaitsForTheTosser) {
    constexpr std::uint16_t kSentBit = 0x0008;
    struct Case {
        const char* what;
        bool netmail;
        testing::StoredMessage header;  // origin and destination fields, attribute
        bool waits;
    };
    testing::StoredMessage own;
    own.origZone = own.destZone = kZone;
    own.origNet = own.destNet = kNet;
    own.origNode = kNode;
    own.destNode = 20;
    const auto with = [own](auto change) {
        testing::StoredMessage m = own;
        change(m);
        return m;
    };
    const std::vector<Case> cases = {
        {"echo mail from here", false, own, true},
        {"sent", false, with([](auto& m) { m.attribute = kSentBit | 0x0100; }), false},
        {"another node", false, with([](auto& m) { m.origNode = 20; }), false},
        {"no zone in the header", false, with([](auto& m) { m.origZone = 0; }), true},
        {"same net and node in another zone", false, with([](auto& m) { m.origZone = 1; }), false},
        {"a point of this node", false, with([](auto& m) { m.origPoint = 3; }), false},
        {"echo mail addressed to this node", false, with([](auto& m) { m.destNode = kNode; }),
         true},
        {"netmail out", true, own, true},
        {"netmail to this node", true, with([](auto& m) { m.destNode = kNode; }), false},
        {"netmail to this node, no zone", true,
         with([](auto& m) { m.destNode = kNode, m.destZone = 0; }), false},
        {"netmail to a point of this node", true,
         with([](auto& m) { m.destNode = kNode, m.destPoint = 5; }), true},
        {"netmail to this net and node in another zone", true,
         with([](auto& m) { m.destNode = kNode, m.destZone = 1; }), true},
        {"own file attach", true, with([](auto& m) { m.attribute = 0x0090; }), true},
    };
    for (const bool keepMessages : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (keepMessages ? " (F)" : ""));
            testing::ScratchDir dir;
            testing::writeFile(dir.at("5.MSG"), testing::storedMessageImage(c.header));
            ScanOptions options;
            options.netmail = c.netmail;
            options.keepMessages = keepMessages;
            options.own = kOwn;
            NewMessageList list;
            ASSERT_EQ(scanDirectory(areaDirectory(dir), options, list), 1);
            EXPECT_EQ(list[0].waitsForTosser, c.waits);
            EXPECT_EQ(list[0].importFlag, c.waits ? 0 : 1);
            EXPECT_EQ(flaggedCount(list, 1), c.waits ? 0 : 1);
        }
    }
}

// In a netmail area mail from another node is taken only when it is for
// this node: the destination net and node the own, the zone from INTL or
// the header where either gives one, the point from TOPT or the header 0.
// Any other is the tosser's to forward: flag 0, never imported, counted or
// deleted. Echo areas take every message, as ever.
TEST(ScanDirectory, NetmailForOtherNodesIsLeftForTheTosser) {
    struct Case {
        const char* what;
        bool netmail;
        testing::StoredMessage header;
        std::string text;
        bool forOtherNode;
    };
    testing::StoredMessage toUs;  // from 2:250/99 to this node, 2:250/12
    toUs.origNet = toUs.destNet = kNet;
    toUs.origNode = 99;
    toUs.destNode = kNode;
    const auto with = [toUs](auto change) {
        testing::StoredMessage m = toUs;
        change(m);
        return m;
    };
    const testing::StoredMessage transit = with([](auto& m) { m.destNode = 99, m.origNode = 7; });
    const std::vector<Case> cases = {
        {"this node's", true, toUs, "Hi\r", false},
        {"this node's, header zone", true, with([](auto& m) { m.destZone = kZone; }), "Hi\r",
         false},
        {"this node's, INTL", true, toUs, "\x01INTL 2:250/12 2:250/99\rHi\r", false},
        {"another node", true, transit, "\x01INTL 2:250/99 1:234/7\rHi\r", true},
        {"another node, no INTL", true, transit, "Hi\r", true},
        {"another node in an echo area", false, transit, "Hi\r", false},
        {"another zone by INTL", true, toUs, "\x01INTL 1:250/12 2:250/99\rHi\r", true},
        {"another zone by the header", true, with([](auto& m) { m.destZone = 1; }), "Hi\r", true},
        {"INTL over the header's zone", true, with([](auto& m) { m.destZone = 1; }),
         "\x01INTL 2:250/12 2:250/99\r", false},
        {"a point by TOPT", true, toUs, "\x01TOPT 3\rHi\r", true},
        {"a point by the header", true, with([](auto& m) { m.destPoint = 3; }), "Hi\r", true},
        {"TOPT 0 over the header's point", true, with([](auto& m) { m.destPoint = 3; }),
         "\x01TOPT 0\r", false},
        {"an INTL that does not read", true, toUs, "\x01INTL 1:250/12\rHi\r", false},
        {"INTL behind the text's NUL", true, toUs,
         std::string("Hi\r\0\x01INTL 1:250/12 2:250/99\r", 28), false},
        {"destination fields all 0", true, with([](auto& m) { m.destNet = 0, m.destNode = 0; }),
         "Hi\r", false},
        {"destination fields all 0, INTL elsewhere", true,
         with([](auto& m) { m.destNet = 0, m.destNode = 0; }), "\x01INTL 2:250/99 2:250/99\rHi\r",
         true},
    };
    for (const bool keepMessages : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (keepMessages ? " (F)" : ""));
            testing::ScratchDir dir;
            testing::StoredMessage message = c.header;
            message.body = c.text;
            testing::writeFile(dir.at("5.MSG"), testing::storedMessageImage(message));
            ScanOptions options;
            options.netmail = c.netmail;
            options.keepMessages = keepMessages;
            options.own = kOwn;
            NewMessageList list;
            ASSERT_EQ(scanDirectory(areaDirectory(dir), options, list), 1);
            EXPECT_EQ(list[0].forOtherNode, c.forOtherNode);
            EXPECT_FALSE(list[0].waitsForTosser);
            EXPECT_EQ(flaggedCount(list, 1), c.forOtherNode ? 0 : 1);
            EXPECT_EQ(otherNodesCount(list, 1), c.forOtherNode ? 1 : 0);
            // Never one of the messages the trim may delete.
            EXPECT_EQ(eliminateOldMessages(areaDirectory(dir), 0, list, 1), c.forOtherNode ? 0 : 1);
        }
    }
    EXPECT_EQ(otherNodesWarning(1),
              "\nWarning: 1 Fido Message for Other Nodes... Left for the Tosser\n");
    EXPECT_EQ(otherNodesWarning(3),
              "\nWarning: 3 Fido Messages for Other Nodes... Left for the Tosser\n");
}

TEST(ScanDirectory, OptionFHoldsTheImportAtTheFirstMessageWaitingForTheTosser) {
    NewMessageList list = {{3, 1}, {5, 0, true}, {6, 1}, {8, 0, true}, {9, 1}};
    EXPECT_EQ(firstHeldNumber(list, 5, 2), 5);
    EXPECT_EQ(firstHeldNumber(list, 5, 5), 8);  // at or below the highest: imported already
    EXPECT_EQ(firstHeldNumber(list, 5, 8), kNoneHeld);
    EXPECT_EQ(firstHeldNumber(list, 1, 0), kNoneHeld);  // beyond the count
    // An own file attach is never imported: the numbers may pass it.
    list[1].ownFileAttach = true;
    EXPECT_EQ(firstHeldNumber(list, 5, 2), 8);
}

// Under option F an unsent own file attach waits for the tosser like all
// own mail, but is marked as one, so that it holds up no later mail.
TEST(ScanDirectory, OptionFMarksAnOwnFileAttach) {
    testing::StoredMessage attach;
    attach.origZone = attach.destZone = kZone;
    attach.origNet = attach.destNet = kNet;
    attach.origNode = kNode;
    attach.destNode = 20;
    attach.attribute = 0x0090;  // KillSent, FileAttached
    testing::StoredMessage plainOwn = attach;
    plainOwn.attribute = 0;
    struct Case {
        const char* what;
        testing::StoredMessage message;
        bool keepMessages;
        bool ownFileAttach;
    } cases[] = {
        {"file attach under F", attach, true, true},
        {"file attach without F", attach, false, false},
        {"plain own netmail under F", plainOwn, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::ScratchDir dir;
        testing::writeFile(dir.at("5.MSG"), testing::storedMessageImage(c.message));
        testing::writeFile(dir.at("6.MSG"), plainMessage());
        ScanOptions options;
        options.netmail = true;
        options.firstIsMessage = true;
        options.keepMessages = c.keepMessages;
        options.own = kOwn;
        NewMessageList list;
        ASSERT_EQ(scanDirectory(areaDirectory(dir), options, list), 2);
        EXPECT_TRUE(list[0].waitsForTosser);
        EXPECT_EQ(list[0].importFlag, 0);
        EXPECT_EQ(list[0].ownFileAttach, c.ownFileAttach);
        EXPECT_EQ(firstHeldNumber(list, 2, 0), c.ownFileAttach ? kNoneHeld : 5);
    }
}

// The age of mail waiting for the tosser is its file's modification time.
TEST(ScanDirectory, OwnUnsentMailCarriesItsFileTime) {
    testing::StoredMessage own;
    own.origZone = kZone;
    own.origNet = kNet;
    own.origNode = kNode;
    testing::ScratchDir dir;
    testing::writeFile(dir.at("5.MSG"), testing::storedMessageImage(own));
    testing::writeFile(dir.at("6.MSG"), plainMessage());
    constexpr std::time_t kThreeDays = 3 * 24 * 60 * 60;
    testing::ageFile(dir.at("5.MSG"), std::chrono::seconds(kThreeDays));
    ScanOptions options;
    options.own = kOwn;
    NewMessageList list;
    ASSERT_EQ(scanDirectory(areaDirectory(dir), options, list), 2);
    ASSERT_TRUE(list[0].fileTime.has_value());
    // The file system's clock and the C library's may stand a second apart.
    const std::time_t age = std::time(nullptr) - *list[0].fileTime;
    EXPECT_GE(age, kThreeDays - 1);
    EXPECT_LT(age, kThreeDays + 60 * 60);
    EXPECT_FALSE(list[1].fileTime.has_value());  // not own mail: no age is asked for
}

// Mail waiting longer than a day counts; the normal gap between the export
// and the tosser's scan, a file time ahead of the clock and mail that does
// not wait never do.
TEST(StaleOwnMail, CountsOwnMailWaitingMoreThanADay) {
    constexpr std::time_t kNow = 1'800'000'000;
    constexpr std::time_t kDay = kUnsentGraceSeconds;
    const auto waiting = [](int number, std::time_t fileTime) {
        NewMessageEntry e{static_cast<std::int16_t>(number), 0, true};
        e.fileTime = fileTime;
        return e;
    };
    NewMessageEntry notWaiting{9, 1};
    notWaiting.fileTime = kNow - 10 * kDay;
    NewMessageEntry noTime{10, 0, true};
    struct Case {
        const char* what;
        NewMessageList list;
        int count;
        StaleMail expected;
    };
    const std::vector<Case> cases = {
        {"an hour old", {waiting(2, kNow - 3600)}, 1, {0, 0}},
        {"exactly a day old", {waiting(2, kNow - kDay)}, 1, {0, 0}},
        {"a day and a second", {waiting(2, kNow - kDay - 1)}, 1, {1, 1}},
        {"in the future", {waiting(2, kNow + 5 * kDay)}, 1, {0, 0}},
        {"three, the oldest 4.5 days",
         {waiting(2, kNow - 2 * kDay), waiting(3, kNow - 100), waiting(4, kNow - 9 * kDay / 2),
          waiting(5, kNow - 3 * kDay)},
         4,
         {3, 4}},
        {"beyond the count", {waiting(2, kNow - 100), waiting(3, kNow - 7 * kDay)}, 1, {0, 0}},
        {"not waiting, no file time", {notWaiting, noTime}, 2, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const StaleMail stale = staleOwnMail(c.list, c.count, kNow);
        EXPECT_EQ(stale.count, c.expected.count);
        EXPECT_EQ(stale.oldestDays, c.expected.oldestDays);
    }
}

TEST(ScanDirectory, MoreThanTheListHoldsListsTheLowestNumbers) {
    testing::ScratchDir dir;
    const int files = static_cast<int>(kNewMessageListCapacity) + 5;
    std::vector<std::string> names;
    for (int n = files + 1; n >= 2; --n) names.push_back(std::to_string(n) + ".MSG");
    addFiles(dir, names);
    NewMessageList list(kNewMessageListCapacity);
    const int count = scanDirectory(areaDirectory(dir), ScanOptions{}, list);
    ASSERT_EQ(count, static_cast<int>(kNewMessageListCapacity));
    EXPECT_EQ(list.size(), kNewMessageListCapacity);
    EXPECT_EQ(list.front().number, 2);
    EXPECT_EQ(list[count - 1].number, static_cast<int>(kNewMessageListCapacity) + 1);
}

TEST(ScanDirectory, LongDirectoryNamesAreNotCut) {
    testing::ScratchDir dir;
    std::string deep = dir.path;
    for (int i = 0; i < 12; ++i) deep += "/a_rather_long_directory_name_" + std::to_string(i);
    testing::makeDirectory(deep);
    testing::writeFile(deep + "/5.MSG", plainMessage());
    ScanOptions options;
    options.keepMessages = true;
    NewMessageList list;
    EXPECT_EQ(entriesOf(list, scanDirectory(deep, options, list)), (Entries{{5, 1}}));
    EXPECT_EQ(eliminateOldMessages(deep, 0, list, 1), 1);
    EXPECT_FALSE(testing::exists(deep + "/5.MSG"));
}

TEST(EliminateOldMessages, DeletesTheLowestListedBeyondTheLimit) {
    struct Case {
        int maxMessages;
        bool ownAttachFirst;  // 1.MSG is an own file attach (flag 0)
        int deleted;
        std::vector<int> gone;
    };
    for (const Case& c :
         {Case{10, false, 2, {1, 2}}, Case{12, false, 0, {}}, Case{20, false, 0, {}},
          Case{10, true, 1, {2}}, Case{0, true, 11, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}}) {
        testing::ScratchDir dir;
        for (int n = 1; n <= 12; ++n) {
            testing::StoredMessage m;
            if (n == 1 && c.ownAttachFirst) {
                m.origNet = kNet;
                m.origNode = kNode;
                m.attribute = 0x0098;  // sent: the file-attach rule alone keeps it
            }
            testing::writeFile(dir.at(std::to_string(n) + ".MSG"), testing::storedMessageImage(m));
        }
        ScanOptions options;
        options.netmail = true;
        options.firstIsMessage = true;
        options.keepMessages = true;
        options.own = kOwn;
        NewMessageList list;
        const int count = scanDirectory(areaDirectory(dir), options, list);
        ASSERT_EQ(count, 12);
        EXPECT_EQ(eliminateOldMessages(areaDirectory(dir), c.maxMessages, list, count), c.deleted)
            << c.maxMessages;
        for (int n = 1; n <= 12; ++n) {
            const bool gone = std::find(c.gone.begin(), c.gone.end(), n) != c.gone.end();
            EXPECT_EQ(testing::exists(dir.at(std::to_string(n) + ".MSG")), !gone)
                << "max " << c.maxMessages << " message " << n;
        }
    }
}

}  // namespace
}  // namespace tw::importer
