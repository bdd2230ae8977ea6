// A sysop's mistakes, run through both real programs on a small board: a
// file that is not what the configuration says it is is refused or passed
// over, the culprit is named, and no file of the board changes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/board_builder.h"
#include "tests/support/board_invariants.h"
#include "tests/support/program_run.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_board.h"

namespace tw::testing {
namespace {

const std::string kImportBanner = "TWIMPORT v0.82b - Spryful Fido to RBBS Message Importer\n\n";
const std::string kExportBanner = "TWEXPORT v0.82b - Spryful RBBS to Fido Message Exporter\n\n";

// BOARD\MESSAGES with one native message, BOARD\USERS with two users, a
// stored message in FIDO\ECHO, and TW.CFG with one area line.
struct Board : TestBoard {
    Board() : TestBoard({"BOARD", "FIDO", "FIDO/ECHO"}) {
        RbbsMessage native;
        native.number = 4;
        native.from = "JANE DOE";
        native.text = "Hello from the board\xE3";
        writeFile(dir.at("BOARD/MESSAGES"), messagesFileImage(messageRecords(native), 4, 22, ""));
        writeFile(dir.at("BOARD/USERS"),
                  usersFileImage(10, {{1, UserRecord{"JOHN DOE"}}, {7, UserRecord{"JANE DOE"}}}));
        StoredMessage stored;
        stored.body = "Hi there\r\n";
        writeFile(dir.at("FIDO/ECHO/2.MSG"), storedMessageImage(stored));
    }
    void config(const std::string& areaLine) const {
        writeConfiguration("TW.CFG", "Alice Sysop\nJohn Doe\n1:250/10\nOrigin line\n",
                           areaLine + "\n");
    }
    ProgramRun run(const char* program) const { return runIn(program, {"TW.CFG"}); }
};

std::string pseudoRandomBytes(std::size_t n) {
    std::string bytes(n, '\0');
    unsigned seed = 7;
    for (char& c : bytes) c = static_cast<char>((seed = seed * 1103515245 + 12345) >> 16);
    return bytes;
}

TEST(RefusedInput, AMessagesFileThatIsNoneIsRefusedByBothPrograms) {
    std::string text;
    while (text.size() < 600) text += "This is no messages file.\r\n";
    // Record 1 of a board's file, its next free record field widened into
    // the last record field: the digits would be read as one number.
    std::string runOn = checkpointRecord(4, 2, 4, 22, 21, '.');
    runOn.replace(74, 14, "      42      ");
    std::string outOfRange = checkpointRecord(4, 2, 4, 22, 21, '.');
    outOfRange.replace(74, 7, "  40000");

    struct Case {
        const char* what;
        std::string messagesField;  // as the area line names it
        std::string image;          // written there, unless empty and named MESSAGES
        std::string reason;
    } cases[] = {
        {"the users file, two fields swapped", "BOARD\\USERS", "",
         "the highest message number field holds 'JOHN DOE', no number"},
        {"empty", "BOARD\\EMPTY", "", "empty"},
        {"half a record", "BOARD\\HALF", std::string(64, '7'),
         "64 bytes, shorter than one 128-byte record"},
        {"a text file", "BOARD\\TEXT", text,
         "the highest message number field holds 'This is ', no number"},
        {"random bytes", "BOARD\\RANDOM", pseudoRandomBytes(5000),
         "the highest message number field holds "
         "'lNt\\x92\\x13%\".', no number"},
        {"NULs", "BOARD\\NULS", std::string(2048, '\0'),
         "the highest message number field holds "
         "'\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00', no number"},
        {"a number running into the next field", "BOARD\\RUNON", runOn,
         "the next free record field holds '      4', no number"},
        {"a number no 16-bit field holds", "BOARD\\RANGE", outOfRange,
         "the next free record 40000 is no 16-bit number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Board board;
        const bool swapped = c.messagesField == "BOARD\\USERS";
        board.config("ECHO," + c.messagesField + (swapped ? ",BOARD\\MESSAGES" : ",BOARD\\USERS") +
                     ",100,FIDO\\ECHO,");
        if (!swapped) {
            std::string host = c.messagesField;
            host[5] = '/';
            writeFile(board.dir.at(host), c.image);
        }
        const BoardSnapshot before = snapshotBoard(board.dir.path);
        const std::string error = "\nError: RBBS Messages File " + c.messagesField +
                                  " Is Not a Messages File (" + c.reason + ")\n";

        const ProgramRun imported = board.run(TWIMPORT_PATH);
        EXPECT_EQ(imported.exitCode, 1);
        EXPECT_EQ(imported.output,
                  kImportBanner + "Scanning Area ECHO [ FIDO\\ECHO ]: 1 New Message\n" + error);
        EXPECT_EQ(snapshotBoard(board.dir.path), before);

        const ProgramRun exported = board.run(TWEXPORT_PATH);
        EXPECT_EQ(exported.exitCode, 1);
        EXPECT_EQ(exported.output,
                  kExportBanner + "Scanning Area ECHO [ " + c.messagesField + " ]: " + error);
        EXPECT_EQ(snapshotBoard(board.dir.path), before);
    }
}

// Replaces the first occurrence of what in text.
std::string replaced(std::string text, const std::string& what, const std::string& by) {
    const std::size_t at = text.find(what);
    EXPECT_NE(at, std::string::npos) << what;
    if (at != std::string::npos) text.replace(at, what.size(), by);
    return text;
}

TEST(RefusedInput, AFileThatIsNoStoredMessageIsLeftInPlace) {
    StoredMessage fullFrom;
    fullFrom.from = std::string(36, 'F');  // fills its field: no NUL
    StoredMessage fullTo;
    fullTo.to = std::string(40, 'T');
    StoredMessage fullSubject;
    fullSubject.subject = std::string(72, 'S');
    std::string text;
    while (text.size() < 900) text += "Dear sysop, this is a letter.\r\n";
    struct Case {
        const char* what;
        std::string image;
        std::string reason;
    } cases[] = {
        {"5000 random bytes", pseudoRandomBytes(5000), "the from field holds no NUL"},
        {"a text file", text, "the from field holds no NUL"},
        {"a from name that fills its field", storedMessageImage(fullFrom),
         "the from field holds no NUL"},
        {"a to name that fills its field", storedMessageImage(fullTo), "the to field holds no NUL"},
        {"a subject that fills its field", storedMessageImage(fullSubject),
         "the subject field holds no NUL"},
    };
    // The same board without the file is the reference: everything else
    // ends byte for byte as there, and the file stays as it was.
    for (const bool optionF : {false, true}) {
        const std::string areaLine = std::string("ECHO,BOARD\\MESSAGES,BOARD\\USERS,") +
                                     (optionF ? "1" : "100") + ",FIDO\\ECHO," +
                                     (optionF ? "F" : "");
        Board reference;
        reference.config(areaLine);
        StoredMessage fourth;
        fourth.to = "Jane Doe";
        fourth.body = "Fourth\r\n";
        writeFile(reference.dir.at("FIDO/ECHO/4.MSG"), storedMessageImage(fourth));
        const ProgramRun expected = reference.run(TWIMPORT_PATH);
        ASSERT_EQ(expected.exitCode, 0);
        BoardSnapshot after = snapshotBoard(reference.dir.path);

        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (optionF ? ", option F" : ""));
            Board board;
            board.config(areaLine);
            writeFile(board.dir.at("FIDO/ECHO/4.MSG"), storedMessageImage(fourth));
            writeFile(board.dir.at("FIDO/ECHO/3.MSG"), c.image);
            const std::string warning =
                "\nWarning: Fido Message File FIDO\\ECHO\\3.MSG Is Not a Stored "
                "Message (" +
                c.reason + ")... Skipped\n";

            const ProgramRun run = board.run(TWIMPORT_PATH);
            EXPECT_EQ(run.exitCode, 0);
            // Under F the scan reads the headers and says it there; else
            // the import does.
            EXPECT_EQ(
                run.output,
                optionF
                    ? replaced(expected.output, "[ FIDO\\ECHO ]: ", "[ FIDO\\ECHO ]: " + warning)
                    : replaced(replaced(expected.output, "2 New Messages", "3 New Messages"),
                               "  Importing New FidoNet Messages...",
                               "  Importing New FidoNet Messages..." + warning));
            BoardSnapshot withFile = after;
            withFile["FIDO/ECHO/3.MSG"] = c.image;
            EXPECT_EQ(snapshotBoard(board.dir.path), withFile);

            // A caller's reply goes out numbered above the file, which the
            // exporter leaves alone.
            RbbsMessage reply;
            reply.from = "JANE DOE";
            reply.text = "Thanks\xE3";
            enterNativeMessage(board.dir.at("BOARD/MESSAGES"), reply);
            const ProgramRun exported = board.run(TWEXPORT_PATH);
            EXPECT_EQ(exported.exitCode, 2) << exported.output;
            EXPECT_EQ(readFile(board.dir.at("FIDO/ECHO/3.MSG")), c.image);
            EXPECT_TRUE(exists(board.dir.at(optionF ? "FIDO/ECHO/5.msg" : "FIDO/ECHO/4.msg")));
        }
    }
}

// A stored message of length bytes whose text is "x" and blanks up to
// textEnd, then NUL bytes: the largest text that still fits 255 records
// without option U, since blanks are never wrapped.
std::string paddedMessage(std::size_t textEnd, std::size_t length) {
    StoredMessage m;
    m.body = "x" + std::string(textEnd - kStoredHeaderSize - 1, ' ');
    std::string image = storedMessageImage(m);
    image.resize(length, '\0');
    return image;
}

TEST(RefusedInput, AStoredMessageTooLargeToImportIsToldByItsSize) {
    constexpr std::size_t kBound = 32506;  // without options U and C
    constexpr std::int64_t kHuge = std::int64_t{2} << 30;
    StoredMessage controlLines;  // what option U drops
    while (controlLines.body.size() < 200000) controlLines.body += "\x01Via 1:250/10 @20261224\r";
    controlLines.body += "Hello\r\n";
    struct Case {
        const char* what;
        const char* options;
        std::string image;    // written as 3.MSG
        std::int64_t length;  // 3.MSG made this long (sparse, a letter at its end), or 0
        bool imported;
    } cases[] = {
        {"text up to the bound", "", paddedMessage(kBound, kBound), 0, true},
        {"text one byte beyond", "", paddedMessage(kBound + 1, kBound + 1), 0, false},
        {"text up to the bound, 100000 NULs behind", "", paddedMessage(kBound, kBound + 100000), 0,
         true},
        // The text ends at its first NUL: what stands behind it is no text,
        // however long the file.
        {"2 GB, an empty text and NULs behind it", "", storedMessageImage(StoredMessage{}), kHuge,
         true},
        {"200000 bytes of control lines under U", "U", storedMessageImage(controlLines), 0, true},
        {"2 GB under U", "U", storedMessageImage(StoredMessage{}), kHuge, true},
        {"a text of 2 MiB under U", "U", paddedMessage(190 + (2 << 20), 190 + (2 << 20)), 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string areaLine =
            std::string("ECHO,BOARD\\MESSAGES,BOARD\\USERS,100,FIDO\\ECHO,") + c.options;
        Board board;
        board.config(areaLine);
        const std::string name = board.dir.at("FIDO/ECHO/3.MSG");
        writeFile(name, c.image);
        // A sparse file: a hole, then a letter at the very end.
        if (c.length != 0) {
            std::filesystem::resize_file(name, static_cast<std::uintmax_t>(c.length - 1));
            std::FILE* f = std::fopen(name.c_str(), "ab");
            ASSERT_NE(f, nullptr);
            std::fputc('x', f);
            std::fclose(f);
        }

        // The reference: the same board without 3.MSG, or with 3.MSG cut to
        // what the import takes of it.
        Board reference;
        reference.config(areaLine);
        if (c.imported) {
            const std::size_t nul = c.image.find('\0', kStoredHeaderSize);
            writeFile(reference.dir.at("FIDO/ECHO/3.MSG"), c.image.substr(0, nul));
        }
        const ProgramRun expected = reference.run(TWIMPORT_PATH);
        ASSERT_EQ(expected.exitCode, 0);

        const ProgramRun run = board.run(TWIMPORT_PATH);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_LT(largestChildResidentSetKiB(), 256 * 1024);
        if (c.imported) {
            EXPECT_EQ(run.output, expected.output);
            EXPECT_EQ(snapshotBoard(board.dir.path), snapshotBoard(reference.dir.path));
            continue;
        }
        const std::string warning =
            "\nWarning: Fido Message File FIDO\\ECHO\\3.MSG Too Large... Skipped\n";
        EXPECT_EQ(run.output,
                  replaced(replaced(expected.output, "1 New Message\n", "2 New Messages\n"),
                           "  Importing New FidoNet Messages...",
                           "  Importing New FidoNet Messages..." + warning));
        // The file is left as it was: its length, its first and last bytes.
        EXPECT_EQ(std::filesystem::file_size(name),
                  static_cast<std::uintmax_t>(
                      c.length != 0 ? c.length : static_cast<std::int64_t>(c.image.size())));
        std::string head(c.image.size(), '\0');
        std::FILE* f = std::fopen(name.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(std::fread(head.data(), 1, head.size(), f), head.size());
        std::fseek(f, -1, SEEK_END);
        const int last = std::fgetc(f);
        std::fclose(f);
        EXPECT_EQ(head, c.image);
        EXPECT_EQ(last, c.length != 0 ? 'x' : static_cast<unsigned char>(c.image.back()));
        std::filesystem::rename(name, board.dir.at("3.MSG.KEPT"));
        EXPECT_EQ(snapshotBoard(board.dir.path + "/BOARD"),
                  snapshotBoard(reference.dir.path + "/BOARD"));
        EXPECT_EQ(snapshotBoard(board.dir.path + "/FIDO"),
                  snapshotBoard(reference.dir.path + "/FIDO"));
        std::filesystem::rename(board.dir.at("3.MSG.KEPT"), name);

        // The exporter numbers a caller's reply above the file, which it
        // never reads.
        RbbsMessage reply;
        reply.from = "JANE DOE";
        reply.text = "Thanks\xE3";
        enterNativeMessage(board.dir.at("BOARD/MESSAGES"), reply);
        const ProgramRun exported = board.run(TWEXPORT_PATH);
        EXPECT_EQ(exported.exitCode, 2) << exported.output;
        EXPECT_TRUE(exists(board.dir.at("FIDO/ECHO/" + createdName("4.MSG"))));
        EXPECT_EQ(std::filesystem::file_size(name),
                  static_cast<std::uintmax_t>(
                      c.length != 0 ? c.length : static_cast<std::int64_t>(c.image.size())));
        EXPECT_LT(largestChildResidentSetKiB(), 256 * 1024);
    }
}

}  // namespace
}  // namespace tw::testing
