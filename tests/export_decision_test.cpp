/*
 * Pins down the export's two decisions as tables: what to do with a link of the message chain, and
 * what to do with the message built from it. Neither decision needs a file. The first table turns
 * a described message into a header record, takes it as a chain link and passes it to decideLink
 * with the area options, the rescan flag and the highest stored number. The second gives
 * decideBuilt a message of a chosen size with refusal flags. Both compare the warning texts in
 * full, so any change of wording shows up here.
 */
#include "exporter/export_decision.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/board_builder.h"

namespace tw::exporter {
namespace {

using tw::testing::RbbsMessage;

// The broken-chain warning names this record, so its expected text changes with the number.
constexpr int kRecord = 10;  // where the link stands on the chain

// The header goes through the real takeLink, so number, status and activity are read from record
// bytes as in a run. Each call starts a walk of its own, and no case depends on the one before.
rbbs::ChainLink linkOf(const RbbsMessage& message) {
    const std::string image = tw::testing::headerRecord(message);
    rbbs::Record header{};
    std::copy(image.begin(), image.end(), header.begin());
    rbbs::ChainWalk walk{kRecord, 1000};
    return rbbs::takeLink(walk, header);
}

RbbsMessage post(int number, char status = ' ', std::uint8_t activity = tw::testing::kActiveByte) {
    RbbsMessage m;
    m.number = number;
    m.status = status;
    m.activity = activity;
    m.text = "Hello\xE3";
    return m;
}

// The activity has no default here because the outcome for imported messages turns on it.
RbbsMessage imported(int number, std::uint8_t activity) {
    RbbsMessage m = post(number, ' ', activity);
    m.imported = true;
    return m;
}

// Puts raw text in the number field, for values an ordinary post would not have: blanks break the
// chain, while "-3" is still a link and is kept with number 0.
RbbsMessage withNumberText(const char* text) {
    RbbsMessage m = post(1);
    m.numberText = text;
    return m;
}

constexpr std::uint8_t kActive = tw::testing::kActiveByte;
constexpr std::uint8_t kKilled = tw::testing::kKilledByte;

// Messages that leave, and private posts killed unsent, end with the killed byte. A killed
// imported message is revived unless A is set. With A and F its stored copy is removed too, but
// only below the highest number: with 7 as the highest, 3 goes while 7 and 9 stay.
TEST(ExportDecision, EachLinkOfTheChain) {
    const struct {
        const char* name;
        RbbsMessage message;
        const char* options;
        bool rescan;
        int highest;
        LinkAction action;
        std::uint8_t activityAfter;  // of the header as the walk leaves it
        // Reported apart from the header, since in a rescan a message can be revived and then
        // leave at once: revive is true although the header ends up killed.
        bool revive;
        // Empty means that no stored message is to be deleted.
        std::optional<int> removeStored;
        // Set for imported messages under I, killed ones included, and never for the board's own
        // posts.
        bool noteOriginal;
        int keptNumber;
        std::string warning;
    } cases[] = {
        {"broken link", withNumberText("    "), "", false, 7, LinkAction::Pass, kActive, false,
         std::nullopt, false, 0, "\nWarning: Broken message chain at record 10... Ignored\n"},
        {"negative number", withNumberText("-3"), "", false, 7, LinkAction::Keep, kActive, false,
         std::nullopt, false, 0, ""},
        {"active post", post(12), "", false, 7, LinkAction::Leave, kKilled, false, std::nullopt,
         false, 12, ""},
        {"active post in a rescan", post(12), "", true, 7, LinkAction::Leave, kKilled, false,
         std::nullopt, false, 12, ""},
        {"killed post", post(12, ' ', kKilled), "", false, 7, LinkAction::Keep, kKilled, false,
         std::nullopt, false, 12, ""},
        {"killed post under A and F", post(3, ' ', kKilled), "AF", false, 7, LinkAction::Keep,
         kKilled, false, std::nullopt, false, 3, ""},
        {"killed imported revived without A", imported(12, kKilled), "", false, 7, LinkAction::Keep,
         kActive, true, std::nullopt, false, 12, ""},
        {"killed imported revived and rebuilt in a rescan", imported(12, kKilled), "", true, 7,
         LinkAction::Leave, kKilled, true, std::nullopt, false, 12, ""},
        {"killed imported under A stays killed", imported(3, kKilled), "A", false, 7,
         LinkAction::Keep, kKilled, false, std::nullopt, false, 3, ""},
        {"killed imported under A and F: stored message deleted", imported(3, kKilled), "AF", false,
         7, LinkAction::Keep, kKilled, false, 3, false, 3, ""},
        {"killed imported under A and F: the highest stays", imported(7, kKilled), "AF", false, 7,
         LinkAction::Keep, kKilled, false, std::nullopt, false, 7, ""},
        {"killed imported under A and F: above the highest stays", imported(9, kKilled), "AF",
         false, 7, LinkAction::Keep, kKilled, false, std::nullopt, false, 9, ""},
        {"killed imported under F without A: revived", imported(3, kKilled), "F", false, 7,
         LinkAction::Keep, kActive, true, std::nullopt, false, 3, ""},
        {"active imported outside a rescan", imported(12, kActive), "", false, 7, LinkAction::Keep,
         kActive, false, std::nullopt, false, 12, ""},
        {"active imported in a rescan", imported(12, kActive), "", true, 7, LinkAction::Leave,
         kKilled, false, std::nullopt, false, 12, ""},
        {"imported under I: a possible original", imported(12, kActive), "I", false, 7,
         LinkAction::Keep, kActive, false, std::nullopt, true, 12, ""},
        {"killed imported under A and I: still an original", imported(12, kKilled), "AI", false, 7,
         LinkAction::Keep, kKilled, false, std::nullopt, true, 12, ""},
        {"post under I: no original", post(12), "I", false, 7, LinkAction::Leave, kKilled, false,
         std::nullopt, false, 12, ""},
        {"private post under D killed unsent", post(12, '*'), "D", false, 7, LinkAction::KillUnsent,
         kKilled, false, std::nullopt, false, 12,
         "\nWarning: RBBS Message 12 Private... Killed, Not Exported\n"},
        {"private post under D and K killed unsent", post(12, '*'), "DK", false, 7,
         LinkAction::KillUnsent, kKilled, false, std::nullopt, false, 12,
         "\nWarning: RBBS Message 12 Private... Killed, Not Exported\n"},
        {"killed private post under D stays", post(12, '*', kKilled), "D", false, 7,
         LinkAction::Keep, kKilled, false, std::nullopt, false, 12, ""},
        {"public post under D", post(12), "D", false, 7, LinkAction::Leave, kKilled, false,
         std::nullopt, false, 12, ""},
        {"private post without D", post(12, '*'), "", false, 7, LinkAction::Leave, kKilled, false,
         std::nullopt, false, 12, ""},
        {"private netmail under D leaves", post(12, '*'), "MD", false, 7, LinkAction::Leave,
         kKilled, false, std::nullopt, false, 12, ""},
        {"private imported under D in a rescan",
         [] {
             // The helper takes no status, so the private mark is added here. D kills private
             // posts written on the board, but an imported one still leaves in a rescan.
             RbbsMessage m = imported(12, kActive);
             m.status = '*';
             return m;
         }(),
         "D", true, 7, LinkAction::Leave, kKilled, false, std::nullopt, false, 12, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const rbbs::ChainLink link = linkOf(c.message);
        const WalkRules rules{config::readAreaOptions(c.options), c.rescan, c.highest};
        const LinkDecision d = decideLink(link, rules);
        EXPECT_EQ(d.action, c.action);
        EXPECT_EQ(d.warning, c.warning);
        EXPECT_EQ(d.revive, c.revive);
        EXPECT_EQ(d.removeStored, c.removeStored);
        EXPECT_EQ(d.noteOriginal, c.noteOriginal);
        // The number is compared only for kept links; the values in the other rows are not
        // checked.
        if (c.action == LinkAction::Keep) {
            EXPECT_EQ(d.keptNumber, c.keptNumber);
        }
        if (c.action == LinkAction::Leave) {
            EXPECT_EQ(d.imported, c.message.imported);
        }
        // Byte 115, counted from 0, holds the activity.
        EXPECT_EQ(d.header[115], c.activityAfter);
        // Nothing but the activity byte is the walk's to change.
        rbbs::Record expected = link.header;
        expected[115] = c.activityAfter;
        EXPECT_EQ(d.header, expected);
    }
}

// The content is filler: only the size and the three refusal flags bear on the decision.
BuiltMessage builtOf(std::size_t size, bool addressRefused = false, bool attachRefused = false,
                     bool crashRefused = false) {
    BuiltMessage built;
    built.bytes.assign(size, 'x');
    built.addressRefused = addressRefused;
    built.attachRefused = attachRefused;
    built.crashRefused = crashRefused;
    return built;
}

// The order of the checks matters: address first, then size, then the number limit, and the attach
// and crash refusals last. A 40000-byte message with a bad address gets the address warning alone,
// and one of that size at the limit is kept instead of stopping the run.
TEST(ExportDecision, EachBuiltMessage) {
    const std::string kAddress =
        "\nWarning: RBBS Message 12 Address Out of Range... Not Exported\n";
    const std::string kTooLarge = "\nWarning: RBBS Message 12 Too Large... Not Exported\n";
    const std::string kAttach =
        "\nWarning: RBBS Message 12 File Attach Not Allowed... Sent as Netmail\n";
    const std::string kCrash = "\nWarning: RBBS Message 12 Crash Not Allowed... Sent as Netmail\n";
    const std::string kLimit =
        "\nError: Fido Message Directory FIDO\\NET Would Exceed Message Number 32767\n";
    // The limits are tried on both sides: 32767 bytes are written and 32768 kept, while number
    // 32766 is accepted and 32767 stops the run.
    const struct {
        const char* name;
        BuiltMessage built;
        int next;
        BuiltAction action;
        // Compared in order, attach before crash. These two refusals do not hold the message back;
        // they say it went as plain netmail, so they are dropped when the run stops and nothing is
        // sent.
        std::vector<std::string> warnings;
        // Filled only when the run stops; a message that is merely kept gives a warning instead.
        std::string error;
    } cases[] = {
        {"written", builtOf(500), 7, BuiltAction::Write, {}, ""},
        {"the largest message written", builtOf(32767), 7, BuiltAction::Write, {}, ""},
        {"one byte more stays", builtOf(32768), 7, BuiltAction::Keep, {kTooLarge}, ""},
        {"address out of range stays", builtOf(500, true), 7, BuiltAction::Keep, {kAddress}, ""},
        {"address out of range and too large: the address is named",
         builtOf(40000, true),
         7,
         BuiltAction::Keep,
         {kAddress},
         ""},
        {"the last number written", builtOf(500), 32766, BuiltAction::Write, {}, ""},
        {"the number limit stops the run", builtOf(500), 32767, BuiltAction::Stop, {}, kLimit},
        {"too large at the number limit stays",
         builtOf(40000),
         32767,
         BuiltAction::Keep,
         {kTooLarge},
         ""},
        {"attach refused, sent as netmail",
         builtOf(500, false, true),
         7,
         BuiltAction::Write,
         {kAttach},
         ""},
        {"crash refused, sent as netmail",
         builtOf(500, false, false, true),
         7,
         BuiltAction::Write,
         {kCrash},
         ""},
        {"attach and crash refused",
         builtOf(500, false, true, true),
         7,
         BuiltAction::Write,
         {kAttach, kCrash},
         ""},
        {"attach refused at the number limit: no warning",
         builtOf(500, false, true),
         32767,
         BuiltAction::Stop,
         {},
         kLimit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // 12 is the RBBS number the warnings name; the directory appears only in the error text.
        const BuiltDecision d = decideBuilt(c.built, 12, c.next, "FIDO\\NET");
        EXPECT_EQ(d.action, c.action);
        EXPECT_EQ(d.warnings, c.warnings);
        EXPECT_EQ(d.error, c.error);
        // The bytes are handed on only for a write; a kept or stopped message must come back
        // empty, so that nothing can be stored by mistake.
        EXPECT_EQ(d.bytes, c.action == BuiltAction::Write ? c.built.bytes : Bytes());
    }
}

}  // namespace
}  // namespace tw::exporter
