/*
 * Feeds decideStoredMessage one stored message at a time and checks whether it is imported,
 * skipped or stops the run. The helpers build the message image, the import rules and the exact
 * warning or error texts; a single table combines them, and one loop checks the action, the text
 * said, the mailbox and the converted records. Imported records are compared with a direct call of
 * convertStoredMessage, so the test pins how the decision hands its inputs on, not the record
 * format itself.
 */
#include "importer/import_decision.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/board_builder.h"

namespace tw::importer {
namespace {

const std::string kName = "ECHO/5.MSG";

std::string message(const std::string& to, const std::string& body = "Hello there.\r") {
    testing::StoredMessage m;
    m.to = to;
    m.body = body;
    return testing::storedMessageImage(m);
}

// Fields not set here, optionC among them, keep the defaults of ImportRules. The two sysop names
// differ on purpose: mail to "Sysop" or "Jane Sysop" must land in the mailbox of sysopUserName,
// "JANE Q SYSOP".
ImportRules rules(bool optionU = false, bool netmail = false) {
    ImportRules r;
    r.text = TextOptions{optionU, netmail};
    r.sysopName = "JANE SYSOP";
    r.sysopUserName = "JANE Q SYSOP";
    r.messagesFile = "MESSAGES";
    return r;
}

const std::string kTooLarge = "\nWarning: Fido Message File ECHO/5.MSG Too Large... Skipped\n";
const std::string kTooShort = "\nWarning: Fido Message File ECHO/5.MSG Too Short... Skipped\n";
const std::string kNoStoredMessage =
    "\nWarning: Fido Message File ECHO/5.MSG Is Not a Stored Message (the from field holds no "
    "NUL)... Skipped\n";

// Said for numbers below 1, such as 0 and -3; numbers above 9999 get the separate text of
// tooLargeNumber.
std::string outOfRange(int number) {
    return "\nError: Message Number " + std::to_string(number) +
           " Out of Range for RBBS Messages File MESSAGES\n";
}

std::string tooLargeNumber(int number) {
    return "\nError: Message Number " + std::to_string(number) +
           " Too Large for RBBS Messages File MESSAGES\n";
}

// Each way a listed stored message can go, and the order in which the
// tests are made: a file that cannot be imported in any case is passed
// over before its number can stop the run.
TEST(DecideStoredMessage, ImportsSkipsOrStops) {
    struct Case {
        const char* what;
        // No value stands for a file too large to read, while an empty string is a file of 0
        // bytes; the two lead to different warnings.
        std::optional<std::string> file;
        int number;
        ImportRules rules;
        MessageAction action;
        std::string said;
        std::string mailbox;  // Import
    };
    const std::string plain = message("Joe Bloggs");
    // 190 letters fill the header without a single NUL, so the length test passes and the missing
    // NUL in the from field is what gets the file skipped.
    const std::string notStored = std::string(190, 'x') + "text\r";
    // The header takes 190 bytes: 189 are too short, while 190 import with no body at all. A file
    // of 100 bytes numbered 10000 is skipped and does not stop the run, because the file is judged
    // before its number.
    const std::vector<Case> cases = {
        {"too large to read", std::nullopt, 5, rules(), MessageAction::Skip, kTooLarge, ""},
        {"empty", std::string(), 5, rules(), MessageAction::Skip, kTooShort, ""},
        {"one byte short of its header", plain.substr(0, 189), 5, rules(), MessageAction::Skip,
         kTooShort, ""},
        {"just its header", plain.substr(0, 190), 5, rules(), MessageAction::Import, "",
         "JOE BLOGGS"},
        {"no stored message", notStored, 5, rules(), MessageAction::Skip, kNoStoredMessage, ""},
        {"too short before the number", plain.substr(0, 100), 10000, rules(), MessageAction::Skip,
         kTooShort, ""},
        {"no stored message before the number", notStored, 0, rules(), MessageAction::Skip,
         kNoStoredMessage, ""},
        {"number 0", plain, 0, rules(), MessageAction::Stop, outOfRange(0), ""},
        {"a negative number", plain, -3, rules(), MessageAction::Stop, outOfRange(-3), ""},
        {"number 10000", plain, 10000, rules(), MessageAction::Stop, tooLargeNumber(10000), ""},
        {"number 1", plain, 1, rules(), MessageAction::Import, "", "JOE BLOGGS"},
        {"number 9999", plain, 9999, rules(), MessageAction::Import, "", "JOE BLOGGS"},
        // Under option U the bound is loose: a text of 40,000 letters is read
        // and only its conversion shows that it does not fit.
        {"too large once converted", message("Joe Bloggs", std::string(40000, 'A')), 5, rules(true),
         MessageAction::Skip, kTooLarge, ""},
        {"options U and M reach the conversion", plain, 5, rules(true, true), MessageAction::Import,
         "", "JOE BLOGGS"},
        {"to SYSOP", message("Sysop"), 5, rules(), MessageAction::Import, "", "JANE Q SYSOP"},
        {"to the sysop by name", message("Jane Sysop"), 5, rules(), MessageAction::Import, "",
         "JANE Q SYSOP"},
        {"to a name with an address", message("Joe Bloggs @ 2:250/1"), 5, rules(),
         MessageAction::Import, "", "JOE BLOGGS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Keeps a missing file apart from an empty one on the way to Bytes; turning both into an
        // empty buffer would report a file that is too large as too short.
        const std::optional<Bytes> file =
            c.file ? std::optional<Bytes>(Bytes(c.file->begin(), c.file->end())) : std::nullopt;
        const MessageDecision decision = decideStoredMessage(file, kName, c.number, c.rules);
        EXPECT_EQ(decision.action, c.action);
        EXPECT_EQ(decision.said, c.said);
        EXPECT_EQ(decision.mailbox, c.mailbox);
        // Dereferencing file is valid in this branch because every case that expects an import
        // supplies one.
        if (c.action == MessageAction::Import) {
            // The records are the conversion's under the area's options.
            const ConvertedMessage expected =
                convertStoredMessage(*file, c.number, c.rules.text, c.rules.optionC);
            EXPECT_EQ(decision.converted.records, expected.records);
            EXPECT_EQ(decision.converted.recordCount, expected.recordCount);
            // Guards against two empty results comparing equal: even the message that is just its
            // header must yield at least two records.
            EXPECT_GE(decision.converted.recordCount, 2);
        } else {
            // A skip or stop must hand on no records, even where the conversion has already run,
            // as for the 40,000 letters.
            EXPECT_TRUE(decision.converted.records.empty());
        }
    }
}

}  // namespace
}  // namespace tw::importer
