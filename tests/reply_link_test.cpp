/*
 * Checks how a post is matched with the imported message it answers, and which MSGID values are
 * taken. Headers from the board builder fill a ReplyIndex through noteImported, and findOriginal
 * then looks up a post's header in it by name and subject. The last test runs stored texts through
 * the importer's own buildImportedText, so that keptMsgid reads what an import writes.
 */
#include "exporter/reply_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "common/format/record_format.h"
#include "importer/imported_text.h"
#include "tests/support/board_builder.h"

namespace tw::exporter {
namespace {

// Copies the front of the built bytes into the record. headerRecord must give at least
// record.size() bytes, as copy_n checks no end.
rbbs::Record headerOf(const testing::RbbsMessage& message) {
    const std::string bytes = testing::headerRecord(message);
    rbbs::Record record{};
    std::copy_n(bytes.begin(), record.size(), record.begin());
    return record;
}

rbbs::Record importedHeader(const std::string& from, const std::string& subject) {
    testing::RbbsMessage message;
    message.from = from;
    message.subject = subject;
    message.imported = true;
    return headerOf(message);
}

// The to name given here is compared with the from name of an imported message, so this helper and
// importedHeader fill opposite name fields.
rbbs::Record postHeader(const std::string& to, const std::string& subject) {
    testing::RbbsMessage message;
    message.to = to;
    message.subject = subject;
    return headerOf(message);
}

TEST(ReplyLink, SubjectsComparedWithoutCaseBlanksAndOneReplyPrefix) {
    const struct {
        const char* subject;
        const char* comparable;
    } cases[] = {
        {"Meeting", "MEETING"},
        {"  meeting  ", "MEETING"},
        {"Re: Meeting", "MEETING"},
        {"RE:Meeting", "MEETING"},
        {"re:   meeting ", "MEETING"},
        {"(R)MEETING", "MEETING"},  // the importer's form of "Re:"
        {"(r) Meeting", "MEETING"},
        {"Re: Re: Meeting", "RE: MEETING"},  // one prefix only
        {"(R)RE: MEETING", "RE: MEETING"},
        {"Re :Meeting", "RE :MEETING"},
        {"Reply", "REPLY"},
        {"Re:", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(comparableSubject(c.subject), c.comparable) << c.subject;
    EXPECT_EQ(comparableName("  Remote Sender "), "REMOTE SENDER");
}

// Imported messages on the chain, oldest first, and which of them a post answers.
TEST(ReplyLink, ThePostAnswersTheNewestImportedMessageOfItsToNameAndSubject) {
    ReplyIndex index;
    // The last two arguments are the message's first record and its number of records. Each
    // message begins where the one before it ended: 2 + 3 = 5, 5 + 2 = 7, 7 + 4 = 11, 11 + 2 = 13.
    noteImported(index, importedHeader("REMOTE SENDER", "FIRST ECHO"), 2, 3);
    noteImported(index, importedHeader("ANOTHER PERSON", "(R)FIRST ECHO"), 5, 2);
    noteImported(index, importedHeader("REMOTE SENDER", "(R)FIRST ECHO"), 7, 4);  // newest
    // An author named ALL is indexed on purpose: without this entry the rows addressed to All
    // would find nothing for want of a match, and would not show that the name itself is refused.
    noteImported(index, importedHeader("ALL", "NEWS"), 11, 2);
    // 31 characters: the board's reply holds the first 22 in its to field.
    noteImported(index, importedHeader("BARTHOLOMEW ALEXANDER VANDERBI", "LONG NAME"), 13, 2);

    const struct {
        const char* name;
        const char* to;
        const char* subject;
        int record;  // 0: none
    } cases[] = {
        {"the newest of two", "REMOTE SENDER", "(R)FIRST ECHO", 7},
        {"without the prefix", "Remote Sender", "First echo", 7},
        {"with Re: and blanks", " remote sender ", "Re:  first ECHO", 7},
        {"another author", "ANOTHER PERSON", "RE:FIRST ECHO", 5},
        {"the author's name differs", "REMOTE SENDERS", "FIRST ECHO", 0},
        {"the subject differs", "REMOTE SENDER", "FIRST ECHOES", 0},
        {"two prefixes", "REMOTE SENDER", "Re: Re: First echo", 0},
        {"to All", "ALL", "NEWS", 0},
        {"to all, any case", " All ", "News", 0},
        {"a long from name in the to field", "BARTHOLOMEW ALEXANDER ", "Re: Long name", 13},
        {"no to name", "", "FIRST ECHO", 0},
    };
    for (const auto& c : cases) {
        const std::optional<OriginalMessage> found =
            findOriginal(index, postHeader(c.to, c.subject));
        // 0 can stand for "none" because no message above is noted at record 0.
        EXPECT_EQ(found ? found->record : 0, c.record) << c.name;
    }
    // The count comes back with the record: 2, as noted for record 5, and not the 4 of the newer
    // message with the same subject by another author.
    EXPECT_EQ(findOriginal(index, postHeader("ANOTHER PERSON", "FIRST ECHO"))->count, 2);
    EXPECT_FALSE(findOriginal(ReplyIndex{}, postHeader("REMOTE SENDER", "FIRST ECHO")));
}

// The form taken is an address, one blank and eight hex digits of either case, with no control
// byte or 0xE3 in the address, 128 bytes at most: 119 + 1 + 8 = 128 passes, 120 + 1 + 8 = 129 does
// not.
TEST(ReplyLink, OnlyAWellFormedMsgidIsTaken) {
    const struct {
        // A std::string, since one value holds a NUL: its 16 bytes are given by length, where a
        // plain C string would end after "2:250/".
        std::string value;
        bool taken;
    } cases[] = {
        {"2:250/20 1234567a", true},
        {"2:250/20.1@fidonet 1234567A", true},
        {"<abc@example.com> deadbeef", true},
        {"\"a b\"\"c\" 00000000", true},  // a quoted address, a quote written twice
        {"\"a\"b\" 00000000", false},
        {"\"ab 00000000", false},
        {"2:250/20 1234567", false},    // seven digits
        {"2:250/20 123456789", false},  // nine
        {"2:250/20 1234567g", false},
        {"2:250/20  1234567a", false},  // two blanks: the address would end in one
        {"1234567a", false},
        {" 1234567a", false},
        {"2:250/20 1234567a\r\x01"
         "AREA:X",
         false},
        {"2:250/20\x01 1234567a", false},
        {"2:250/20\t1234567a", false},
        {"2:250/\xE3 1234567a", false},
        {std::string("2:250/\0 1234567a", 16), false},
        {std::string(119, 'a') + " 1234567a", true},  // 128 bytes
        {std::string(120, 'a') + " 1234567a", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wellFormedMsgid(c.value), c.taken) << ::testing::PrintToString(c.value);
    }
}

// The text of an imported message as the importer writes it.
std::string importedText(const std::string& storedText, bool optionU, bool netmail) {
    testing::StoredMessage message;
    const std::string image = testing::storedHeader(message);
    fido::StoredMessageHeader header;
    std::copy_n(image.begin(), header.bytes.size(), header.bytes.begin());
    Bytes out;
    EXPECT_TRUE(importer::buildImportedText(out, header, storedText, {optionU, netmail}, 32767));
    return out;
}

std::optional<std::string> msgidOf(const std::string& text) {
    // The span only views the text. The result is a string of its own, so a temporary text may be
    // passed in.
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    return keptMsgid(bytes, text.size());
}

// Only a MSGID at the start of a line counts, and the first such line decides: a bad one is not
// made up for by a good one behind it. Blanks at the end of the line are not part of the value, as
// the netmail row shows.
TEST(ReplyLink, TheMsgidKeptInTheImportedText) {
    const struct {
        const char* name;
        std::string storedText;
        bool optionU;
        bool netmail;
        std::optional<std::string> msgid;
    } cases[] = {
        {"first line", "\x01MSGID: 2:250/20 1234567a\rHello\r\n", false, false,
         "2:250/20 1234567a"},
        {"netmail, behind INTL, LF line ends",
         "\x01INTL 2:250/10 2:250/20\n\x01MSGID: 2:250/20 1234567b  \nHi\r\n", false, true,
         "2:250/20 1234567b"},
        {"option U drops it", "\x01MSGID: 2:250/20 1234567a\rHello\r\n", true, false, std::nullopt},
        {"none", "Hello\r\n", false, false, std::nullopt},
        {"inside a line", "See \x01MSGID: 2:250/20 1234567a\r\n", false, false, std::nullopt},
        {"the first counts", "\x01MSGID: bad\r\x01MSGID: 2:250/20 1234567a\r\n", false, false,
         std::nullopt},
        {"a 0x01 in it",
         "\x01MSGID: 2:250/20 1234\x01"
         "567a\r\n",
         false, false, std::nullopt},
        {"a 0xE3 in it",
         "\x01MSGID: 2:250/20 1234\xE3"
         "567a\r\n",
         false, false, std::nullopt},
        {"ends at the soft CR", "\x01MSGID: 2:250/20 1234567a\x8D\r\n", false, false, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(msgidOf(importedText(c.storedText, c.optionU, c.netmail)), c.msgid) << c.name;
    }
    EXPECT_EQ(msgidOf(""), std::nullopt);
}

}  // namespace
}  // namespace tw::exporter
