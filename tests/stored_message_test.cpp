/*
 * Builds stored message headers byte by byte and checks how the header functions read, judge and
 * rewrite them, then how a message file name is put together. Most cases describe a message with
 * the board builder, turn it into raw bytes through headerOf and pass the result to the function
 * under test. Others start from a header filled with one byte value, so that any stray write shows
 * up.
 */
#include "common/format/stored_message.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/board_builder.h"

namespace tw::fido {
namespace {

StoredMessageHeader headerOf(const testing::StoredMessage& m) {
    // The builder's output must hold at least kHeaderSize bytes, since copy_n does no bounds check
    // of its own.
    const std::string bytes = testing::storedHeader(m);
    StoredMessageHeader h;
    std::copy_n(bytes.begin(), kHeaderSize, h.bytes.begin());
    return h;
}

TEST(StoredMessageHeader, TextsEndAtTheirNulOrTheirField) {
    testing::StoredMessage m;
    m.from = std::string(35, 'F');
    m.to = "Sysop";
    m.subject = std::string(72, 'S');  // fills its field: no NUL
    m.garbage = 'G';                   // behind every NUL
    const StoredMessageHeader h = headerOf(m);
    EXPECT_EQ(headerText(h, kFrom, kFromWidth), std::string(35, 'F'));
    EXPECT_EQ(headerText(h, kTo, kToWidth), "Sysop");
    EXPECT_EQ(headerText(h, kSubject, kSubjectWidth), std::string(72, 'S'));
    EXPECT_EQ(headerText(h, kDate, kDateWidth), "05 Mar 91  14:22:07");
}

TEST(StoredMessageHeader, IsAStoredMessageWhenFromToAndSubjectEndWithinTheirFields) {
    testing::StoredMessage longest;  // 35 characters and the NUL in the last byte
    longest.from = std::string(35, 'F');
    longest.to = std::string(35, 'T');
    longest.subject = std::string(71, 'S');
    longest.garbage = '\xFF';
    testing::StoredMessage empty;
    empty.from = empty.to = empty.subject = empty.date = "";
    EXPECT_EQ(storedMessageFault(headerOf(longest)), std::nullopt);
    EXPECT_EQ(storedMessageFault(headerOf(empty)), std::nullopt);
    EXPECT_EQ(storedMessageFault(StoredMessageHeader{}), std::nullopt);  // all NULs

    struct Case {
        std::size_t offset, width;
        const char* fault;
    } cases[] = {{kFrom, kFromWidth, "the from field holds no NUL"},
                 {kTo, kToWidth, "the to field holds no NUL"},
                 {kSubject, kSubjectWidth, "the subject field holds no NUL"}};
    for (const Case& c : cases) {
        // Each round starts from a fresh valid header, so only the field under test lacks a NUL
        // and the fault can name no other.
        StoredMessageHeader h = headerOf(longest);
        std::fill_n(h.bytes.begin() + static_cast<std::ptrdiff_t>(c.offset), c.width, 'x');
        EXPECT_EQ(storedMessageFault(h), c.fault);
    }
    // With no NUL anywhere, all three fields fail, and the from field is the one reported.
    StoredMessageHeader none;
    none.bytes.fill('x');
    EXPECT_EQ(storedMessageFault(none), "the from field holds no NUL");
}

TEST(StoredMessageHeader, SetTextCutsToLeaveRoomForTheNul) {
    StoredMessageHeader h;
    h.bytes.fill('x');
    setHeaderText(h, kTo, kToWidth, std::string(40, 'T'));
    EXPECT_EQ(headerText(h, kTo, kToWidth), std::string(35, 'T'));
    // The 40 characters are cut to 35, the NUL takes the last byte of the field, and the subject's
    // first byte keeps its filler.
    EXPECT_EQ(h.bytes[kTo + 35], 0);
    EXPECT_EQ(h.bytes[kSubject], 'x');
    setHeaderText(h, kFrom, kFromWidth, "Al");
    EXPECT_EQ(headerText(h, kFrom, kFromWidth), "Al");
    EXPECT_EQ(h.bytes[3], 'x');  // behind the NUL nothing is touched
}

TEST(StoredMessageHeader, WordsAreLittleEndianAndSigned) {
    testing::StoredMessage m;
    m.origNet = 0xFFFF;
    m.origNode = 0x1234;
    m.destZone = 1;
    // The top bit is set, so a signed read would give -32621; attributeWord has to return the
    // value unsigned.
    m.attribute = 0x8093;
    StoredMessageHeader h = headerOf(m);
    EXPECT_EQ(headerWord(h, kOrigNet), -1);
    EXPECT_EQ(headerWord(h, kOrigNode), 0x1234);
    EXPECT_EQ(headerWord(h, kDestZone), 1);
    EXPECT_EQ(attributeWord(h), 0x8093);

    setHeaderWord(h, kDestNet, -2);
    setHeaderWord(h, kAttribute, static_cast<std::int16_t>(kLocal | kPrivate));
    m.destNet = 0xFFFE;
    m.attribute = 0x0101;
    // Comparing whole headers shows that both words were stored low byte first (-2 as FE FF) and
    // that no other byte changed.
    EXPECT_EQ(h.bytes, headerOf(m).bytes);
}

TEST(StoredMessageName, PrefixNumberAndExtension) {
    EXPECT_EQ(storedMessageName("", 1), "1.MSG");
    EXPECT_EQ(storedMessageName("D:\\FIDO\\ECHO\\", 32767), "D:\\FIDO\\ECHO\\32767.MSG");
    // The prefix is used as it stands: no backslash is added after the drive colon.
    EXPECT_EQ(storedMessageName("D:", 12), "D:12.MSG");
    const std::string deep = std::string(300, 'A') + "\\";  // never cut
    EXPECT_EQ(storedMessageName(deep, 5), deep + "5.MSG");
}

}  // namespace
}  // namespace tw::fido
