/*
 * Pins down the rules for users records without touching a file: the hash and its probe sequence,
 * the verdict on each slot, the mail bit, and the tests that tell a users file from other data.
 * The hash tests fix the record numbers that the lookup tests then rely on when they place users.
 * Lookups read through a callback, here served from an image in memory, so a field can also be cut
 * short.
 */
#include "common/format/users_record.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/board_builder.h"

namespace tw::rbbs {
namespace {

using testing::UserRecord;

// The first record is hash % records + 1, and each further probe adds step, subtracting the record
// count once the sum exceeds it. For JOHN DOE in 100 records, 8249 % 100 + 1 = 50, then 50 + 97 =
// 147 becomes 47. The remainder keeps the sign of the hash: -6512 % 1000 + 1 = -511, which is no
// record.
TEST(UserHash, FollowsTheBoardsProbeSequence) {
    struct Case {
        std::string name;
        int records;
        int step, hash, first;
        std::vector<int> start;  // the first probes
    } cases[] = {
        {"JOHN DOE", 100, 97, 8249, 50, {50, 47, 44, 41, 38}},
        {"MARY SMITH", 37, 28, 8092, 27, {27, 18, 9, 37, 28}},  // 9 + 28 reaches 37 and stays
        {"A", 50, 7, 7215, 16, {16, 23}},                       // no second character: code 0
        {"\xC4X", 1000, 887, -6512, -511, {}},  // signed codes: a negative hash ends at once
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const UserHash h = userHash(c.name, c.records);
        EXPECT_TRUE(h.lookedUp);
        EXPECT_EQ(h.step, c.step);
        EXPECT_EQ(h.hash, c.hash);
        EXPECT_EQ(h.firstRecord, c.first);
        // This has to be fatal: with fewer probes than expected, the iterator range below would
        // run past the end of the vector.
        ASSERT_GE(h.probes.size(), c.start.size());
        EXPECT_EQ(std::vector<int>(h.probes.begin(), h.probes.begin() + c.start.size()), c.start);
        for (int r : h.probes) EXPECT_TRUE(r >= 1 && r <= c.records) << r;
    }
    EXPECT_EQ(userHash("\xC4X", 1000).stoppedAt, -511);
    // Near the top of the 16-bit range the probe sum must not wrap: 10027 +
    // 18 * 1267 is 32833, above N, so the 19th probe is 66.
    const UserHash high = userHash("Z~", 32767);
    EXPECT_EQ(high.firstRecord, 10027);
    ASSERT_EQ(high.probes.size(), 25u);
    // The last probe before the fold: 10027 + 17 * 1267 = 31566, still within 32767.
    EXPECT_EQ(high.probes[17], 10027 + 17 * 1267);
    EXPECT_EQ(high.probes[18], 66);
    EXPECT_EQ(userHash("JOHN DOE", 100).probes.size(), 25u);
    // No lookup takes place for an empty name, a name over 31 characters, or a file without
    // records. Exactly 31 characters still fit.
    EXPECT_FALSE(userHash("", 100).lookedUp);
    EXPECT_FALSE(userHash(std::string(32, 'A'), 100).lookedUp);
    EXPECT_TRUE(userHash(std::string(31, 'A'), 100).lookedUp);
    EXPECT_FALSE(userHash("A", 0).lookedUp);
}

// A partial record at the end is dropped, so 255 bytes count as 1. A negative length counts as 0,
// and anything beyond 32767 records is capped there.
TEST(UserRecordCount, WholeRecordsUpTo32767) {
    const std::pair<std::int64_t, int> cases[] = {
        {-1, 0},
        {0, 0},
        {127, 0},
        {128, 1},
        {255, 1},
        {32767LL * 128, 32767},
        {40000LL * 128, 32767},
    };
    for (const auto& [length, records] : cases)
        EXPECT_EQ(userRecordCount(length), records) << length;
}

// A lookup over a users-file image, reading name fields as the importer
// does: as many bytes of the field as the image holds.
UserLookup lookUp(const std::string& image, std::string_view name, int records) {
    // substr shortens a field that the image cuts off, but throws if the record starts beyond the
    // image's end, so records must not exceed what the image covers.
    return lookUpUser(name, records, [&](int r) {
        return image.substr(static_cast<std::size_t>(userRecordOffset(r)), kUserNameWidth);
    });
}

std::vector<SlotVerdict> verdicts(const UserLookup& lookup) {
    std::vector<SlotVerdict> out;
    for (const UserProbe& p : lookup.probes) out.push_back(p.verdict);
    return out;
}

// JOHN DOE probes 50, 47, 44 in 100 records, and the cases place users along that path. With 47
// left blank, the search stops there and never sees the match in 44. Names compare over the whole
// field and by exact case, so JOHN DOES and john doe both count as Other.
TEST(LookUpUser, EndsAtTheFirstEmptySlotOrMatch) {
    using enum SlotVerdict;
    const UserRecord other{"SOMEONE ELSE"};
    struct Case {
        const char* what;
        std::vector<std::pair<int, UserRecord>> users;  // in a file of 100 records
        int found;
        std::vector<SlotVerdict> verdicts;
    } cases[] = {
        {"at the first probe", {{50, {"JOHN DOE"}}}, 50, {Match}},
        {"at the third probe",
         {{50, other}, {47, other}, {44, {"JOHN DOE"}}},
         44,
         {Other, Other, Match}},
        {"an empty slot comes first", {{50, other}, {44, {"JOHN DOE"}}}, 0, {Other, EmptySlot}},
        {"a longer name is another user",
         {{50, {"JOHN DOES"}}, {47, {"JOHN DOE"}}},
         47,
         {Other, Match}},
        {"a lower-case name in the file is another user",
         {{50, {"john doe"}}},
         0,
         {Other, EmptySlot}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const UserLookup lookup = lookUp(testing::usersFileImage(100, c.users), "JOHN DOE", 100);
        EXPECT_EQ(lookup.found, c.found);
        EXPECT_EQ(verdicts(lookup), c.verdicts);
    }
}

TEST(LookUpUser, GivesUpAfter25ProbesOfOtherUsers) {
    std::vector<std::pair<int, UserRecord>> users;
    for (int r = 1; r <= 100; ++r) users.push_back({r, {"SOMEONE ELSE"}});
    // Every slot is taken by someone else, so neither a match nor an empty slot can end the
    // lookup, and it must stop by itself after 25 verdicts.
    const UserLookup lookup = lookUp(testing::usersFileImage(100, users), "JOHN DOE", 100);
    EXPECT_EQ(lookup.found, 0);
    EXPECT_EQ(verdicts(lookup), std::vector<SlotVerdict>(25, SlotVerdict::Other));
}

// A name field that could not be read whole is neither the name nor an
// empty slot: the lookup goes on past it.
TEST(LookUpUser, AFieldReadShortNeverDecides) {
    // Thirty blanks are one byte short of the 31-byte field, so they must not pass for an empty
    // slot, which would end the search too early.
    EXPECT_EQ(slotVerdict(std::string(30, ' '), std::string(31, ' ')), SlotVerdict::Other);
    EXPECT_EQ(slotVerdict("JOHN DOE", "JOHN DOE" + std::string(23, ' ')), SlotVerdict::Other);
    std::string image = testing::usersFileImage(50, {{50, {"JOHN DOE"}}});
    // Record 50 starts at 49 * 128 and keeps the name plus two blanks. Though the name is
    // readable, the field is not whole, so it must not match.
    image.resize(49 * kUserRecordSize + 10);  // record 50 holds 10 bytes
    const UserLookup lookup = lookUp(image, "JOHN DOE", 50);
    EXPECT_EQ(lookup.found, 0);
    // Only record 50 was filled, so Other as the first verdict shows that the lookup began there,
    // and a second probe shows that it went on.
    ASSERT_GE(lookup.probes.size(), 2u);
    EXPECT_EQ(lookup.probes[0].verdict, SlotVerdict::Other);
}

// The bit is 0x02: 0x41 becomes 0x43, a flag already set stays set, and 0xFD has every bit but
// this one.
TEST(MailWaiting, SetsOnlyItsBit) {
    EXPECT_EQ(withMailWaiting(0x41), 0x43);
    EXPECT_EQ(withMailWaiting(0x02), 0x02);
    EXPECT_TRUE(hasMailWaiting(0xFF));
    EXPECT_FALSE(hasMailWaiting(0xFD));
}

// The span only points into the string, so the string must outlive it. A temporary passed in lasts
// until the end of the full expression, which is enough for a direct call.
std::span<const std::uint8_t> bytesOf(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(UsersFileRecognition, UserRecordsAreNamesAndEmptySlots) {
    // The NUL fill lies behind the name field and must not count against the record, unlike a NUL
    // inside the field.
    const auto user = [](const std::string& name) {
        return testing::usersFileImage(1, {{1, {name, 0x41, '\0'}}});
    };
    const std::string checkpoint = testing::checkpointRecord(12, 2, 9, 30, 32);
    testing::RbbsMessage privateMessage;
    privateMessage.status = '*';
    std::string nulAtTheEnd = user("JOHN DOE");
    // Index 30 is the last byte of the 31-byte name field, so this checks that the scan reaches
    // its very end.
    nulAtTheEnd[30] = '\0';
    const struct {
        const char* what;
        std::string record;
        bool isUser;
    } cases[] = {
        {"an empty slot", testing::blankRecord(), true},
        {"a name, NULs behind the name field", user("JOHN DOE"), true},
        {"31 characters", user(std::string(31, 'Z')), true},
        {"letters of code page 437, punctuation", user("\x90LISE O'BRIEN-\xE3\xFF"), true},
        {"a checkpoint record", checkpoint, false},
        {"a header record", testing::headerRecord({}), false},
        {"a name behind a blank", user(" JOHN DOE"), false},
        {"a NUL inside the name field", nulAtTheEnd, false},
        {"a line end", user("JOHN\r\nDOE"), false},
        {"a DEL", user("JOHN\x7F"), false},
        {"128 NULs", std::string(128, '\0'), false},
        {"shorter than the name field", std::string(30, ' '), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(isUserRecord(bytesOf(c.record)), c.isUser);
        // The fault must agree with isUserRecord and carry the record number passed in. One branch
        // is spelled as an optional because nullopt and a plain string have no common type.
        EXPECT_EQ(
            userRecordFault(7, bytesOf(c.record)),
            c.isUser ? std::nullopt : std::optional<std::string>("record 7 holds no user name"));
    }
    // A private header record passes, but record 1 of its file never does.
    EXPECT_TRUE(isUserRecord(bytesOf(testing::headerRecord(privateMessage))));
}

// 12804 is 100 * 128 + 4, so four bytes are left over. A file of 40000 records has no length
// fault, although userRecordCount counts only 32767 of them.
TEST(UsersFileRecognition, WholeRecordsOnly) {
    const std::pair<std::int64_t, std::optional<std::string>> cases[] = {
        {0, "empty"},
        {-1, "empty"},
        {127, "127 bytes, not a whole number of 128-byte records"},
        {12804, "12804 bytes, not a whole number of 128-byte records"},
        {128, std::nullopt},
        {40000LL * 128, std::nullopt},
    };
    for (const auto& [length, fault] : cases)
        EXPECT_EQ(usersFileLengthFault(length), fault) << length;
}

}  // namespace
}  // namespace tw::rbbs
