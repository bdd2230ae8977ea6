#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/base/bytes.h"
#include "inspector/inspect.h"
#include "inspector/render.h"
#include "tests/support/board_builder.h"
#include "tests/support/host_texts.h"
#include "tests/support/program_run.h"
#include "tests/support/scratch_dir.h"

namespace tw::inspector {
namespace {

using namespace tw::testing;

// The span only views the string, so the string must outlive it. A temporary, as in
// bytesOf(usersImage(0x41)), lasts until the end of the full expression, which covers the dump
// call but not a span kept in a variable.
std::span<const std::uint8_t> bytesOf(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// A strict structural check of one JSON value (RFC 8259 grammar, ASCII).
struct JsonChecker {
    std::string_view s;
    // The next character to read. It moves only behind a bounds check, so it never passes
    // s.size(); literal() relies on that, because substr throws when its start lies beyond the
    // end.
    std::size_t i = 0;

    // Consumes the character only when it matches. On a mismatch i stays put, which lets value()
    // use it to test for optional parts such as a comma or a minus sign.
    bool eat(char c) {
        if (i < s.size() && s[i] == c) return ++i, true;
        return false;
    }
    // A word cut off by the end of the text fails too, since substr then returns a shorter piece
    // that cannot be equal.
    bool literal(std::string_view word) {
        if (s.substr(i, word.size()) != word) return false;
        i += word.size();
        return true;
    }
    // Needs at least one digit, so a lone minus sign is no value. A fraction or exponent is not
    // read; it stays behind as leftover text and makes the caller fail.
    bool digits() {
        const std::size_t start = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        return i > start;
    }
    // Reads from the opening quote to just behind the closing one. Text that ends inside the
    // string fails at the last eat.
    bool string() {
        if (!eat('"')) return false;
        while (i < s.size() && s[i] != '"') {
            const auto c = static_cast<unsigned char>(s[i]);
            // Control characters, 0x7F and bytes above it must arrive escaped. This is what
            // catches a dump that copies raw message bytes, such as 0x8D, into its JSON.
            if (c < 0x20 || c > 0x7E) return false;
            // An ordinary character is consumed here and the loop goes on. After a backslash the
            // next character is taken below as part of the escape, so an escaped quote does not
            // end the string.
            if (s[i++] != '\\') continue;
            if (i >= s.size()) return false;
            const char e = s[i++];
            if (e == 'u') {
                for (int k = 0; k < 4; ++k, ++i) {
                    if (i >= s.size() || !std::isxdigit(static_cast<unsigned char>(s[i])))
                        return false;
                }
            } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
                return false;
            }
        }
        return eat('"');
    }
    // Reads one value by recursive descent and leaves i just behind it. No white space is skipped,
    // so a blank between tokens counts as an error.
    bool value() {
        if (i >= s.size()) return false;
        if (s[i] == '{') {
            ++i;
            // The empty object is taken first because the loop below demands at least one member.
            // For the same reason a trailing comma fails: after it, string() finds no opening
            // quote.
            if (eat('}')) return true;
            do {
                if (!string() || !eat(':') || !value()) return false;
            } while (eat(','));
            return eat('}');
        }
        if (s[i] == '[') {
            ++i;
            if (eat(']')) return true;
            do {
                if (!value()) return false;
            } while (eat(','));
            return eat(']');
        }
        if (s[i] == '"') return string();
        if (literal("true") || literal("false") || literal("null")) return true;
        // The result is ignored because the minus sign is optional.
        eat('-');
        return digits();
    }
};

// Drops at most one final newline, which the program prints behind its JSON, then requires that a
// single value uses up the whole text. Without the second condition, output such as two objects in
// a row would pass.
bool isJson(std::string_view text) {
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    JsonChecker checker{text};
    return checker.value() && checker.i == text.size();
}

// A conference with a native and an imported message, a broken record, a
// message of negative number, and the high-water mark at the next free record.
std::string conferenceImage(std::string_view atNextFree) {
    // With the checkpoint as record 1, this message takes records 2 and 3: one header and one text
    // record.
    RbbsMessage native;
    native.number = 55;
    native.text = std::string("Hi there") + kTextLineEnd;
    RbbsMessage imported;
    imported.number = 56;
    // The expected dumps show this status as private and the activity byte below as killed, so
    // this one message covers both of the values that differ from the defaults.
    imported.status = '*';
    imported.imported = true;
    imported.activity = kKilledByte;
    imported.from = "MARY SMITH";
    imported.to = "JOHN DOE";
    // The quotes make both output forms prove their escaping.
    imported.subject = "RE: \"HELLO\"";
    // The expected dumps show this time as 14:22;07, with a semicolon before the seconds.
    imported.time = "14:22:07";
    // 200 characters need two text records of 128 bytes (128 + 72). With the header that makes
    // three, records 4 to 6, and puts the blank record at 7.
    imported.text = std::string(200, 'x');
    RbbsMessage negative;
    negative.number = -5;
    negative.numberText = "-5";
    // The record count field is left blank, yet the expected dumps count this message as 1 record.
    negative.recordCountText = "    ";
    const std::string chain = messageRecords(native) + messageRecords(imported) + blankRecord() +
                              messageRecords(negative);
    // The arguments show up again in the checkpoint dump: highest message 56, last record 10,
    // capacity 23. The chain ends at record 8, so atNextFree becomes record 9, and the whole file
    // is 10 * 128 = 1280 bytes.
    return messagesFileImage(chain, 56, 10, atNextFree, 23);
}

// Record 7 shows how the walk recovers: it reports the broken header, moves on by one record and
// still finds message -5 at record 8.
TEST(TwdumpMessages, ShowsCheckpointChainAndNextFreeRecord) {
    const std::string image = conferenceImage(highWaterMarkRecord());
    EXPECT_EQ(
        dumpMessagesFile(bytesOf(image), false),
        "RBBS messages file: 1280 bytes, 10 records\n"
        "checkpoint (record 1):\n"
        "  highest message number  56\n"
        "  first header record     2\n"
        "  next free record        9\n"
        "  last record             10\n"
        "  message capacity        23\n"
        "chain:\n"
        "  record 2: message 55, public, active, native, 2 records, from \"JOHN DOE\", "
        "to \"ALL\", subject \"HELLO\", date \"03-05-91\", time \"12:34\"\n"
        "  record 4: message 56, private, killed, imported, 3 records, from \"MARY SMITH\", "
        "to \"JOHN DOE\", subject \"RE: \\\"HELLO\\\"\", date \"03-05-91\", time \"14:22;07\"\n"
        "  record 7: broken chain (not a message header)\n"
        "  record 8: message -5, public, active, native, 1 record, from \"JOHN DOE\", "
        "to \"ALL\", subject \"HELLO\", date \"03-05-91\", time \"12:34\" "
        "(negative number: passed over by every walk)\n"
        "next free record 9: high-water mark (no new message since the last run)\n");
    // The JSON keeps the broken record out of the chain array and lists its number under
    // brokenChain. A null walkEnd means the walk reached the next free record without running out
    // of file.
    EXPECT_EQ(dumpMessagesFile(bytesOf(image), true),
              "{\"fileBytes\":1280,\"records\":10,\"partialRecordBytes\":0,"
              "\"checkpoint\":{\"highestMessage\":56,\"firstHeader\":2,\"nextFree\":9,"
              "\"lastRecord\":10,\"capacity\":23},\"chain\":["
              "{\"record\":2,\"number\":55,\"status\":\"public\",\"activity\":\"active\","
              "\"imported\":false,\"from\":\"JOHN DOE\",\"to\":\"ALL\",\"subject\":\"HELLO\","
              "\"date\":\"03-05-91\",\"time\":\"12:34\",\"records\":2},"
              "{\"record\":4,\"number\":56,\"status\":\"private\",\"activity\":\"killed\","
              "\"imported\":true,\"from\":\"MARY SMITH\",\"to\":\"JOHN DOE\","
              "\"subject\":\"RE: \\\"HELLO\\\"\",\"date\":\"03-05-91\",\"time\":\"14:22;07\","
              "\"records\":3},"
              "{\"record\":8,\"number\":-5,\"status\":\"public\",\"activity\":\"active\","
              "\"imported\":false,\"from\":\"JOHN DOE\",\"to\":\"ALL\",\"subject\":\"HELLO\","
              "\"date\":\"03-05-91\",\"time\":\"12:34\",\"records\":1}],"
              "\"brokenChain\":[7],\"walkEnd\":null,"
              "\"nextFree\":{\"record\":9,\"kind\":\"high-water-mark\"}}");
}

// The last line of the plain dump and the JSON of the next free record.
TEST(TwdumpMessages, TellsWhatStandsAtTheNextFreeRecord) {
    // Stands at the next free record itself, behind the chain, so it must be reported as a new
    // message and not as a link of the chain.
    RbbsMessage entered;
    entered.number = 57;
    entered.subject = "NEW ONE";
    struct Case {
        std::string atNextFree;
        std::string line;
        std::string json;
    } cases[] = {
        {startImportingRecord(58), "next free record 9: start importing at 58\n",
         "{\"record\":9,\"kind\":\"start-importing\",\"startImportingAt\":58}"},
        {headerRecord(entered),
         "next free record 9: new message 57, public, active, native, 1 record, from \"JOHN DOE\", "
         "to \"ALL\", subject \"NEW ONE\", date \"03-05-91\", time \"12:34\"\n",
         "{\"record\":9,\"kind\":\"message\",\"number\":57,\"status\":\"public\","
         "\"activity\":\"active\",\"imported\":false,\"from\":\"JOHN DOE\",\"to\":\"ALL\","
         "\"subject\":\"NEW ONE\",\"date\":\"03-05-91\",\"time\":\"12:34\",\"records\":1}"},
        {blankRecord(), "next free record 9: blank\n", "{\"record\":9,\"kind\":\"blank\"}"},
        {"", "next free record 9: blank\n",
         "{\"record\":9,\"kind\":\"blank\"}"},  // lastRecord 10 fills it
        {markerRecord("  * Tidewick High Water Mark"),
         "next free record 9: other record, beginning \"  * Tidewick High Water Mark\"\n",
         "{\"record\":9,\"kind\":\"other\",\"text\":\"  * Tidewick High Water Mark\"}"},
    };
    for (const auto& c : cases) {
        const std::string image = conferenceImage(c.atNextFree);
        const std::string plain = dumpMessagesFile(bytesOf(image), false);
        // Only the end is compared, since everything before the next free record is the same for
        // each case and is checked in full by the test above.
        EXPECT_TRUE(plain.ends_with(c.line)) << plain;
        const std::string json = dumpMessagesFile(bytesOf(image), true);
        // The added brace closes the outer object, so this also fixes nextFree as its last key.
        EXPECT_TRUE(json.ends_with("\"nextFree\":" + c.json + "}")) << json;
    }

    // Next free record behind the end of the file: the walk stops there too.
    std::string shortFile = conferenceImage("").substr(0, 7 * kBoardRecordSize + 50);
    const std::string plain = dumpMessagesFile(bytesOf(shortFile), false);
    EXPECT_NE(
        plain.find("RBBS messages file: 946 bytes, 7 records and a partial record of 50 bytes\n"),
        std::string::npos);
    EXPECT_TRUE(
        plain.ends_with("  record 7: broken chain (not a message header)\n"
                        "  record 8: past the end of the file; the walk stops\n"
                        "next free record 9: end of file\n"))
        << plain;
}

// The header-copy line as the importer leaves it: 0x01, the header with
// 0xE3 and 0x01 escaped, 0xE3.
std::string headerCopyLine(const StoredMessage& m) {
    std::string line = "\x01";
    for (const char c : storedHeader(m)) {
        if (c == '\xE3' || c == '\x01') {
            line += '\x01';
            line += static_cast<char>(c ^ 0xFF);
        } else {
            line += c;
        }
    }
    return line + kTextLineEnd;
}

// With the text: each message's lines below its own, split at 0xE3 as the
// board splits them, the marks of the importer and control lines named.
TEST(TwdumpMessages, ShowsEachMessagesTextAsTheBoardShowsIt) {
    RbbsMessage native;
    native.number = 55;
    native.text = std::string("Hi there\xE3\xE3\x01MSGID: 1:2/3 4\xE3\x01\r\xE3tab\there\xE3");
    StoredMessage received;
    received.from = "Mary Smith";
    received.subject = "Hello";
    received.replyTo = 0x00E3;  // escaped in the copy: the line goes on
    RbbsMessage imported;
    imported.number = 56;
    imported.imported = true;
    imported.text =
        headerCopyLine(received) +
        std::string("First\xE3\x01\r\xE3\x01\x01PID: X\xE3Pi \x01\x1C\xE3\x01  \r\n\xE3");
    RbbsMessage empty;
    empty.number = 57;
    RbbsMessage entered;
    entered.number = 58;
    entered.text = std::string("A new post\xE3\"quoted\" \x1B[2J\xE3");
    const std::string image =
        messagesFileImage(messageRecords(native) + messageRecords(imported) + messageRecords(empty),
                          57, 12, messageRecords(entered), 20);
    const std::string plain = dumpMessagesFile(bytesOf(image), false, true);
    EXPECT_EQ(plain.substr(plain.find("chain:\n")),
              "chain:\n"
              "  record 2: message 55, public, active, native, 2 records, from \"JOHN DOE\", "
              "to \"ALL\", subject \"HELLO\", date \"03-05-91\", time \"12:34\"\n"
              "    | Hi there\n"
              "    | \n"
              "    [control line] ^AMSGID: 1:2/3 4\n"
              "    [control line] ^A<CR>\n"  // only the importer writes line-end groups
              "    | tab\\x09here\n"
              "  record 4: message 56, public, active, imported, 3 records, from \"JOHN DOE\", "
              "to \"ALL\", subject \"HELLO\", date \"03-05-91\", time \"12:34;\"\n"
              "    [header copy] from \"Mary Smith\", to \"All\", subject \"Hello\"\n"
              "    | First\n"
              "    [line end] ^A<CR>\n"
              "    [control line] ^A^APID: X\n"
              "    | Pi ^A\\x1c\n"
              "    [line end] ^A  <CR><LF>\n"
              "  record 7: message 57, public, active, native, 1 record, from \"JOHN DOE\", "
              "to \"ALL\", subject \"HELLO\", date \"03-05-91\", time \"12:34\"\n"
              "    (no text)\n"
              "next free record 8: new message 58, public, active, native, 2 records, from "
              "\"JOHN DOE\", to \"ALL\", subject \"HELLO\", date \"03-05-91\", time \"12:34\"\n"
              "    | A new post\n"
              "    | \\\"quoted\\\" \\x1b[2J\n");
    // Without --text nothing of it.
    EXPECT_EQ(dumpMessagesFile(bytesOf(image), false).find("    |"), std::string::npos);

    const std::string json = dumpMessagesFile(bytesOf(image), true, true);
    EXPECT_TRUE(isJson(json)) << json;
    EXPECT_NE(json.find("\"records\":2,\"text\":["
                        "{\"kind\":\"text\",\"line\":\"Hi there\"},"
                        "{\"kind\":\"text\",\"line\":\"\"},"
                        "{\"kind\":\"control\",\"line\":\"\\u0001MSGID: 1:2/3 4\"},"
                        "{\"kind\":\"control\",\"line\":\"\\u0001\\r\"},"
                        "{\"kind\":\"text\",\"line\":\"tab\\there\"}],\"missingTextRecords\":0}"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("{\"kind\":\"header-copy\",\"line\":\"\\u0001Mary Smith"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\",\"from\":\"Mary Smith\",\"to\":\"All\",\"subject\":\"Hello\"},"
                        "{\"kind\":\"text\",\"line\":\"First\"},"
                        "{\"kind\":\"line-end\",\"line\":\"\\u0001\\r\"},"
                        "{\"kind\":\"control\",\"line\":\"\\u0001\\u0001PID: X\"},"
                        "{\"kind\":\"text\",\"line\":\"Pi \\u0001\\u001c\"},"
                        "{\"kind\":\"line-end\",\"line\":\"\\u0001  \\r\\n\"}],"
                        "\"missingTextRecords\":0}"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"records\":1,\"text\":[],\"missingTextRecords\":0}"), std::string::npos);
    EXPECT_TRUE(
        json.ends_with("\"records\":2,\"text\":["
                       "{\"kind\":\"text\",\"line\":\"A new post\"},"
                       "{\"kind\":\"text\",\"line\":\"\\\"quoted\\\" \\u001b[2J\"}],"
                       "\"missingTextRecords\":0}}"))
        << json;

    // A message whose text records the file no longer holds in full: what
    // is there is shown, the records missing are counted.
    RbbsMessage longer;
    longer.text = std::string(300, 'y');
    const std::string cut =
        messagesFileImage(messageRecords(longer), 1, 5).substr(0, 3 * kBoardRecordSize);
    const std::string shown = dumpMessagesFile(bytesOf(cut), false, true);
    EXPECT_NE(shown.find("    | " + std::string(128, 'y') +
                         "\n"
                         "    [end of file: 2 text records missing]\n"),
              std::string::npos)
        << shown;
    EXPECT_NE(dumpMessagesFile(bytesOf(cut), true, true).find("\"missingTextRecords\":2"),
              std::string::npos);
}

// What twimport writes, as twdump shows it to the sysop: the header copy,
// the information block of a netmail area, the received control line and
// each received line's end as the marks that keep them on the board.
TEST(TwdumpMessages, ShowsTheTextOfAMessageTwimportWrote) {
    ScratchDir dir;
    writeFile(dir.at("TW.CFG"), "Jane Doe\nJANE DOE\n1:250/10\nOrigin\nNET,MESSAGES,,100,NET,M\n");
    writeFile(dir.at("MESSAGES"), messagesFileImage("", 0, 21, highWaterMarkRecord(), 20));
    makeDirectory(dir.at("NET"));
    StoredMessage received;
    received.from = "Mary Smith";
    received.to = "John Doe";
    received.origNet = 104;
    received.origNode = 1;
    received.destNet = 250;
    received.destNode = 10;
    received.body = std::string("\x01MSGID: 1:104/1 1\rHello John,  \r\rBye\r\n\0", 40);
    writeFile(dir.at("NET/2.MSG"), storedMessageImage(received));
    ASSERT_EQ(runProgram(dir.path, TWIMPORT_PATH, {"tw.cfg"}).exitCode, 0);

    const ProgramRun run = runProgram(dir.path, TWDUMP_PATH, {"messages", "MESSAGES", "--text"});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    const std::size_t first = run.output.find("    [header copy]");
    ASSERT_NE(first, std::string::npos) << run.output;
    EXPECT_EQ(run.output.substr(first, run.output.find("next free record", first) - first),
              "    [header copy] from \"Mary Smith\", to \"John Doe\", subject \"Hello\"\n"
              "    | Origin Address ........ 104/1\n"
              "    | Destination Address ... 250/10\n"
              "    | Message Flags ......... <None>\n"
              "    | \n"
              "    [control line] ^A^AMSGID: 1:104/1 1\n"
              "    [line end] ^A<CR>\n"
              "    | Hello John,\n"
              "    [line end] ^A  <CR>\n"
              "    | \n"
              "    [line end] ^A<CR>\n"
              "    | Bye\n"
              "    [line end] ^A<CR><LF>\n")
        << run.output;
}

// On a damaged checkpoint twdump walks the chain the programs walk: the
// active native messages it lists are the ones twexport sends, in order.
TEST(TwdumpMessages, AgreesWithTheExporterOnDamagedCheckpoints) {
    std::string chain;
    for (const char* subject : {"FIRST", "SECOND", "THIRD"}) {
        RbbsMessage m;
        m.subject = subject;
        m.text = std::string("Hi\xE3");
        chain += messageRecords(m);
    }
    const std::string messages = chain + blankRecord() + highWaterMarkRecord();  // records 2 to 9
    struct Case {
        const char* what;
        int firstHeader, nextFree;
        std::string readAs;  // the plain dump's line for the values in force, "" when none
        std::vector<std::string> sent;
    } cases[] = {
        {"first header record 0",
         0,
         8,
         "  damaged: read as first header record 2, next free record 8\n",
         {"FIRST", "SECOND", "THIRD"}},
        {"first header record negative",
         -3,
         6,
         "  damaged: read as first header record 2, next free record 6\n",
         {"FIRST", "SECOND"}},
        {"first and next free record 1",
         1,
         1,
         "  damaged: read as first header record 2, next free record 2\n",
         {}},
        {"next free below the first header",
         4,
         3,
         "  damaged: read as first header record 4, next free record 4\n",
         {}},
        {"next free past the end", 2, 300, "", {"FIRST", "SECOND", "THIRD"}},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        makeDirectory(dir.at("ECHO"));
        writeFile(dir.at("MESSAGES"),
                  checkpointRecord(3, c.firstHeader, c.nextFree, 9, 23) + messages);
        writeFile(dir.at("TIDEWICK.CFG"),
                  "Jane Doe\nJANE DOE\n1:234/5\nOur Board\nECHO,MESSAGES,,100,ECHO,\n");

        const ProgramRun dump = runProgram(dir.path, TWDUMP_PATH, {"messages", "MESSAGES"});
        ASSERT_EQ(dump.exitCode, 0) << c.what << dump.errors;
        const std::size_t damaged = dump.output.find("  damaged: ");
        EXPECT_EQ(damaged == std::string::npos
                      ? ""
                      : dump.output.substr(damaged, dump.output.find('\n', damaged) - damaged + 1),
                  c.readAs)
            << c.what;
        const std::string walked = dump.output.substr(0, dump.output.find("\nnext free record "));
        std::vector<std::string> listed;
        for (std::size_t at = walked.find(", active, native"); at != std::string::npos;
             at = walked.find(", active, native", at + 1)) {
            const std::size_t subject = walked.find("subject \"", at) + 9;
            listed.push_back(walked.substr(subject, walked.find('"', subject) - subject));
        }
        EXPECT_EQ(listed, c.sent) << c.what << "\n" << dump.output;

        const ProgramRun run = runProgram(dir.path, TWEXPORT_PATH, {"TIDEWICK.CFG"});
        EXPECT_EQ(run.exitCode, c.sent.empty() ? 0 : 2) << c.what << run.output;
        std::vector<std::string> sent;
        for (int n = 2; n <= 4; ++n) {
            const std::string path = dir.at("ECHO/" + std::to_string(n) + ".msg");
            struct stat st {};
            if (::stat(path.c_str(), &st) != 0) continue;
            const std::string stored = readFile(path);
            sent.push_back(tw::upperAscii(stored.substr(72, stored.find('\0', 72) - 72)));
        }
        EXPECT_EQ(sent, c.sent) << c.what << "\n" << run.output;
    }
}

TEST(TwdumpStoredMessage, ShowsHeaderAttributesAndVisibleText) {
    StoredMessage m;
    m.from = "Jane Doe";
    m.to = std::string(35, 'T');      // the longest name with its NUL
    m.date = "05 Mar 91  14:22:07Z";  // fills the field, no NUL
    m.subject = "Tab\there \\ \"q\"";
    m.timesRead = 4;
    m.cost = 7;
    m.origZone = 1;
    m.origNet = 234;
    m.origNode = 5;
    m.destZone = 2;
    m.destNet = 250;
    m.destNode = 10;
    m.destPoint = 3;
    m.replyTo = 12;
    m.nextReply = 0xFFFF;
    m.attribute = 0x8493;
    m.garbage = 'G';
    m.body = std::string(
        "\x01MSGID: 1:234/5 1a2b\rHello\r\nworld\x8D\x7F\rlone\n\x01PATH: 234/5\r\0", 55);
    const std::string image = storedMessageImage(m);
    EXPECT_EQ(
        dumpStoredMessage(bytesOf(image), false),
        "from              \"Jane Doe\"\n"
        "to                \"TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT\"\n"
        "subject           \"Tab\\x09here \\\\ \\\"q\\\"\"\n"
        "date              \"05 Mar 91  14:22:07Z\" (fills the field, no NUL)\n"
        "origin            1:234/5.0\n"
        "destination       2:250/10.3\n"
        "times read        4\n"
        "cost              7\n"
        "origin zone       1\n"
        "origin net        234\n"
        "origin node       5\n"
        "origin point      0\n"
        "destination zone  2\n"
        "destination net   250\n"
        "destination node  10\n"
        "destination point 3\n"
        "reply to          12\n"
        "next reply        -1\n"
        "attribute         0x8493 Private Crash FileAttached KillSent Reserved FileUpdateRequest\n"
        "text: 55 bytes, 6 lines, 2 control lines\n"
        "  | ^AMSGID: 1:234/5 1a2b<CR>\n"
        "  | Hello<CR><LF>\n"
        "  | world\\x8d\\x7f<CR>\n"
        "  | lone<LF>\n"
        "  | ^APATH: 234/5<CR>\n"
        "  | \\x00\n");
    EXPECT_EQ(
        dumpStoredMessage(bytesOf(image), true),
        "{\"from\":\"Jane Doe\",\"to\":\"TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT\","
        "\"subject\":\"Tab\\there \\\\ \\\"q\\\"\",\"date\":\"05 Mar 91  14:22:07Z\","
        "\"timesRead\":4,\"cost\":7,\"origZone\":1,\"origNet\":234,\"origNode\":5,"
        "\"origPoint\":0,\"destZone\":2,\"destNet\":250,\"destNode\":10,\"destPoint\":3,"
        "\"replyTo\":12,\"nextReply\":-1,\"attribute\":33939,"
        "\"attributeNames\":[\"Private\",\"Crash\",\"FileAttached\",\"KillSent\",\"Reserved\","
        "\"FileUpdateRequest\"],"
        "\"text\":\"\\u0001MSGID: 1:234/5 1a2b\\rHello\\r\\nworld\\u008d\\u007f\\rlone\\n"
        "\\u0001PATH: 234/5\\r\\u0000\","
        "\"controlLines\":[\"MSGID: 1:234/5 1a2b\",\"PATH: 234/5\"]}");
}

TEST(TwdumpStoredMessage, NamesEveryAttributeBit) {
    StoredMessage m;
    // All 16 bits set must give 16 names, so a bit without a name or two names in the wrong order
    // would fail.
    m.attribute = 0xFFFF;
    const std::string plain = dumpStoredMessage(bytesOf(storedMessageImage(m)), false);
    EXPECT_NE(plain.find("attribute         0xFFFF Private Crash Received Sent FileAttached "
                         "InTransit Orphan KillSent Local HoldForPickup Reserved FileRequest "
                         "ReturnReceiptRequest IsReturnReceipt AuditRequest FileUpdateRequest\n"),
              std::string::npos);
    // Zero has no names to list and must say so; the default message also has an empty body, which
    // gives zero lines and not one empty line.
    m.attribute = 0;
    EXPECT_NE(
        dumpStoredMessage(bytesOf(storedMessageImage(m)), false)
            .find("attribute         0x0000 (none)\ntext: 0 bytes, 0 lines, 0 control lines\n"),
        std::string::npos);
}

// A users file of 100 records in which JOHN DOE is the third probe.
std::string usersImage(std::uint8_t flags) {
    // The expected dump gives hash 8249 and step 97 for JOHN DOE. 8249 mod 100 is 49, so the first
    // record is 50; then 50 + 97 - 100 = 47, and 47 + 97 - 100 = 44. A different record count
    // would move all three probes. JOHN DOES is one letter longer, to prove that a matching
    // beginning is not taken for the name.
    return usersFileImage(100,
                          {{50, {"MARY SMITH"}}, {47, {"JOHN DOES"}}, {44, {"JOHN DOE", flags}}});
}

TEST(TwdumpUsers, ShowsHashProbesAndMailWaitingBit) {
    // The name is given in lower case and must be shown and found in upper case. Flags 0x41 and,
    // further down, 0x43 differ only in bit 0x02, the one that turns mail waiting from clear to
    // set.
    EXPECT_EQ(dumpUserLookup(bytesOf(usersImage(0x41)), "john doe", false),
              "RBBS users file: 12800 bytes, 100 records (N)\n"
              "name \"JOHN DOE\", 8 characters\n"
              "step 97, hash 8249, first record 50\n"
              "probes:\n"
              "  1. record 50: \"MARY SMITH\"\n"
              "  2. record 47: \"JOHN DOES\"\n"
              "  3. record 44: \"JOHN DOE\" (match)\n"
              "found at record 44, flags byte 0x41, mail waiting clear\n");
    EXPECT_EQ(dumpUserLookup(bytesOf(usersImage(0x43)), "JOHN DOE", true),
              "{\"fileBytes\":12800,\"records\":100,\"name\":\"JOHN DOE\",\"lookedUp\":true,"
              "\"step\":97,\"hash\":8249,\"firstRecord\":50,\"probes\":["
              "{\"record\":50,\"name\":\"MARY SMITH\",\"verdict\":\"other\"},"
              "{\"record\":47,\"name\":\"JOHN DOES\",\"verdict\":\"other\"},"
              "{\"record\":44,\"name\":\"JOHN DOE\",\"verdict\":\"match\"}],"
              "\"stoppedAt\":null,\"found\":44,\"flags\":67,\"mailWaiting\":true}");
    // An empty slot ends the lookup before the name.
    const std::string gap = usersFileImage(100, {{50, {"MARY SMITH"}}, {44, {"JOHN DOE"}}});
    EXPECT_TRUE(dumpUserLookup(bytesOf(gap), "JOHN DOE", false)
                    .ends_with("  1. record 50: \"MARY SMITH\"\n"
                               "  2. record 47: empty slot\n"
                               "not found\n"));
    EXPECT_TRUE(
        dumpUserLookup(bytesOf(gap), std::string(32, 'A'), false)
            .ends_with("not looked up (an empty name, more than 31 characters, or no record): "
                       "not found\n"));
}

TEST(Twdump, TruncatedFilesAtEveryLengthGiveAnErrorOrValidOutput) {
    const std::string messages = conferenceImage(startImportingRecord(58));
    StoredMessage m;
    m.body = "\x01MSGID: x\rBody\r";
    const std::string stored = storedMessageImage(m);
    const std::string users = usersImage(0x02).substr(0, 51 * kBoardRecordSize);
    const auto sweep = [](const std::string& image, auto dump) {
        for (std::size_t n = 0; n <= image.size(); ++n) {
            const std::string cut = image.substr(0, n);
            for (bool json : {false, true}) {
                try {
                    const std::string out = dump(bytesOf(cut), json);
                    EXPECT_FALSE(out.empty()) << n;
                    EXPECT_TRUE(!json || isJson(out)) << n << ": " << out;
                } catch (const InspectError&) {
                }
            }
        }
    };
    sweep(messages, [](auto bytes, bool json) { return dumpMessagesFile(bytes, json); });
    sweep(messages, [](auto bytes, bool json) { return dumpMessagesFile(bytes, json, true); });
    sweep(stored, [](auto bytes, bool json) { return dumpStoredMessage(bytes, json); });
    sweep(users, [](auto bytes, bool json) { return dumpUserLookup(bytes, "JOHN DOE", json); });

    EXPECT_THROW(dumpMessagesFile(bytesOf(messages.substr(0, 127)), false), InspectError);
    EXPECT_THROW(dumpStoredMessage(bytesOf(stored.substr(0, 189)), false), InspectError);
    EXPECT_NO_THROW(dumpStoredMessage(bytesOf(stored.substr(0, 190)), false));
    EXPECT_THROW(dumpUserLookup(bytesOf(users.substr(0, 127)), "A", false), InspectError);
}

TEST(Twdump, CommandLineErrorsAndExitCodes) {
    ScratchDir dir;
    writeFile(dir.at("MESSAGES"), conferenceImage(highWaterMarkRecord()));
    writeFile(dir.at("SHORT"), std::string(100, ' '));
    writeFile(dir.at("12.MSG"), storedMessageImage(StoredMessage{}));
    writeFile(dir.at("USERS"), usersImage(0));
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string err;  // the first line of standard error
    } cases[] = {
        {{}, 2, "twdump: no command\n"},
        {{"--json"}, 2, "twdump: no command\n"},
        {{"dump", dir.at("MESSAGES")}, 2, "twdump: unknown command \"dump\"\n"},
        {{"messages"}, 2, "twdump: messages takes one FILE\n"},
        {{"messages", dir.at("MESSAGES"), dir.at("USERS")}, 2, "twdump: messages takes one FILE\n"},
        {{"msg"}, 2, "twdump: msg takes at least one FILE\n"},
        {{"users", dir.at("USERS")}, 2, "twdump: users takes a FILE and a NAME\n"},
        {{"messages", dir.at("MISSING")},
         1,
         withReason("twdump: " + dir.at("MISSING") + ": cannot open the file\n",
                    kNoSuchFileReason)},
        {{"messages", dir.path},
         1,
         withReason("twdump: " + dir.path + ": cannot open the file\n", kIsADirectoryReason)},
        {{"messages", dir.at("SHORT")},
         1,
         "twdump: " + dir.at("SHORT") +
             ": not an RBBS messages file: 100 bytes, shorter than one 128-byte record\n"},
        {{"users", dir.at("SHORT"), "A"},
         1,
         "twdump: " + dir.at("SHORT") +
             ": not an RBBS users file: 100 bytes hold no record of 128 bytes\n"},
        {{"msg", dir.at("12.MSG"), dir.at("SHORT")},
         1,
         "twdump: " + dir.at("SHORT") +
             ": not a stored message: 100 bytes, shorter than the 190-byte header\n"},
        {{"messages", dir.at("messages")}, 0, ""},  // names are matched case-blind
        {{"users", dir.at("USERS"), "JOHN DOE", "--json"}, 0, ""},
        {{"messages", dir.at("MESSAGES"), "--text"}, 0, ""},
        {{"msg", dir.at("12.MSG"), "--text"}, 2, "twdump: --text goes with messages only\n"},
        {{"--text", "users", dir.at("USERS"), "JOHN DOE"},
         2,
         "twdump: --text goes with messages only\n"},
    };
    for (const auto& c : cases) {
        std::string out, err;
        EXPECT_EQ(runTwdump(c.args, out, err), c.code) << (c.args.empty() ? "" : c.args[0]);
        EXPECT_EQ(err.substr(0, err.find('\n') + 1), c.err);
        EXPECT_EQ(err.find("Usage: twdump") != std::string::npos, c.code == 2);
        EXPECT_TRUE(c.code == 1 || out.empty() == (c.code == 2)) << "usage errors show nothing";
    }

    // Several stored messages: the good ones are shown, the bad one named.
    std::string out, err;
    EXPECT_EQ(runTwdump({"msg", dir.at("12.MSG"), dir.at("SHORT"), "--json"}, out, err), 1);
    EXPECT_TRUE(isJson(out)) << out;
    EXPECT_NE(out.find("{\"file\":" + jsonString(dir.at("12.MSG")) + ",\"message\":{"),
              std::string::npos);
    EXPECT_NE(
        out.find("\"error\":\"not a stored message: 100 bytes, shorter than the 190-byte header\""),
        std::string::npos);
    out.clear();
    err.clear();
    EXPECT_EQ(runTwdump({"msg", dir.at("12.MSG"), dir.at("12.MSG")}, out, err), 0);
    EXPECT_TRUE(out.starts_with("== " + visible(dir.at("12.MSG")) +
                                " ==\nfrom              \"John Doe\"\n"));
}

// The real program on files of the wrong kind: exit code 1 and one line
// that names the file and says why, as the programs would refuse it; a
// truncated or damaged file of the right kind is shown, the fault marked.
TEST(Twdump, RefusesWhatIsNoFileOfTheKindAndMarksWhatIsDamaged) {
    ScratchDir dir;
    std::string text;
    while (text.size() < 700) text += "Dear sysop, this is a letter.\r\n";
    std::string randomBytes(5000, '\0');
    unsigned seed = 3;
    for (char& c : randomBytes) c = static_cast<char>((seed = seed * 1103515245 + 12345) >> 16);
    const std::string messages = conferenceImage(highWaterMarkRecord());
    std::string damaged = messages;
    damaged.replace(0, 128, checkpointRecord(56, 1, 0, 7, 22, '.'));
    const std::string users = usersImage(0);
    StoredMessage longDate;
    longDate.date = "05 Mar 91  14:22:07Z";
    const std::pair<const char*, std::string> files[] = {
        {"MESSAGES", messages},
        {"DAMAGED", damaged},
        {"CUT", messages.substr(0, 300)},
        {"USERS", users},
        {"USERS.CUT", users + "JOHN"},
        {"TEXT", text},
        {"RANDOM", randomBytes},
        {"EMPTY", ""},
        {"NULS", std::string(1024, '\0')},
        {"2.MSG", storedMessageImage(longDate)},
    };
    for (const auto& [name, bytes] : files) writeFile(dir.at(name), bytes);

    struct Case {
        std::string command, file;
        int code;
        std::string shown;   // in the output (exit 0)
        std::string reason;  // the whole of standard error (exit 1) behind "twdump: FILE: "
    } cases[] = {
        {"messages", "USERS", 1, "",
         "not an RBBS messages file: the highest message number field holds '        ', no number"},
        {"messages", "TEXT", 1, "",
         "not an RBBS messages file: the highest message number field holds 'Dear sys', no number"},
        {"messages", "EMPTY", 1, "", "not an RBBS messages file: empty"},
        {"messages", "NULS", 1, "",
         "not an RBBS messages file: the highest message number field holds "
         "'\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00', no number"},
        {"messages", "DAMAGED", 0, "  damaged: read as first header record 2", ""},
        {"messages", "CUT", 0, "300 bytes, 2 records and a partial record of 44 bytes", ""},
        {"msg", "RANDOM", 1, "", "not a stored message: the from field holds no NUL"},
        {"msg", "TEXT", 1, "", "not a stored message: the from field holds no NUL"},
        {"msg", "USERS", 1, "", "not a stored message: the from field holds no NUL"},
        {"msg", "2.MSG", 0, "\"05 Mar 91  14:22:07Z\" (fills the field, no NUL)", ""},
        {"users", "MESSAGES", 1, "", "not an RBBS users file: record 1 holds no user name"},
        {"users", "RANDOM", 1, "", "not an RBBS users file: record 1 holds no user name"},
        {"users", "EMPTY", 1, "", "not an RBBS users file: 0 bytes hold no record of 128 bytes"},
        {"users", "USERS.CUT", 0,
         "and a partial record of 4 bytes (not a whole number of records: twimport refuses the "
         "file)",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command + " " + c.file);
        std::vector<std::string> args{c.command, dir.at(c.file)};
        if (c.command == "users") args.push_back("JOHN DOE");
        const ProgramRun run = runProgram(dir.path, TWDUMP_PATH, args);
        EXPECT_EQ(run.exitCode, c.code);
        if (c.code == 0) {
            EXPECT_NE(run.output.find(c.shown), std::string::npos) << run.output;
            EXPECT_EQ(run.errors, "");
        } else {
            EXPECT_EQ(run.output, "");
            EXPECT_EQ(run.errors, "twdump: " + dir.at(c.file) + ": " + c.reason + "\n");
        }
    }
    for (const auto& [name, bytes] : files) EXPECT_EQ(readFile(dir.at(name)), bytes) << name;
}

// The real program on read-only files: the same output, the files unchanged.
TEST(Twdump, ProgramReadsWithoutWriting) {
    ScratchDir dir;
    const std::string messages = conferenceImage(highWaterMarkRecord());
    const std::string users = usersImage(0x41);
    const std::string stored = storedMessageImage(StoredMessage{});
    writeFile(dir.at("MESSAGES"), messages);
    writeFile(dir.at("USERS"), users);
    writeFile(dir.at("2.MSG"), stored);
    for (const char* name : {"MESSAGES", "USERS", "2.MSG"}) {
        std::filesystem::permissions(dir.at(name), std::filesystem::perms::owner_read |
                                                       std::filesystem::perms::group_read |
                                                       std::filesystem::perms::others_read);
    }

    struct Case {
        std::vector<std::string> args;
        std::string expected;
    } cases[] = {
        {{"messages", dir.at("MESSAGES")}, dumpMessagesFile(bytesOf(messages), false)},
        {{"--json", "messages", dir.at("MESSAGES")},
         dumpMessagesFile(bytesOf(messages), true) + "\n"},
        {{"messages", dir.at("MESSAGES"), "--text"},
         dumpMessagesFile(bytesOf(messages), false, true)},
        {{"--text", "--json", "messages", dir.at("MESSAGES")},
         dumpMessagesFile(bytesOf(messages), true, true) + "\n"},
        {{"users", dir.at("USERS"), "JOHN DOE"}, dumpUserLookup(bytesOf(users), "JOHN DOE", false)},
        {{"msg", dir.at("2.MSG")}, dumpStoredMessage(bytesOf(stored), false)},
    };
    for (const auto& c : cases) {
        const ProgramRun run = runProgram(dir.path, TWDUMP_PATH, c.args);
        EXPECT_EQ(run.exitCode, 0) << c.args[0] << ": " << run.errors;
        EXPECT_EQ(run.output, c.expected) << c.args[0];
    }
    EXPECT_EQ(runProgram(dir.path, TWDUMP_PATH, {}).exitCode, 2);

    EXPECT_EQ(readFile(dir.at("MESSAGES")), messages);
    EXPECT_EQ(readFile(dir.at("USERS")), users);
    EXPECT_EQ(readFile(dir.at("2.MSG")), stored);
    // Read-only files would outlive the scratch directory on Windows.
    for (const char* name : {"MESSAGES", "USERS", "2.MSG"}) {
        std::filesystem::permissions(dir.at(name), std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
    }
}

}  // namespace
}  // namespace tw::inspector
