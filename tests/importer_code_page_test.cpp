// End-to-end runs of the real twimport on mail in other character sets
// and with the bytes the board's code page gives a meaning: option C, and a
// 0xE3 in a stored message's text.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/base/bytes.h"
#include "tests/support/board_builder.h"
#include "tests/support/board_invariants.h"
#include "tests/support/host_skips.h"
#include "tests/support/host_texts.h"
#include "tests/support/importer_board.h"
#include "tests/support/program_run.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_board.h"

namespace tw::testing::importer_runs {
namespace {

// A 0xE3 in a stored message's text (the code page 437 letter pi) is no
// line end of the received message and must not become one on the board.
TEST(ImporterRun, AByteE3OfTheTextNeverEndsABoardLine) {
    Board board;
    board.config(
        {"ECHO,BOARD\\MESSAGES,,100,FIDO\\ECHO,", "LOCAL,BOARD\\LOCAL,,100,FIDO\\LOCAL,U"});
    writeFile(board.dir.at("BOARD/MESSAGES"), boardImage({}, 0, 2, 20));
    writeFile(board.dir.at("BOARD/LOCAL"), boardImage({}, 0, 2, 20));
    const StoredMessage pi = storedWith("r = 2, A = \xE3r\xFD\r\n\xE3\xE3\r\n");
    board.stored("ECHO", 2, storedMessageImage(pi));
    board.stored("LOCAL", 2, storedMessageImage(pi));

    const ProgramRun run = board.import();
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // Without option U the escape of the header copy, which a rescan undoes.
    EXPECT_EQ(board.messages(),
              boardImage({imported(1, copyLine(pi) +
                                          "r = 2, A = \x01\x1Cr\xFD\xE3\x01\r\n\xE3"
                                          "\x01\x1C\x01\x1C\xE3\x01\r\n" +
                                          kTextEnd + "\xE3")},
                         1, 22, 21));
    // With option U, which keeps nothing for a rescan, a plain stand-in.
    EXPECT_EQ(readFile(board.dir.at("BOARD/LOCAL")),
              boardImage({imported(1, "r = 2, A = ?r\xFD\xE3??\xE3")}, 1, 22, 21));
}

// The board's text of received lines, each ended by CR: without option U each line with its
// line-end group and every 0x01 doubled; with U the lines alone and control
// lines dropped.
std::string boardText(const std::vector<std::string>& lines, bool optionU) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // The last line's CR and the NUL that ends the text (the file has
        // none, it ends there) stand in the final line-end group.
        const std::string lineEnd = i + 1 < lines.size() ? "\r" : "\r" + kTextEnd;
        if (optionU) {
            if (line.starts_with('\x01')) continue;
            text += line + "\xE3";
            continue;
        }
        for (const char c : line) text += c == '\x01' ? std::string("\x01\x01") : std::string(1, c);
        text += "\xE3\x01" + lineEnd + "\xE3";
    }
    return text;
}

