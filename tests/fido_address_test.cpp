/*
 * Drives parseAddress with two tables: texts it must read, each with its expected address and
 * written flags, and texts it must refuse. The flags tell a default from a typed value.
 */
#include "common/format/fido_address.h"

#include <gtest/gtest.h>

#include <string>

namespace tw::fido {
namespace {

TEST(ParseAddress, ReadsEveryWrittenFormStrictly) {
    // An unwritten zone becomes 1 and an unwritten point 0. "250/0.0" also gives point 0, yet
    // pointWritten is true.
    struct Case {
        std::string text;
        Address address;
        bool zoneWritten = false, pointWritten = false;
    } cases[] = {
        {"2:250/10", Address{2, 250, 10, 0}, true},
        {"250/10", Address{1, 250, 10, 0}},
        {"2:250/10.5", Address{2, 250, 10, 5}, true, true},
        {"250/0.0", Address{1, 250, 0, 0}, false, true},
        {" 3 : 25 / 7 ", Address{3, 25, 7, 0}, true},
        {"\t3:25/7\t.\t1", Address{3, 25, 7, 1}, true, true},
        {"32767:32767/32767.32767", Address{32767, 32767, 32767, 32767}, true, true},
        {"01:0250/010", Address{1, 250, 10, 0}, true},
    };
    for (const auto& c : cases) {
        const auto written = parseAddress(c.text);
        ASSERT_TRUE(written) << '"' << c.text << '"';
        EXPECT_EQ(written->address, c.address) << c.text;
        EXPECT_EQ(written->zoneWritten, c.zoneWritten) << c.text;
        EXPECT_EQ(written->pointWritten, c.pointWritten) << c.text;
    }
    // Refusals sit just past accepted values: 32767 is read and 32768 is not, and node 0 is read
    // while zone 0 and net 0 are not. Blanks may surround a separator but not split a number, so
    // "1 0" fails.
    const char* refused[] = {
        "2:250/1O",         "2:25O/10",   "2:99999/10",   "2:250/-10",
        "2:250/10.x",       "2:250/10.",  "2:250/",       "2:/10",
        ":250/10",          "250",        "2:250",        "",
        "0:250/10",         "2:0/10",     "2:32768/1",    "2:250/32768",
        "2:250/10.32768",   "+2:250/10",  "2:250/10 x",   "2:250/1 0",
        "1:2:3/4",          "2:250/10/3", "2:250/10.1.2", "2:250/10\r",
        "2:250/10@fidonet",
    };
    for (const char* text : refused) EXPECT_FALSE(parseAddress(text)) << '"' << text << '"';
}

}  // namespace
}  // namespace tw::fido
