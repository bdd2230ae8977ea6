/*
 * Checks number conversion on byte fields: a lenient reader that stops at the first character it
 * cannot use, a strict one that gives no value unless the whole text is digits within a limit, a
 * writer for fixed-width fields, and 16-bit values stored low byte first.
 */
#include "common/base/bytes.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

TEST(ReadNumber, FollowsTheStringToIntegerRule) {
    struct Case {
        const char* text;
        int value;
    } cases[] = {
        {" 57     ", 57},
        {"-3      ", -3},
        {"", 0},
        {"   ", 0},
        {"abc", 0},
        {"+12x", 12},
        {"\t\r 9", 9},
        {"0", 0},
        {"- 5", 0},
        {"12:34", 12},
        {"99999999999999999999", 1000000000},
    };
    for (const auto& c : cases) EXPECT_EQ(readNumber(std::string_view(c.text)), c.value) << c.text;
}

TEST(ReadDigits, TakesDigitsOnlyUpToTheHighestValue) {
    struct Case {
        const char* text;
        std::optional<int> value;
    } cases[] = {
        {"100", 100},     {"0100", 100}, {"0", 0},
        {"32767", 32767}, {"32768", {}}, {"99999999999999", {}},
        {"", {}},         {"1OO", {}},   {"abc", {}},
        {"-5", {}},       {"+5", {}},    {" 5", {}},
        {"5 ", {}},       {"1\r", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(readDigits(c.text, 32767), c.value) << c.text;
    // The length of 2 keeps the NUL in the view. A plain literal would end before it and leave an
    // acceptable "1".
    EXPECT_EQ(readDigits(std::string_view("1\0", 2), 32767), std::nullopt);
    EXPECT_EQ(readDigits("200", 100), std::nullopt);
}

TEST(PutNumber, WritesBlankForNonNegativeAndNoTerminator) {
    std::uint8_t field[8];
    blankField(field, sizeof field);
    putNumber(field, 57);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(field), 8), " 57     ");
    // putNumber leaves the rest of the field alone, so without blanking again the 7 of " 57" would
    // stay and the field would hold "-37".
    blankField(field, sizeof field);
    putNumber(field, -3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(field), 8), "-3      ");
    blankField(field, sizeof field);
    putNumber(field, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(field), 8), " 0      ");
    EXPECT_EQ(readNumber(std::string_view(reinterpret_cast<char*>(field), 8)), 0);
}

TEST(Le16, RoundTripsLowByteFirst) {
    std::uint8_t bytes[2];
    writeLe16(bytes, static_cast<std::int16_t>(0x1234));
    EXPECT_EQ(bytes[0], 0x34);
    EXPECT_EQ(bytes[1], 0x12);
    writeLe16(bytes, -2);
    EXPECT_EQ(bytes[0], 0xFE);
    EXPECT_EQ(bytes[1], 0xFF);
    EXPECT_EQ(readLe16(bytes), -2);
    // Values above 32767 wrap by 65536: 40000 - 65536 = -25536.
    EXPECT_EQ(wrap16(40000), -25536);
}

}  // namespace
}  // namespace tw
