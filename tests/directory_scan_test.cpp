#include "importer/directory_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/fatal.h"
#include "tests/support/board_builder.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/unreadable_file.h"

namespace tw::fido {
namespace {

constexpr std::int16_t kZone = 2;
constexpr std::int16_t kNet = 250;
constexpr std::int16_t kNode = 12;
constexpr Address kOwn{kZone, kNet, kNode, 0};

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
    ScanOptions tosserFirst = netmail;
    tosserFirst.tosserOwnsFirst = true;
    const std::vector<std::string> mixed = {"1.MSG", "2.MSG", "10.MSG", "README.MSG"};
    const std::vector<Case> cases = {
        {"echo leaves 1 out", mixed, echo, {{2, 1}, {10, 1}}},
        {"netmail lists 1", mixed, netmail, {{1, 1}, {2, 1}, {10, 1}}},
        {"option L leaves 1 to the tosser", mixed, tosserFirst, {{2, 1}, {10, 1}}},
        {"empty", {}, echo, {}},
        // Name order (100, 20, 3, 4000) is not number order.
        {"sorted by number", {"4000.MSG", "100.MSG", "3.MSG", "20.MSG"}, echo,
         {{3, 1}, {20, 1}, {100, 1}, {4000, 1}}},
        {"no number, other masks", {"0.MSG", "ABC.MSG", "-5.MSG", "7.TXT", "8.MSG.BAK"}, netmail, {}},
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
        testing::writeFile(dir.at(std::to_string(f.number) + ".MSG"), testing::storedMessageImage(m));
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
            EXPECT_EQ(e.message, "\nError: Can't Open Fido Message File " + areaDirectory(dir) + "7.MSG (" +
                                     std::string(testing::kUnreadableReason) + ")\n");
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

TEST(ScanDirectory, OptionFHoldsTheImportAtTheFirstMessageWaitingForTheTosser) {
    NewMessageList list = {{3, 1}, {5, 0, true}, {6, 1}, {8, 0, true}, {9, 1}};
    EXPECT_EQ(firstHeldNumber(list, 5, 2), 5);
    EXPECT_EQ(firstHeldNumber(list, 5, 5), 8);  // at or below the highest: imported already
    EXPECT_EQ(firstHeldNumber(list, 5, 8), kNoneHeld);
    EXPECT_EQ(firstHeldNumber(list, 1, 0), kNoneHeld);  // beyond the count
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
    for (const Case& c : {Case{10, false, 2, {1, 2}}, Case{12, false, 0, {}}, Case{20, false, 0, {}},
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
}  // namespace tw::fido
