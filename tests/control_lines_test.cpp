/*
 * Checks the exact bytes of the control lines written into exported mail, and the numbers that go
 * into their MSGID lines. The line builders are called directly with fixed addresses, times and
 * offsets, so they need no setup. The serial tests work on a real file in a scratch directory: a
 * SerialFile carries one run's state in memory, while the file on disk carries it from run to run.
 * A new SerialFile with the same name therefore stands for a new run.
 */
#include "exporter/control_lines.h"

#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>

#include "common/base/fatal.h"
#include "exporter/msgid_serial.h"
#include "tests/support/host_texts.h"
#include "tests/support/scratch_dir.h"

namespace tw::exporter {
namespace {

using tw::testing::readFile;
using tw::testing::ScratchDir;
using tw::testing::writeFile;

TEST(ControlLines, EachLineExactly) {
    const fido::Address own{2, 250, 10, 0};
    // Destination comes first, then origin; the destination's point 7 must not show up in the
    // line.
    EXPECT_EQ(intlLine({1, 234, 5, 7}, own), "\x01INTL 1:234/5 2:250/10\r\n");  // no points
    EXPECT_EQ(toptLine(7), "\x01TOPT 7\r\n");
    // The serial is padded to eight lower-case hex digits, so 0xabc gives 00000abc.
    EXPECT_EQ(msgidLine(own, 0xabc), "\x01MSGID: 2:250/10 00000abc\r\n");
    EXPECT_EQ(msgidLine({32767, 32767, 32767, 0}, 0xFFFFFFFFu),
              "\x01MSGID: 32767:32767/32767 ffffffff\r\n");
    // The expected literal is split before CHRS because C is a hex digit: written in one piece,
    // the escape would read on as \x01C.
    EXPECT_EQ(identityLines(own, 0x1234abcd, 3600),
              "\x01MSGID: 2:250/10 1234abcd\r\n\x01TZUTC: 0100\r\n\x01"
              "CHRS: CP437 2\r\n");
    EXPECT_EQ(replyLine("2:250/20 1234567a"), "\x01REPLY: 2:250/20 1234567a\r\n");
    // REPLY right behind the post's own MSGID.
    EXPECT_EQ(identityLines(own, 0x1234abcd, 3600, "2:250/20 1234567a"),
              "\x01MSGID: 2:250/10 1234abcd\r\n\x01REPLY: 2:250/20 1234567a\r\n"
              "\x01TZUTC: 0100\r\n\x01"
              "CHRS: CP437 2\r\n");
}

TEST(ControlLines, ViaLineStampsTheMomentInUtc) {
    const struct {
        std::time_t when;
        const char* stamp;
    } cases[] = {
        {0, "19700101.000000"},
        {951782400, "20000229.000000"},   // a leap day of a year
                                          // divisible by 400
        {4107542399, "21000228.235959"},  // 2100 is no leap year
        {4107542400, "21000301.000000"},
        {1798929945, "20270102.224545"},
        {-1, "19691231.235959"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(viaLine({2, 250, 10, 0}, c.when),
                  "\x01Via 2:250/10 @" + std::string(c.stamp) + ".UTC Tidewick 0.82b\r\n")
            << c.when;
    }
}

// Seconds are cut toward zero to whole minutes: -1050 is 17.5 minutes and gives -0017. An offset
// under a minute gives 0000, without a minus sign even for -30.
TEST(ControlLines, TzutcHasHoursAndMinutesAndNoPlusSign) {
    const struct {
        long seconds;
        const char* text;
    } cases[] = {
        {0, "0000"},       {3600, "0100"},   {-18000, "-0500"}, {19800, "0530"},
        {-12600, "-0330"}, {45900, "1245"},  {50400, "1400"},   {-43200, "-1200"},
        {-30, "0000"},     {-1050, "-0017"}, {59, "0000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tzutcLine(c.seconds), "\x01TZUTC: " + std::string(c.text) + "\r\n") << c.seconds;
    }
}

// Everything up to the last slash, backslash or drive colon is kept, so D:TW.CFG stays relative to
// its drive.
TEST(MsgidSerials, FileSitsBesideTheConfigurationFile) {
    const struct {
        const char* configuration;
        const char* serials;
    } cases[] = {
        {"TIDEWICK.CFG", "TWMSGID.DAT"},
        {"D:\\BBS\\TIDEWICK.CFG", "D:\\BBS\\TWMSGID.DAT"},
        {"/SRV/RBBS/TW.CFG", "/SRV/RBBS/TWMSGID.DAT"},
        {"D:TW.CFG", "D:TWMSGID.DAT"},
        {"..\\TW.CFG", "..\\TWMSGID.DAT"},
    };
    for (const auto& c : cases) EXPECT_EQ(serialFileName(c.configuration), c.serials);
}

// One 18-byte record: the value and its bitwise complement as eight hex digits each, such as
// 00005000 and ffffafff. A record whose two halves disagree is ignored.
std::string slot(const char* value, const char* check) {
    return std::string(value) + " " + check + "\n";
}

// A stored value is the first serial not yet reserved. A run starts at the higher of that and the
// clock, then writes the new end over the slot that is not the highest valid one, so a torn write
// leaves the old value readable. With 5000 and 6000 stored (hex), it starts at 6000 and replaces
// 5000 with 6100.
TEST(MsgidSerials, ReservationGoesToTheSlotThatDoesNotHoldTheValue) {
    constexpr std::time_t kNow = 1000;  // 0x3e8
    const std::string a5000 = slot("00005000", "ffffafff");
    const std::string a6000 = slot("00006000", "ffff9fff");
    const std::string a7000 = slot("00007000", "ffff8fff");
    const struct {
        const char* label;
        // No file and an empty file are separate cases, hence the optional.
        std::optional<std::string> before;  // none: no file
        std::uint32_t first;
        std::string after;
    } cases[] = {
        {"no file: the clock", std::nullopt, 1000, slot("000004e8", "fffffb17")},
        {"first slot", a5000, 0x5000, a5000 + slot("00005100", "ffffaeff")},
        {"second slot higher", a5000 + a6000, 0x6000, slot("00006100", "ffff9eff") + a6000},
        {"first slot higher", a7000 + a6000, 0x7000, a7000 + slot("00007100", "ffff8eff")},
        {"first slot torn", std::string("00007\0\0\0\0\0\0\0\0\0\0\0\0\0", 18) + a6000, 0x6000,
         slot("00006100", "ffff9eff") + a6000},
        {"second slot fails its check", a5000 + slot("00009000", "ffff6ffe"), 0x5000,
         a5000 + slot("00005100", "ffffaeff")},
        {"value below the clock", slot("00000010", "ffffffef"), 1000,
         slot("00000010", "ffffffef") + slot("000004e8", "fffffb17")},
        {"damaged: the clock", "garbage\n", 1000, slot("000004e8", "fffffb17")},
        {"empty: the clock", "", 1000, slot("000004e8", "fffffb17")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir;
        if (c.before) writeFile(dir.at("twmsgid.dat"), *c.before);
        SerialFile file;
        file.name = dir.path + "/TWMSGID.DAT";
        EXPECT_EQ(takeSerial(file, kNow), c.first);
        // The second serial comes from the block already reserved, so the expected file shows just
        // one reservation.
        EXPECT_EQ(takeSerial(file, kNow), c.first + 1);
        EXPECT_EQ(readFile(dir.at("twmsgid.dat")), c.after);
    }
}

TEST(MsgidSerials, BlocksFollowEachOtherAndRunsGoOnBehindThem) {
    ScratchDir dir;
    SerialFile first;
    first.name = dir.path + "/TWMSGID.DAT";
    std::uint32_t expected = 5000;
    for (std::uint32_t i = 0; i < 3 * kSerialBlock; ++i) {
        ASSERT_EQ(takeSerial(first, 5000), expected++);
    }
    // The next run in the same second starts behind the last reserved block.
    SerialFile second;
    second.name = first.name;
    // With the block of 256 seen in the table above, the first run used 5000 to 5767 and this one
    // gets 5768. Its unused 255 numbers are skipped, so the third run starts at 6024.
    EXPECT_EQ(takeSerial(second, 5000), 5000 + 3 * kSerialBlock);
    // A clock that went back changes nothing.
    SerialFile third;
    third.name = first.name;
    EXPECT_EQ(takeSerial(third, 10), 5000 + 4 * kSerialBlock);
}

TEST(MsgidSerials, AReservationThatCannotBeWrittenIsFatal) {
    ScratchDir dir;
    SerialFile file;
    file.name = dir.path + "/NOSUCHDIR/TWMSGID.DAT";
    try {
        takeSerial(file, 1000);
        // Reached when nothing was thrown; without it, a serial handed out with no reservation on
        // disk would pass the test.
        FAIL() << "no error";
    } catch (const FatalError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "\nError: Can't Write MSGID Serial File " + file.name + " (" +
                      std::string(tw::testing::kNoSuchDirectoryReason) + ")\n");
    }
}

}  // namespace
}  // namespace tw::exporter