// A to Z and nothing else upper-cased, as the header record's names are.
std::string upperLetters(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// Mail in several character sets, imported into an area of each kind: as
// it is, with option C, with U, with C and U. The board's bytes exactly.
TEST(ImporterRun, OptionCConvertsEachMessageByItsDeclaredCharacterSet) {
    struct Case {
        const char* name;
        std::string from, subject;            // as received
        std::vector<std::string> lines;       // as received
        std::string boardFrom, boardSubject;  // with C
        std::vector<std::string> boardLines;  // with C
        // With characters that code page 437 lacks, which the C library's
        // iconv transliterates and Windows' best-fit tables otherwise.
        bool transliterated = false;
    };
    const Case allCases[] = {
        {"UTF-8, letters of code page 437",
         "Ren\xC3\xA9 M\xC3\xBCller",
         "Caf\xC3\xA9 \xE2\x80\x99n\xE2\x80\x99 more",
         {"\x01"
          "CHRS: UTF-8 4",
          "don\xE2\x80\x99t \xE2\x80\x9Cna\xC3\xAFve\xE2\x80\x9D \xC2\xBD",
          "\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90 \xE4\xB8\xAD"},
         "REN\x82 M\x81LLER",
         "CAF\x82 'N' MORE",
         {"\x01"
          "CHRS: CP437 2",
          "don't \"na\x8Bve\" \xAB", "\xDA\xC4\xBF ?"}},
        {"CP866, signs of code page 437",
         "Ivan Petrov",
         "\xF8 \xFB",
         {"\x01"
          "CHRS: CP866 2",
          "\xDA\xC4\xBF \xB0\xB1\xB2 \xF8\xFE"},
         "IVAN PETROV",
         "\xF8 \xFB",
         {"\x01"
          "CHRS: CP437 2",
          "\xDA\xC4\xBF \xB0\xB1\xB2 \xF8\xFE"}},
        {"LATIN-1, letters of code page 437",
         "Ren\xE9"
         "e",
         "Bient\xF4t",
         {"\x01"
          "CHRS: LATIN-1 2",
          "Gr\xFC\xDF aus K\xF6ln \xBD \xC9t\xE9"},
         "REN\x82"
         "E",
         "BIENT\x93T",
         {"\x01"
          "CHRS: CP437 2",
          "Gr\x81\xE1 aus K\x94ln \xAB \x90t\x82"}},
        {"UTF-8",
         "Jos\xC3\xA9 M\xC3\xBCller",
         "Caf\xC3\xA9 \xE2\x80\x99n\xE2\x80\x99 more",
         {"\x01"
          "CHRS: UTF-8 4",
          "don\xE2\x80\x99t \xE2\x80\x9Cna\xC3\xAFve\xE2\x80\x9D caf\xC3\xA9",
          "\xE2\x94\x80\xE2\x94\x80 \xE2\x82\xAC"
          "5 \xE4\xB8\xAD"},
         "JOS\x82 M\x81LLER",
         "CAF\x82 'N' MORE",
         {"\x01"
          "CHRS: CP437 2",
          "don't \"na\x8Bve\" caf\x82", "\xC4\xC4 EUR5 ?"},
         true},
        {"CP866",
         "\x88\xA2\xA0\xAD \x8F\xA5\xE2\xE0\xAE\xA2",
         "\x8F\xE0\xA8\xA2\xA5\xE2",
         {"\x01"
          "CHRS: CP866 2",
          "\x8F\xE0\xA8\xA2\xA5\xE2, \xAC\xA8\xE0!", "\xDA\xC4\xBF"},
         "IVAN PETROV",
         "PRIVET",
         {"\x01"
          "CHRS: CP437 2",
          "Privet, mir!", "\xDA\xC4\xBF"},
         true},
        {"LATIN-1",
         "Ren\xE9"
         "e",
         "\xC0 bient\xF4t",
         {"\x01"
          "CHRS: LATIN-1 2",
          "Gr\xFC\xDF aus K\xF6ln \xBD"},
         "REN\x82"
         "E",
         "? BIENT\x93T",
         {"\x01"
          "CHRS: CP437 2",
          "Gr\x81\xE1 aus K\x94ln \xAB"},
         true},
        {"CP437",
         "Fran\x87ois",
         "Caf\x82",
         {"\x01"
          "CHRS: IBMPC 2",
          "\xC9\xCD\xBB \x82t\x82"},
         "FRAN\x87OIS",
         "CAF\x82",
         {"\x01"
          "CHRS: IBMPC 2",
          "\xC9\xCD\xBB \x82t\x82"}},
        {"no CHRS line",
         "John Doe",
         "Hello",
         {"caf\xC3\xA9"},
         "JOHN DOE",
         "HELLO",
         {"caf\xC3\xA9"}},
        {"invalid UTF-8",
         "John Doe",
         "Hello",
         {"\x01"
          "CHRS: UTF-8 4",
          "a\xC3(b \xFF\xFE c\x80"},
         "JOHN DOE",
         "HELLO",
         {"\x01"
          "CHRS: CP437 2",
          "a?(b ?? c?"}},
        {"UTF-8 cut off at the end",
         "John Doe",
         "Hello",
         {"\x01"
          "CHRS: utf-8 4",
          "end\xE2\x80"},
         "JOHN DOE",
         "HELLO",
         {"\x01"
          "CHRS: CP437 2",
          "end??"}},
        // 0x8D is a letter, or part of one, and ends no line: the CP866
        // capital EN at the start of a line, UTF-8 small e (D1 8D).
        {"CP866 with 0x8D",
         "John Doe",
         "Hello",
         {"\x01"
          "CHRS: CP866 2",
          "\x8D\xA5\xE2"},
         "JOHN DOE",
         "HELLO",
         {"\x01"
          "CHRS: CP437 2",
          "Net"},
         true},
        {"UTF-8 with 0x8D",
         "John Doe",
         "Hello",
         {"\x01"
          "CHRS: UTF-8 4",
          "\xD1\x8D\xD1\x82\xD0\xBE"},
         "JOHN DOE",
         "HELLO",
         {"\x01"
          "CHRS: CP437 2",
          "e`to"},
         true},
    };
    std::vector<Case> cases;
    for (const Case& c : allCases) {
        if (kIconvTransliteration || !c.transliterated) cases.push_back(c);
    }
    const std::string count = std::to_string(cases.size());
    struct Area {
        const char* name;
        const char* options;
        bool optionC;
        bool optionU;
    };
    const Area areas[] = {{"ASIS", "", false, false},
                          {"C", "C", true, false},
                          {"U", "U", false, true},
                          {"CU", "uc", true, true}};

    Board board;
    std::vector<std::string> lines;
    for (const Area& area : areas) {
        lines.push_back(std::string(area.name) + ",BOARD\\" + area.name + ",,100,FIDO\\" +
                        area.name + "," + area.options);
        writeFile(board.dir.at(std::string("BOARD/") + area.name), boardImage({}, 0, 2, 20));
        int n = 2;
        for (const Case& c : cases) {
            StoredMessage m;
            m.from = c.from;
            m.subject = c.subject;
            for (const std::string& line : c.lines) m.body += line + "\r";
            board.stored(area.name, n++, storedMessageImage(m));
        }
    }
    board.config(lines);

    const ProgramRun run = board.import();
    EXPECT_EQ(run.exitCode, 0);
    std::string transcript = kBanner;
    for (const Area& area : areas) {
        transcript += std::string("Scanning Area ") + area.name + " [ FIDO\\" + area.name +
                      " ]: " + count + " New Messages\n" +
                      step("Counting Active RBBS Messages", "No Messages Found") +
                      step("Packing RBBS Messages File", "No Messages Removed") +
                      step("Importing New FidoNet Messages", count + " Messages Imported") +
                      "  Updating RBBS Messages File... Done\n"
                      "Processing of Area " +
                      area.name + " Complete\n";
    }
    EXPECT_EQ(run.output, transcript + "\n");

    for (const Area& area : areas) {
        SCOPED_TRACE(area.name);
        std::vector<RbbsMessage> chain;
        int inUse = 0;
        int number = 1;
        for (const Case& c : cases) {
            StoredMessage m;
            m.from = c.from;
            m.subject = c.subject;
            for (const std::string& line : c.lines) m.body += line + "\r";
            const std::string copy = area.optionU ? "" : copyLine(m);
            RbbsMessage expected = imported(
                number++, copy + boardText(area.optionC ? c.boardLines : c.lines, area.optionU));
            expected.from = area.optionC ? c.boardFrom : upperLetters(c.from);
            expected.subject = area.optionC ? c.boardSubject : upperLetters(c.subject);
            inUse += recordCountOf(expected);
            chain.push_back(expected);
        }
        const int last = 2 + std::max(inUse * 6 / 5, 20);
        const std::string image = readFile(board.dir.at(std::string("BOARD/") + area.name));
        const int messages = static_cast<int>(cases.size());
        const std::string wanted = boardImage(chain, messages, last, messages + 20);
        EXPECT_EQ(image, wanted);
        // One message at a time, so that a difference names its case.
        for (std::size_t i = 0; i < chain.size() && image != wanted; ++i) {
            const Chain read = readChain(image);
            ASSERT_EQ(read.messages.size(), chain.size());
            EXPECT_EQ(read.messages[i].bytes, messageRecords(chain[i])) << cases[i].name;
        }
        EXPECT_TRUE(board.listing(area.name).empty());
    }
}

#ifdef TW_NO_ICONV_PATH

// On a host whose C library cannot convert, option C imports each message
// as it is and says so once per set and area. Plain ASCII needs no
// conversion and is code page 437 on every host. A preloaded library takes
// iconv away.
TEST(ImporterRun, OptionCOnAHostWithoutConversionImportsAsItIs) {
    struct Message {
        std::vector<std::string> lines;       // as received
        std::vector<std::string> boardLines;  // on the board
    };
    const Message messages[] = {
        {{"\x01"
          "CHRS: UTF-8 4",
          "caf\xC3\xA9"},
         {"\x01"
          "CHRS: UTF-8 4",
          "caf\xC3\xA9"}},
        {{"\x01"
          "CHRS: LATIN-1 2",
          "\xE9t\xE9"},
         {"\x01"
          "CHRS: LATIN-1 2",
          "\xE9t\xE9"}},
        {{"\x01"
          "CHRS: utf-8 4",
          "na\xC3\xAFve"},
         {"\x01"
          "CHRS: utf-8 4",
          "na\xC3\xAFve"}},
        {{"\x01"
          "CHRS: UTF-8 4",
          "plain"},
         {"\x01"
          "CHRS: CP437 2",
          "plain"}},
    };
    const char* const areas[] = {"ONE", "TWO"};
    Board board;
    std::vector<std::string> lines;
    for (const char* area : areas) {
        lines.push_back(std::string(area) + ",BOARD\\" + area + ",,100,FIDO\\" + area + ",C");
        writeFile(board.dir.at(std::string("BOARD/") + area), boardImage({}, 0, 2, 20));
        int n = 2;
        for (const Message& message : messages) {
            StoredMessage m;
            for (const std::string& line : message.lines) m.body += line + "\r";
            board.stored(area, n++, storedMessageImage(m));
        }
    }
    board.config(lines);

    const std::vector<std::pair<std::string, std::string>> withoutConversion = {
        {"LD_PRELOAD", TW_NO_ICONV_PATH},
        // The sanitizer runtime of a sanitized build must then accept a
        // library loaded in front of it.
        {"ASAN_OPTIONS", "detect_leaks=1:verify_asan_link_order=0"}};
    const ProgramRun run = runProgram(board.dir.path, TWIMPORT_PATH, {"tw.cfg"}, withoutConversion);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    std::string transcript = kBanner;
    for (const char* area : areas) {
        transcript +=
            std::string("Scanning Area ") + area + " [ FIDO\\" + area + " ]: 4 New Messages\n" +
            step("Counting Active RBBS Messages", "No Messages Found") +
            step("Packing RBBS Messages File", "No Messages Removed") +
            "  Importing New FidoNet Messages..."
            "\nWarning: No Conversion from UTF-8 to CP437 on This Host... Imported As It Is\n"
            "\nWarning: No Conversion from LATIN-1 to CP437 on This Host... Imported As It Is\n"
            "\b\b\b: 4 Messages Imported\n"
            "  Updating RBBS Messages File... Done\n"
            "Processing of Area " +
            area + " Complete\n";
    }
    EXPECT_EQ(run.output, transcript + "\n");

    std::vector<RbbsMessage> chain;
    int number = 1;
    for (const Message& message : messages) {
        StoredMessage m;
        for (const std::string& line : message.lines) m.body += line + "\r";
        chain.push_back(imported(number++, copyLine(m) + boardText(message.boardLines, false)));
    }
    for (const char* area : areas) {
        EXPECT_EQ(readFile(board.dir.at(std::string("BOARD/") + area)),
                  boardImage(chain, 4, 22, 24))
            << area;
    }
}

#endif  // TW_NO_ICONV_PATH

}  // namespace
}  // namespace tw::testing::importer_runs
