// End-to-end runs of the real twimport on scratch boards: console transcript
// and resulting files compared byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "tests/support/board_builder.h"
#include "tests/support/host_texts.h"
#include "tests/support/host_skips.h"
#include "tests/support/board_invariants.h"
#include "tests/support/program_run.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_board.h"

namespace tw::testing {
namespace {

// The NUL that ends a stored message's text, kept in the last line-end
// group of an imported text.
const std::string kTextEnd(1, '\0');

const std::string kBanner = "TWIMPORT v0.82b - Spryful Fido to RBBS Message Importer\n\n";

std::string step(const std::string& text, const std::string& result) {
    return "  " + text + "...\b\b\b: " + result + "\n";
}

// A board in a scratch directory: BOARD\MESSAGES, BOARD\USERS and FidoNet
// directories below FIDO, configured by TW.CFG.
struct Board : TestBoard {
    Board() : TestBoard({"BOARD"}) {}

    void config(const std::vector<std::string>& areaLines) {
        std::string text;
        for (const auto& line : areaLines) text += line + "\n";
        writeConfiguration("TW.CFG",
                           "; Tidewick test board\nAlice Sysop\nJohn Doe\n1:250/10\nOrigin line\n", text);
    }
    std::string fido(const std::string& area) const { return dir.at("FIDO/" + area); }
    void stored(const std::string& area, int n, const std::string& image) {
        makeDirectory(fido(area));
        writeFile(fido(area) + "/" + std::to_string(n) + ".MSG", image);
    }
    std::vector<std::string> listing(const std::string& area) const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(fido(area)))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    ProgramRun import(std::vector<std::string> extra = {}) const {
        extra.insert(extra.begin(), "tw.cfg");
        return runIn(TWIMPORT_PATH, extra);
    }
    std::string messages() const { return readFile(dir.at("BOARD/MESSAGES")); }
    std::string users() const { return readFile(dir.at("BOARD/USERS")); }
};

// The header-copy line of a stored message, escaped as the board keeps it.
std::string copyLine(const StoredMessage& m) {
    std::string line = "\x01";
    for (char c : storedHeader(m)) {
        if (c == '\xE3') {
            line += "\x01\x1C";
        } else if (c == '\x01') {
            line += "\x01\xFE";
        } else {
            line += c;
        }
    }
    return line + "\xE3";
}

// The RBBS message that a stored message becomes (default header fields).
RbbsMessage imported(int number, const std::string& text) {
    RbbsMessage m;
    m.number = number;
    m.from = "JOHN DOE";
    m.to = "ALL";
    m.time = "14:22:07";
    m.imported = true;
    m.date = "03-05-91";
    m.subject = "HELLO";
    m.password = "^LSXJ^";
    m.text = text;
    m.recordCountText = tw::numberText(recordCountOf(m));
    return m;
}

// A message that an earlier run imported.
RbbsMessage old(int number) {
    RbbsMessage m;
    m.number = number;
    m.imported = true;
    m.text = "old " + std::to_string(number) + "\xE3";
    return m;
}

// A caller's post, not exported yet.
RbbsMessage post(int number) {
    RbbsMessage m;
    m.number = number;
    m.subject = "POST";
    m.text = "post " + std::to_string(number) + "\xE3";
    return m;
}

// A messages file image whose record 1 carries the board's own bytes ('.').
std::string boardImage(const std::vector<RbbsMessage>& chain, int highest, int lastRecord,
                       int capacity, const std::string& atNextFree = highWaterMarkRecord()) {
    std::string records;
    for (const auto& m : chain) records += messageRecords(m);
    std::string image = messagesFileImage(records, highest, lastRecord, atNextFree, capacity);
    const int nextFree = 2 + static_cast<int>(records.size() / 128);
    image.replace(0, 128, checkpointRecord(highest, 2, nextFree, lastRecord, capacity, '.'));
    return image;
}

StoredMessage storedWith(const std::string& body) {
    StoredMessage m;
    m.body = body;
    return m;
}

// The pack passes over the caller's post 11, which has not left yet.
TEST(ImporterRun, EchoAreaWithPack) {
    Board board;
    board.config({"ECHO,BOARD\\MESSAGES,,3,FIDO\\ECHO,"});
    writeFile(board.dir.at("BOARD/MESSAGES"),
              boardImage({old(10), post(11), old(12)}, 12, 30, 23));
    const StoredMessage first = storedWith(std::string("First\r\n\0", 8));
    const StoredMessage second = storedWith("Second  \r\n\x01PID: x\r\n");
    board.stored("ECHO", 1, "not a message");
    board.stored("ECHO", 2, storedMessageImage(first));
    board.stored("ECHO", 3, storedMessageImage(second));

    const ProgramRun run = board.import();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, kBanner + "Scanning Area ECHO [ FIDO\\ECHO ]: 2 New Messages\n" +
                              step("Counting Active RBBS Messages", "3 Messages Found") +
                              step("Packing RBBS Messages File", "2 Messages Removed") +
                              step("Importing New FidoNet Messages", "2 Messages Imported") +
                              "  Updating RBBS Messages File... Done\n"
                              "Processing of Area ECHO Complete\n\n");
    const RbbsMessage m13 = imported(13, copyLine(first) + "First\xE3\x01\r\n" + kTextEnd + "\xE3");
    const RbbsMessage m14 =
        imported(14, copyLine(second) + "Second\xE3\x01  \r\n\xE3\x01\x01PID: x\xE3\x01\r\n" +
                         kTextEnd + "\xE3");
    // Records 2-3 the post 11, 4-6 message 13, 7-9 message 14; 20 records in
    // use at least, so the last record is 22.
    EXPECT_EQ(board.messages(), boardImage({post(11), m13, m14}, 14, 22, 23));
    EXPECT_TRUE(board.listing("ECHO").empty());
}

TEST(ImporterRun, NetmailAreaWithInformationBlockAndOptionU) {
    Board board;
    board.config({"NET,BOARD\\MESSAGES,,100,FIDO\\NET,M", "LOCAL,BOARD\\LOCAL,,100,FIDO\\LOCAL,U"});
    writeFile(board.dir.at("BOARD/MESSAGES"), boardImage({}, 0, 2, 20));
    writeFile(board.dir.at("BOARD/LOCAL"), boardImage({old(4)}, 4, 30, 21));
    StoredMessage net = storedWith("Hi\r\n");
    net.origNet = 104;
    net.origNode = 1;
    net.destNet = 250;
    net.destNode = 10;
    net.attribute = 0x0083;  // Private, Crash, KillSent
    board.stored("NET", 1, storedMessageImage(net));
    board.stored("LOCAL", 1, "no message in an echo area");
    board.stored("LOCAL", 7,
                 storedMessageImage(storedWith("\x01MSGID: 1:250/10 1\rHello  \r\nWorld\r\n")));

    const ProgramRun run = board.import();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, kBanner + "Scanning Area NET [ FIDO\\NET ]: 1 New Message\n" +
                              step("Counting Active RBBS Messages", "No Messages Found") +
                              step("Packing RBBS Messages File", "No Messages Removed") +
                              step("Importing New FidoNet Messages", "1 Message Imported") +
                              "  Updating RBBS Messages File... Done\n"
                              "Processing of Area NET Complete\n"
                              "Scanning Area LOCAL [ FIDO\\LOCAL ]: 1 New Message\n" +
                              step("Counting Active RBBS Messages", "1 Message Found") +
                              step("Packing RBBS Messages File", "No Messages Removed") +
                              step("Importing New FidoNet Messages", "1 Message Imported") +
                              "  Updating RBBS Messages File... Done\n"
                              "Processing of Area LOCAL Complete\n\n");

    RbbsMessage m1 = imported(1, copyLine(net) +
                                     "Origin Address ........ 104/1\xE3"
                                     "Destination Address ... 250/10\xE3"
                                     "Message Flags ......... Crash Kill \xE3\xE3"
                                     "Hi\xE3\x01\r\n" + kTextEnd + "\xE3");
    m1.status = '*';
    m1.password = "^JJLU^";
    EXPECT_EQ(board.messages(), boardImage({m1}, 1, 22, 21));
    // Option U: no header copy, the control line dropped, plain line ends.
    EXPECT_EQ(readFile(board.dir.at("BOARD/LOCAL")),
              boardImage({old(4), imported(5, "Hello\xE3World\xE3")}, 5, 22, 22));
    EXPECT_TRUE(board.listing("NET").empty());
    EXPECT_TRUE(board.listing("LOCAL").empty());
}

// Netmail that passes through this node stays in the netmail directory,
// untouched, for the tosser to forward: never imported, counted, deleted or
// listed as new; every run says how many it left. Mail for this node is
// imported as ever, and the information block names whole addresses.
TEST(ImporterRun, NetmailForOtherNodesStaysForTheTosser) {
    // Through 1:250/10 from 1:234/7 to 2:250/99, InTransit; and one without INTL.
    StoredMessage transit =
        storedWith(std::string("\x01INTL 2:250/99 1:234/7\rPass it on\r\0", 35));
    transit.origNet = 234;
    transit.origNode = 7;
    transit.destNet = 250;
    transit.destNode = 99;
    transit.attribute = 0x0020;
    StoredMessage routed = transit;
    routed.body = "No INTL\r";
    routed.destNode = 98;
    // For this node, from a point in zone 2.
    StoredMessage mine = storedWith("\x01INTL 1:250/10 2:104/1\r\x01" "FMPT 3\rHi\r");
    mine.origNet = 104;
    mine.origNode = 1;
    mine.destNet = 250;
    mine.destNode = 10;
    const std::string info = "Origin Address ........ 2:104/1.3\xE3"
                             "Destination Address ... 1:250/10\xE3"
                             "Message Flags ......... <None>\xE3\xE3";
    const std::string mineBody = "\x01\x01INTL 1:250/10 2:104/1\xE3\x01\r\xE3"
                                 "\x01\x01" "FMPT 3\xE3\x01\r\xE3Hi\xE3\x01\r" + kTextEnd + "\xE3";
    const std::string warning =
        "\nWarning: 2 Fido Messages for Other Nodes... Left for the Tosser\n";
    const std::string importedOne = step("Counting Active RBBS Messages", "No Messages Found") +
                                    step("Packing RBBS Messages File", "No Messages Removed") +
                                    step("Importing New FidoNet Messages", "1 Message Imported") +
                                    "  Updating RBBS Messages File... Done\n";

    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "option F" : "messages deleted");
        Board board;
        board.config({std::string("NET,BOARD\\MESSAGES,,1,FIDO\\NET,") + (keep ? "MF" : "M")});
        writeFile(board.dir.at("BOARD/MESSAGES"), boardImage({}, 0, 2, 20));
        board.stored("NET", 2, storedMessageImage(transit));
        board.stored("NET", 3, storedMessageImage(mine));
        board.stored("NET", 4, storedMessageImage(routed));

        ProgramRun run = board.import();
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.output,
                  kBanner + "Scanning Area NET [ FIDO\\NET ]: 1 New Message\n" + warning +
                      importedOne +
                      (keep ? step("Eliminating old *.MSGs", "No Messages Deleted") : "") +
                      "Processing of Area NET Complete\n\n");
        Chain chain = readChain(board.messages());
        ASSERT_EQ(chain.messages.size(), 1u);
        EXPECT_EQ(chain.messages[0].bytes,
                  messageRecords(imported(keep ? 3 : 1, copyLine(mine) + info + mineBody)));
        EXPECT_EQ(board.listing("NET"), keep ? (std::vector<std::string>{"2.MSG", "3.MSG", "4.MSG"})
                                             : (std::vector<std::string>{"2.MSG", "4.MSG"}));
        EXPECT_EQ(readFile(board.fido("NET") + "/2.MSG"), storedMessageImage(transit));
        EXPECT_EQ(readFile(board.fido("NET") + "/4.MSG"), storedMessageImage(routed));

        // The next run lists them as new no more; the messages file is left alone.
        const std::string before = board.messages();
        run = board.import();
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.output, kBanner + "Scanning Area NET [ FIDO\\NET ]: No New Messages\n" +
                                  warning + "\n");
        EXPECT_EQ(board.messages(), before);

        // Nor do they hold up mail for this node behind them.
        board.stored("NET", 5, storedMessageImage(mine));
        run = board.import();
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.output,
                  kBanner + "Scanning Area NET [ FIDO\\NET ]: 1 New Message\n" + warning +
                      step("Counting Active RBBS Messages", "1 Message Found") +
                      step("Packing RBBS Messages File", "1 Message Removed") +
                      step("Importing New FidoNet Messages", "1 Message Imported") +
                      "  Updating RBBS Messages File... Done\n" +
                      (keep ? step("Eliminating old *.MSGs", "1 Message Deleted") : "") +
                      "Processing of Area NET Complete\n\n");
        EXPECT_EQ(board.listing("NET"), keep ? (std::vector<std::string>{"2.MSG", "4.MSG", "5.MSG"})
                                             : (std::vector<std::string>{"2.MSG", "4.MSG"}));
        chain = readChain(board.messages());
        ASSERT_EQ(chain.messages.size(), 1u);
        // (Without F the emptied conference numbers from 1 again.)
        EXPECT_EQ(chain.messages[0].number, keep ? 5 : 1);
    }
}

// A 0xE3 in a stored message's text (the code page 437 letter pi) is no
// line end of the received message and must not become one on the board.
TEST(ImporterRun, AByteE3OfTheTextNeverEndsABoardLine) {
    Board board;
    board.config({"ECHO,BOARD\\MESSAGES,,100,FIDO\\ECHO,", "LOCAL,BOARD\\LOCAL,,100,FIDO\\LOCAL,U"});
    writeFile(board.dir.at("BOARD/MESSAGES"), boardImage({}, 0, 2, 20));
    writeFile(board.dir.at("BOARD/LOCAL"), boardImage({}, 0, 2, 20));
    const StoredMessage pi = storedWith("r = 2, A = \xE3r\xFD\r\n\xE3\xE3\r\n");
    board.stored("ECHO", 2, storedMessageImage(pi));
    board.stored("LOCAL", 2, storedMessageImage(pi));

    const ProgramRun run = board.import();
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // Without option U the escape of the header copy, which a rescan undoes.
    EXPECT_EQ(board.messages(),
              boardImage({imported(1, copyLine(pi) + "r = 2, A = \x01\x1Cr\xFD\xE3\x01\r\n\xE3"
                                                     "\x01\x1C\x01\x1C\xE3\x01\r\n" +
                                                     kTextEnd + "\xE3")},
                         1, 22, 21));
    // With option U, which keeps nothing for a rescan, a plain stand-in.
    EXPECT_EQ(readFile(board.dir.at("BOARD/LOCAL")),
              boardImage({imported(1, "r = 2, A = ?r\xFD\xE3??\xE3")}, 1, 22, 21));
}

// The users file: JOHN DOE (also the sysop's users-file name) is found at
// the second probe, record 47, behind MARY at 50 (100 records).
std::string usersBefore() {
    return usersFileImage(100,
                          {{50, UserRecord{"MARY", 0x00}}, {47, UserRecord{"JOHN DOE", 0x41}}});
}
std::string usersMarked() {
    return usersFileImage(100,
                          {{50, UserRecord{"MARY", 0x00}}, {47, UserRecord{"JOHN DOE", 0x43}}});
}

TEST(ImporterRun, MailWaitingForTheAddressee) {
    struct Case {
        const char* to;
        bool marked;
    } cases[] = {
        {"Sysop", true},             // the sysop's mail goes to the sysop's users-file name
        {"alice sysop", true},       // the configured sysop name, any letter case
        {"John Doe of Home", true},  // found after probing, cut at the name marker
        {"Mary Jones", false},
        {"Nobody", false},
    };
    for (const auto& c : cases) {
        Board board;
        board.config({"ECHO,BOARD\\MESSAGES,BOARD\\USERS,100,FIDO\\ECHO,U"});
        writeFile(board.dir.at("BOARD/MESSAGES"), boardImage({}, 0, 22, 20));
        writeFile(board.dir.at("BOARD/USERS"), usersBefore());
        StoredMessage m = storedWith("x\r");
        m.to = c.to;
        board.stored("ECHO", 2, storedMessageImage(m));
        const ProgramRun run = board.import();
        EXPECT_EQ(run.exitCode, 0) << c.to;
        EXPECT_EQ(board.users(), c.marked ? usersMarked() : usersBefore()) << c.to;
    }
}

// A file named as the users file that is none is refused before anything
// is written: the stored message waits in the directory for the next run.
TEST(ImporterRun, RefusesAUsersFileThatIsNone) {
    std::string nulRecord = usersBefore();
    nulRecord.replace(6 * 128, 128, std::string(128, '\0'));
    std::string leadingBlank = usersBefore();
    leadingBlank[49 * 128] = ' ';  // " ARY" at record 50
    std::string text;  // a text file of exactly two records
    while (text.size() < 256) text += "This is no users file.\r\n";
    text.resize(256);
    std::string randomBytes(1280, '\0');
    unsigned seed = 1;
    for (char& c : randomBytes) c = static_cast<char>((seed = seed * 1103515245 + 12345) >> 16);
    const std::string messages = boardImage({old(4)}, 4, 22, 21);

    struct Case {
        const char* what;
        std::string usersField;  // as the area line names it
        std::string image;       // written at BOARD/USERS
        std::string reason;
    } cases[] = {
        {"empty", "BOARD\\USERS", "", "empty"},
        {"a partial record", "BOARD\\USERS", usersBefore() + "JOHN",
         "12804 bytes, not a whole number of 128-byte records"},
        {"the area's messages file", "BOARD\\MESSAGES", "", "record 1 holds no user name"},
        {"another messages file", "BOARD\\USERS", messages, "record 1 holds no user name"},
        {"a text file", "BOARD\\USERS", text, "record 1 holds no user name"},
        {"random bytes", "BOARD\\USERS", randomBytes, "record 1 holds no user name"},
        {"a record of NULs", "BOARD\\USERS", nulRecord, "record 7 holds no user name"},
        {"a name behind a blank", "BOARD\\USERS", leadingBlank, "record 50 holds no user name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Board board;
        board.config({"ECHO,BOARD\\MESSAGES," + c.usersField + ",100,FIDO\\ECHO,"});
        writeFile(board.dir.at("BOARD/MESSAGES"), messages);
        writeFile(board.dir.at("BOARD/USERS"), c.image);
        board.stored("ECHO", 2, storedMessageImage(storedWith("Hello\r\n")));
        const BoardSnapshot before = snapshotBoard(board.dir.path);

        const ProgramRun run = board.import();
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.output, kBanner + "Scanning Area ECHO [ FIDO\\ECHO ]: 1 New Message\n"
                                        "\nError: RBBS Users File " +
                                  c.usersField + " Is Not a Users File (" + c.reason + ")\n");
        EXPECT_EQ(snapshotBoard(board.dir.path), before);
    }
}

TEST(ImporterRun, OptionFKeepsTheDirectoryAndEliminatesOldMessages) {
    Board board;
    board.config({"NET,BOARD\\MESSAGES,,3,FIDO\\NET,MF"});
    writeFile(board.dir.at("BOARD/MESSAGES"), boardImage({old(1), old(2)}, 2, 22, 22));
    std::map<int, std::string> images;
    for (int n = 1; n <= 4; ++n) {
        images[n] = storedMessageImage(storedWith("Number " + std::to_string(n) + "\r"));
        board.stored("NET", n, images[n]);
    }
    StoredMessage attach = storedWith("");
    attach.origNet = 250;
    attach.origNode = 10;
    attach.attribute = 0x0090;  // our own file attach: never imported, never deleted
    images[5] = storedMessageImage(attach);
    board.stored("NET", 5, images[5]);

    const ProgramRun run = board.import();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, kBanner + "Scanning Area NET [ FIDO\\NET ]: 2 New Messages\n" +
                              step("Counting Active RBBS Messages", "2 Messages Found") +
                              step("Packing RBBS Messages File", "1 Message Removed") +
                              step("Importing New FidoNet Messages", "2 Messages Imported") +
                              "  Updating RBBS Messages File... Done\n" +
                              step("Eliminating old *.MSGs", "1 Message Deleted") +
                              "Processing of Area NET Complete\n\n");
    const std::string info =
        "Origin Address ........ 0/0\xE3"
        "Destination Address ... 0/0\xE3"
        "Message Flags ......... <None>\xE3\xE3";
    const StoredMessage s3 = storedWith("Number 3\r"), s4 = storedWith("Number 4\r");
    const std::string number3 = "Number 3\xE3\x01\r" + kTextEnd + "\xE3";
    const std::string number4 = "Number 4\xE3\x01\r" + kTextEnd + "\xE3";
    EXPECT_EQ(board.messages(),
              boardImage({old(2), imported(3, copyLine(s3) + info + number3),
                          imported(4, copyLine(s4) + info + number4)},
                         4, 22, 23));
    // Of the four listed messages the three highest stay.
    EXPECT_EQ(board.listing("NET"), (std::vector<std::string>{"2.MSG", "3.MSG", "4.MSG", "5.MSG"}));
    for (int n : {2, 3, 4, 5})
        EXPECT_EQ(readFile(board.fido("NET") + "/" + std::to_string(n) + ".MSG"), images[n]);

    // Nothing above the highest message number: no new messages, nothing touched.
    const std::string before = board.messages();
    const ProgramRun again = board.import();
    EXPECT_EQ(again.output, kBanner + "Scanning Area NET [ FIDO\\NET ]: No New Messages\n\n");
    EXPECT_EQ(board.messages(), before);
}

// Option F's trim deletes only stored messages that came onto the board: a
// message too large to import stays, in the run that skips it (and says
// so) and in every later run (which no longer names it: it is not new).
// The second run brings as many new messages as the limit, so its pack
// empties the conference; the messages it removed are not new again.
TEST(ImporterRun, OptionFTrimsOnlyWhatCameOntoTheBoard) {
    Board board;
    board.config({"ECHO,BOARD\\MESSAGES,,2,FIDO\\ECHO,FU"});
    writeFile(board.dir.at("BOARD/MESSAGES"), boardImage({}, 0, 22, 20));
    std::string huge;
    for (int i = 0; i < 500; ++i) huge += std::string(79, 'y') + "\r";
    const std::string hugeImage = storedMessageImage(storedWith(huge));
    board.stored("ECHO", 2, hugeImage);
    board.stored("ECHO", 3, storedMessageImage(storedWith("three\r")));
    board.stored("ECHO", 4, storedMessageImage(storedWith("four\r")));

    ProgramRun run = board.import();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output,
              kBanner + "Scanning Area ECHO [ FIDO\\ECHO ]: 3 New Messages\n" +
                  step("Counting Active RBBS Messages", "No Messages Found") +
                  step("Packing RBBS Messages File", "No Messages Removed") +
                  "  Importing New FidoNet Messages..."
                  "\nWarning: Fido Message File FIDO\\ECHO\\2.MSG Too Large... Skipped\n"
                  "\b\b\b: 2 Messages Imported\n"
                  "  Updating RBBS Messages File... Done\n" +
                  step("Eliminating old *.MSGs", "No Messages Deleted") +
                  "Processing of Area ECHO Complete\n\n");
    EXPECT_EQ(board.listing("ECHO"), (std::vector<std::string>{"2.MSG", "3.MSG", "4.MSG"}));

    board.stored("ECHO", 5, storedMessageImage(storedWith("five\r")));
    board.stored("ECHO", 6, storedMessageImage(storedWith("six\r")));
    run = board.import();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, kBanner + "Scanning Area ECHO [ FIDO\\ECHO ]: 2 New Messages\n" +
                              step("Counting Active RBBS Messages", "2 Messages Found") +
                              step("Packing RBBS Messages File", "2 Messages Removed") +
                              step("Importing New FidoNet Messages", "2 Messages Imported") +
                              "  Updating RBBS Messages File... Done\n" +
                              step("Eliminating old *.MSGs", "2 Messages Deleted") +
                              "Processing of Area ECHO Complete\n\n");
    EXPECT_EQ(board.listing("ECHO"), (std::vector<std::string>{"2.MSG", "5.MSG", "6.MSG"}));
    EXPECT_EQ(readFile(board.fido("ECHO") + "/2.MSG"), hugeImage);
    EXPECT_EQ(board.messages(),
              boardImage({imported(5, "five\xE3"), imported(6, "six\xE3")}, 6, 22, 22));
}

// Under option F a caller's post and the tosser's next stored message may
// take the same number: here post 11 stands on the board when 11.MSG and
// 12.MSG are tossed in. 11.MSG is new all the same (only 10 has come onto
// the board), and is imported under its own number beside the post; the
// trim then deletes only what reached the board. Option A's deletion by
// number takes the stored message of the imported 11, never anything of
// the post.
TEST(ImporterRun, OptionFImportsAStoredMessageWhoseNumberAPostHolds) {
    Board board;
    board.config({"ECHO,BOARD\\MESSAGES,,2,FIDO\\ECHO,FUA"});
    writeFile(board.dir.at("BOARD/MESSAGES"), boardImage({old(10), post(11)}, 11, 22, 22, blankRecord()));
    board.stored("ECHO", 10, storedMessageImage(storedWith("ten\r")));
    board.stored("ECHO", 11, storedMessageImage(storedWith("eleven\r")));
    board.stored("ECHO", 12, storedMessageImage(storedWith("twelve\r")));

    const ProgramRun run = board.import();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, kBanner + "Scanning Area ECHO [ FIDO\\ECHO ]: 2 New Messages\n" +
                              step("Counting Active RBBS Messages", "2 Messages Found") +
                              step("Packing RBBS Messages File", "1 Message Removed") +
                              step("Importing New FidoNet Messages", "2 Messages Imported") +
                              "  Updating RBBS Messages File... Done\n" +
                              step("Eliminating old *.MSGs", "1 Message Deleted") +
                              "Processing of Area ECHO Complete\n\n");
    EXPECT_EQ(board.messages(),
              boardImage({post(11), imported(11, "eleven\xE3"), imported(12, "twelve\xE3")}, 12,
                         22, 23, blankRecord()));
    EXPECT_EQ(board.listing("ECHO"), (std::vector<std::string>{"11.MSG", "12.MSG"}));

    // The board kills the imported 11; the post leaves as 13.MSG.
    std::string image = board.messages();
    const Chain chain = readChain(image);
    ASSERT_EQ(chain.messages.size(), 3u);
    image[static_cast<std::size_t>(chain.messages[1].record - 1) * 128 + 115] =
        static_cast<char>(kKilledByte);
    writeFile(board.dir.at("BOARD/MESSAGES"), image);
    EXPECT_EQ(runProgram(board.dir.path, TWEXPORT_PATH, {"tw.cfg"}).exitCode, 2);
    EXPECT_EQ(board.listing("ECHO"), (std::vector<std::string>{"12.MSG", createdName("13.MSG")}));
    EXPECT_EQ(readFile(board.fido("ECHO") + "/12.MSG"),
              storedMessageImage(storedWith("twelve\r")));
    EXPECT_EQ(readFile(board.fido("ECHO") + "/" + createdName("13.MSG")).substr(72, 5),
              std::string("Post\0", 5));
    // The killed post stays on the chain (it cannot move down over itself)
    // until the next pack.
    std::vector<std::string> left;
    for (const ChainMessage& m : readChain(board.messages()).messages)
        left.push_back(std::to_string(m.number) + (m.imported() ? " imported" : " post") +
                       (m.active() ? " active" : " killed"));
    EXPECT_EQ(left, (std::vector<std::string>{"11 post killed", "11 imported killed",
                                              "12 imported active"}));
}

// Under option F the imported messages on the chain tell how far the
// directory has come onto the board. A pack that would remove every one of
// them in a run that imports nothing (the one new message is too large)
// keeps the newest: otherwise the next run would take 5.MSG for new and
// bring it onto the board a second time. Each run says the same.
TEST(ImporterRun, OptionFKeepsTheNewestImportedMessageWhenNothingComesIn) {
    Board board;
    board.config({"ECHO,BOARD\\MESSAGES,,1,FIDO\\ECHO,FU"});
    const std::string before = boardImage({old(5)}, 5, 22, 21);
    writeFile(board.dir.at("BOARD/MESSAGES"), before);
    std::string huge;
    for (int i = 0; i < 14000; ++i) huge += std::string(79, 'y') + "\r";
    board.stored("ECHO", 5, storedMessageImage(storedWith("five\r")));
    board.stored("ECHO", 6, storedMessageImage(storedWith(huge)));

    for (int pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE(pass);
        const ProgramRun run = board.import();
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.output,
                  kBanner + "Scanning Area ECHO [ FIDO\\ECHO ]: 1 New Message\n" +
                      step("Counting Active RBBS Messages", "1 Message Found") +
                      step("Packing RBBS Messages File", "No Messages Removed") +
                      "  Importing New FidoNet Messages..."
                      "\nWarning: Fido Message File FIDO\\ECHO\\6.MSG Too Large... Skipped\n"
                      "\b\b\b: No Messages Imported\n"
                      "  Updating RBBS Messages File... Done\n" +
                      step("Eliminating old *.MSGs", "No Messages Deleted") +
                      "Processing of Area ECHO Complete\n\n");
        EXPECT_EQ(board.messages(), before);
        EXPECT_EQ(board.listing("ECHO"), (std::vector<std::string>{"5.MSG", "6.MSG"}));
    }
}

TEST(ImporterRun, OldConversionRenumbersFromTheFirstRemovedMessage) {
    Board board;
    board.config({"ECHO,BOARD\\MESSAGES,BOARD\\USERS,100,FIDO\\ECHO,U"});
    writeFile(board.dir.at("BOARD/MESSAGES"), boardImage({old(5), old(6)}, 6, 22, 22));
    writeFile(board.dir.at("BOARD/USERS"), usersBefore());
    StoredMessage toJohn = storedWith("Again\r");
    toJohn.to = "John Doe";
    board.stored("ECHO", 2, storedMessageImage(toJohn));
    board.stored("ECHO", 3, storedMessageImage(toJohn));

    const ProgramRun run = board.import({"/old"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, kBanner + "* Updating an Old Tidewick Version *\n\n" +
                              "Scanning Area ECHO [ FIDO\\ECHO ]: 2 New Messages\n" +
                              step("Counting Active RBBS Messages", "2 Messages Found") +
                              step("Packing RBBS Messages File", "2 Messages Removed") +
                              step("Importing New FidoNet Messages", "2 Messages Imported") +
                              "  Updating RBBS Messages File... Done\n"
                              "Processing of Area ECHO Complete\n\n");
    RbbsMessage m5 = imported(5, "Again\xE3"), m6 = imported(6, "Again\xE3");
    m5.to = m6.to = "JOHN DOE";
    EXPECT_EQ(board.messages(), boardImage({m5, m6}, 6, 22, 22));
    EXPECT_EQ(board.users(), usersBefore());  // no mail waiting during a conversion run

    // The follow-up run numbers on and marks mail again.
    board.stored("ECHO", 4, storedMessageImage(toJohn));
    const ProgramRun next = board.import();
    EXPECT_EQ(next.exitCode, 0);
    RbbsMessage m7 = imported(7, "Again\xE3");
    m7.to = "JOHN DOE";
    EXPECT_EQ(board.messages(), boardImage({m5, m6, m7}, 7, 22, 23));
    EXPECT_EQ(board.users(), usersMarked());
}

TEST(ImporterRun, StartImportingRecordContinuesTheNumbering) {
    Board board;
    board.config({"ECHO,BOARD\\MESSAGES,BOARD\\USERS,100,FIDO\\ECHO,U",
                  "OTHER,BOARD\\OTHER,BOARD\\USERS,100,FIDO\\OTHER,U"});
    // An empty chain with the start-importing record that a rescan leaves.
    writeFile(board.dir.at("BOARD/MESSAGES"),
              boardImage({}, 130, 22, 20, startImportingRecord(120)));
    writeFile(board.dir.at("BOARD/OTHER"), boardImage({}, 0, 22, 20));
    writeFile(board.dir.at("BOARD/USERS"), usersBefore());
    StoredMessage toJohn = storedWith("x\r");
    toJohn.to = "John Doe";
    board.stored("ECHO", 2, storedMessageImage(toJohn));
    board.stored("OTHER", 2, storedMessageImage(toJohn));

    const ProgramRun run = board.import();
    EXPECT_EQ(run.exitCode, 0);
    RbbsMessage m120 = imported(120, "x\xE3"), m1 = imported(1, "x\xE3");
    m120.to = m1.to = "JOHN DOE";
    // No high-water mark stood there at the start: the next twexport walks.
    EXPECT_EQ(board.messages(), boardImage({m120}, 120, 22, 21, blankRecord()));
    EXPECT_EQ(readFile(board.dir.at("BOARD/OTHER")), boardImage({m1}, 1, 22, 21));
    // No mark for the rest of the run, in the later area as well.
    EXPECT_EQ(board.users(), usersBefore());
}

// A caller posts over the high-water mark; mail arrives and is imported
// behind the post, twice, before twexport runs. The import must not put the
// mark back in front of the post, or twexport would take the conference as
// having nothing new and the post would never leave. Once twexport has sent
// it and left the mark, the import leaves the mark again.
TEST(ImporterRun, APostWaitingWhenTheImportStartsKeepsTheMarkAway) {
    Board board;
    board.config({"ECHO,BOARD\\MESSAGES,,100,FIDO\\ECHO,U"});
    RbbsMessage earlier = imported(1, "x\xE3");
    writeFile(board.dir.at("BOARD/MESSAGES"), boardImage({earlier}, 1, 22, 21));
    RbbsMessage post;
    post.subject = "WAITING";
    post.text = "Please send me\xE3";
    enterNativeMessage(board.dir.at("BOARD/MESSAGES"), post);
    post.number = 2;

    const auto atNextFree = [&board] { return readChain(board.messages()).atNextFree; };
    const auto twexport = [&board] { return runProgram(board.dir.path, TWEXPORT_PATH, {"tw.cfg"}); };
    board.stored("ECHO", 2, storedMessageImage(storedWith("x\r")));
    ASSERT_EQ(board.import().exitCode, 0);
    EXPECT_EQ(atNextFree(), blankRecord());
    board.stored("ECHO", 2, storedMessageImage(storedWith("x\r")));
    ASSERT_EQ(board.import().exitCode, 0);
    EXPECT_EQ(board.messages(), boardImage({earlier, post, imported(3, "x\xE3"), imported(4, "x\xE3")},
                                           4, 22, 24, blankRecord()));

    ProgramRun run = twexport();
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_NE(run.output.find(": 1 Message Exported\n"), std::string::npos) << run.output;
    EXPECT_EQ(board.listing("ECHO"), std::vector<std::string>{createdName("2.MSG")});
    EXPECT_EQ(atNextFree(), highWaterMarkRecord());

    std::filesystem::remove(board.fido("ECHO") + "/" + createdName("2.MSG"));  // sent and gone
    board.stored("ECHO", 2, storedMessageImage(storedWith("x\r")));
    ASSERT_EQ(board.import().exitCode, 0);
    EXPECT_EQ(atNextFree(), highWaterMarkRecord());
    run = twexport();
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("No New Messages"), std::string::npos) << run.output;
}

// twexport has written a caller's post, and the import runs before the
// tosser has scanned (its Sent bit is clear): the post must stay in the
// directory, uncounted, until it has been sent, and only then come onto the
// board as the imported copy. Under option F, mail tossed in behind it
// waits as well, so that the conference's numbers never pass it. Netmail
// to this node itself is the board's at once.
TEST(ImporterRun, OutgoingMailWaitsUntilTheTosserHasSentIt) {
    struct Case {
        const char* options;
        const char* postText;
        bool local;  // netmail to this node: imported at once
    } cases[] = {
        {"U", "Going out\xE3", false},
        {"MU", "104/1\xE3Going out\xE3", false},
        {"FU", "Going out\xE3", false},
        {"MU", "Going out\xE3", true},  // no address line: to this node
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.options) + (c.local ? " local" : ""));
        Board board;
        board.config({std::string("AREA,BOARD\\MESSAGES,,100,FIDO\\AREA,") + c.options});
        makeDirectory(board.fido("AREA"));
        writeFile(board.dir.at("BOARD/MESSAGES"), boardImage({}, 0, 22, 20));
        RbbsMessage post;
        post.subject = "OUTGOING";
        post.to = "REMOTE";
        post.text = c.postText;
        enterNativeMessage(board.dir.at("BOARD/MESSAGES"), post);
        ASSERT_EQ(runProgram(board.dir.path, TWEXPORT_PATH, {"tw.cfg"}).exitCode, 2);
        const std::vector<std::string> written = board.listing("AREA");
        ASSERT_EQ(written.size(), 1u);
        const std::string ownFile = board.fido("AREA") + "/" + written[0];
        const std::string outgoing = readFile(ownFile);
        const int own = std::atoi(written[0].c_str());

        StoredMessage incoming = storedWith("From afar\r");
        incoming.origNet = 104;
        incoming.origNode = 1;
        incoming.subject = "Incoming";
        board.stored("AREA", own + 1, storedMessageImage(incoming));
        const bool keep = std::string(c.options).find('F') != std::string::npos;
        ProgramRun run = board.import();
        EXPECT_EQ(run.exitCode, 0);
        const auto subjects = [&board] {
            std::vector<std::string> names;
            for (const ChainMessage& m : readChain(board.messages()).messages)
                names.push_back(m.bytes.substr(75, 8));
            return names;
        };
        using Names = std::vector<std::string>;
        if (c.local) {
            EXPECT_EQ(subjects(), (Names{"OUTGOING", "INCOMING"})) << run.output;
            continue;
        }
        if (keep) {
            EXPECT_NE(run.output.find("Scanning Area AREA [ FIDO\\AREA ]: No New Messages\n\n"
                                      "Warning: Fido Message File FIDO\\AREA\\" +
                                      std::to_string(own) +
                                      ".MSG Not Sent Yet... Later Messages Wait\n\n"),
                      std::string::npos)
                << run.output;
            EXPECT_EQ(subjects(), Names{});
        } else {
            EXPECT_NE(run.output.find("Scanning Area AREA [ FIDO\\AREA ]: 1 New Message\n"),
                      std::string::npos)
                << run.output;
            EXPECT_EQ(subjects(), Names{"INCOMING"});
        }
        EXPECT_EQ(readFile(ownFile), outgoing);

        // The tosser's scan sends it and sets its Sent bit.
        std::string sent = outgoing;
        sent[186] = static_cast<char>(sent[186] | 0x08);
        writeFile(ownFile, sent);
        run = board.import();
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(subjects(),
                  (keep ? Names{"OUTGOING", "INCOMING"} : Names{"INCOMING", "OUTGOING"}))
            << run.output;
        EXPECT_EQ(exists(ownFile), keep);
    }
}

// Mail this node wrote that still waits unsent a day after it was written
// has not been scanned by the tosser (a netmail area without the Local bit
// that crashmail looks for, or no scan in the job): the run says so once
// for the area. The normal gap between twexport and the scan says nothing.
TEST(ImporterRun, WarnsOfOwnMailWaitingUnsentForMoreThanADay) {
    using std::chrono::hours;
    struct Case {
        const char* what;
        const char* options;
        std::vector<hours> ownAges;  // own stored messages 2, 3, ... by their file time
        bool toThisNode;             // netmail to this node: local mail, imported
        std::string expected;        // the run's output behind the banner
    };
    const std::string scanning = "Scanning Area AREA [ FIDO\\AREA ]: ";
    const std::string done = step("Counting Active RBBS Messages", "No Messages Found") +
                             step("Packing RBBS Messages File", "No Messages Removed") +
                             step("Importing New FidoNet Messages", "1 Message Imported") +
                             "  Updating RBBS Messages File... Done\n";
    const std::vector<Case> cases = {
        {"fresh", "U", {hours(23)}, false, scanning + "No New Messages\n\n"},
        {"two days", "U", {hours(49)}, false,
         scanning + "No New Messages\n"
                    "\nWarning: 1 Message Written Here Waits Unsent in Area AREA for 2 Days: the "
                    "Tosser Has Not Scanned It\n\n"},
        {"two of three stale, beside new mail", "U", {hours(30), hours(5 * 24 + 2), hours(1)}, false,
         scanning + "1 New Message\n"
                    "\nWarning: 2 Messages Written Here Wait Unsent in Area AREA, the Oldest for 5 "
                    "Days: the Tosser Has Not Scanned Them\n" +
             done + "Processing of Area AREA Complete\n\n"},
        {"netmail out", "MU", {hours(25)}, false,
         scanning + "No New Messages\n"
                    "\nWarning: 1 Message Written Here Waits Unsent in Area AREA for 1 Day: the "
                    "Tosser Has Not Scanned It\n\n"},
        {"netmail to this node", "MU", {hours(72)}, true,
         scanning + "1 New Message\n" + done + "Processing of Area AREA Complete\n\n"},
        {"option F", "FU", {hours(48)}, false,
         scanning + "No New Messages\n"
                    "\nWarning: 1 Message Written Here Waits Unsent in Area AREA for 2 Days: the "
                    "Tosser Has Not Scanned It\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Board board;
        board.config({std::string("AREA,BOARD\\MESSAGES,,100,FIDO\\AREA,") + c.options});
        writeFile(board.dir.at("BOARD/MESSAGES"), boardImage({}, 0, 22, 20));
        int n = 2;
        for (const hours age : c.ownAges) {
            StoredMessage own = storedWith("Going out\r");
            own.origNet = 250;
            own.origNode = 10;
            own.destNet = c.toThisNode ? 250 : 104;
            own.destNode = c.toThisNode ? 10 : 1;
            board.stored("AREA", n, storedMessageImage(own));
            ageFile(board.fido("AREA") + "/" + std::to_string(n) + ".MSG", age);
            ++n;
        }
        if (c.ownAges.size() > 1) {
            StoredMessage incoming = storedWith("From afar\r");
            incoming.origNet = 104;
            incoming.origNode = 1;
            board.stored("AREA", n, storedMessageImage(incoming));
        }
        const ProgramRun run = board.import();
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.output, kBanner + c.expected);
    }
}

// Under option F an own file attach is never imported, so mail tossed in
// behind it comes onto the board while it waits for the tosser; other own
// mail, which is imported once sent, still holds later mail back.
TEST(ImporterRun, OptionFImportsPastAnOwnFileAttach) {
    struct Case {
        const char* what;
        std::uint16_t attribute;
        bool held;
    } cases[] = {
        {"file attach", 0x0090, false},
        {"plain netmail", 0x0000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Board board;
        board.config({"NET,BOARD\\MESSAGES,,100,FIDO\\NET,MFU"});
        writeFile(board.dir.at("BOARD/MESSAGES"), boardImage({}, 0, 22, 20));
        StoredMessage own = storedWith("C:\\FILES\\NODELIST.ZIP\r");
        own.origNet = 250;
        own.origNode = 10;
        own.destNet = 104;
        own.destNode = 1;
        own.subject = "C:\\FILES\\NODELIST.ZIP";
        own.attribute = c.attribute;
        board.stored("NET", 5, storedMessageImage(own));
        StoredMessage incoming = storedWith("From afar\r");
        incoming.origNet = 104;
        incoming.origNode = 1;
        incoming.destNet = 250;
        incoming.destNode = 10;
        incoming.subject = "Incoming";
        board.stored("NET", 6, storedMessageImage(incoming));

        const ProgramRun run = board.import();
        EXPECT_EQ(run.exitCode, 0);
        const bool laterWait = run.output.find("Later Messages Wait") != std::string::npos;
        EXPECT_EQ(laterWait, c.held) << run.output;
        const Chain chain = readChain(board.messages());
        ASSERT_EQ(chain.messages.size(), c.held ? 0u : 1u) << run.output;
        if (!c.held) {
            EXPECT_EQ(chain.messages[0].bytes.substr(75, 8), "INCOMING");
        }
        EXPECT_EQ(board.listing("NET"), (std::vector<std::string>{"5.MSG", "6.MSG"}));
    }
}

TEST(ImporterRun, SkipsStoredMessagesThatCannotBeImported) {
    Board board;
    board.config({"ECHO,BOARD\\MESSAGES,,100,FIDO\\ECHO,U"});
    writeFile(board.dir.at("BOARD/MESSAGES"), boardImage({old(7)}, 7, 22, 21));
    const std::string shortImage = storedMessageImage(storedWith("")).substr(0, 120);
    std::string huge;
    for (int i = 0; i < 500; ++i) huge += std::string(79, 'y') + "\r";
    const std::string hugeImage = storedMessageImage(storedWith(huge));
    board.stored("ECHO", 2, shortImage);
    board.stored("ECHO", 3, hugeImage);
    board.stored("ECHO", 4, storedMessageImage(storedWith("fine\r")));

    const ProgramRun run = board.import();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output,
              kBanner + "Scanning Area ECHO [ FIDO\\ECHO ]: 3 New Messages\n" +
                  step("Counting Active RBBS Messages", "1 Message Found") +
                  step("Packing RBBS Messages File", "No Messages Removed") +
                  "  Importing New FidoNet Messages..."
                  "\nWarning: Fido Message File FIDO\\ECHO\\2.MSG Too Short... Skipped\n"
                  "\nWarning: Fido Message File FIDO\\ECHO\\3.MSG Too Large... Skipped\n"
                  "\b\b\b: 1 Message Imported\n"
                  "  Updating RBBS Messages File... Done\n"
                  "Processing of Area ECHO Complete\n\n");
    // The number of a skipped message is not used up.
    EXPECT_EQ(board.messages(), boardImage({old(7), imported(8, "fine\xE3")}, 8, 22, 22));
    EXPECT_EQ(board.listing("ECHO"), (std::vector<std::string>{"2.MSG", "3.MSG"}));
    EXPECT_EQ(readFile(board.fido("ECHO") + "/2.MSG"), shortImage);
    EXPECT_EQ(readFile(board.fido("ECHO") + "/3.MSG"), hugeImage);
}

TEST(ImporterRun, RefusesANumberThatDoesNotFitTheHeader) {
    struct Case {
        std::string image;
        const char* error;
    } cases[] = {
        {boardImage({old(9999)}, 9999, 22, 21),
         "\nError: Message Number 10000 Too Large for RBBS Messages File BOARD\\MESSAGES\n"},
        // Number 0 would make the header no header: the next pack would drop it.
        {boardImage({}, 0, 22, 20, startImportingRecord(0)),
         "\nError: Message Number 0 Out of Range for RBBS Messages File BOARD\\MESSAGES\n"},
    };
    for (const auto& c : cases) {
        Board board;
        board.config({"ECHO,BOARD\\MESSAGES,,100,FIDO\\ECHO,U"});
        writeFile(board.dir.at("BOARD/MESSAGES"), c.image);
        board.stored("ECHO", 2, storedMessageImage(storedWith("x\r")));
        const ProgramRun run = board.import();
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.output.substr(run.output.find("  Importing")),
                  std::string("  Importing New FidoNet Messages...") + c.error);
        // Nothing of the message was written; the pack rewrote record 1 alone.
        EXPECT_EQ(board.messages().substr(128), c.image.substr(128));
        EXPECT_EQ(board.listing("ECHO"), (std::vector<std::string>{"2.MSG"}));
    }
}

TEST(ImporterRun, OptionLLeavesTheTossersFirstMessage) {
    Board board;
    board.config({"NET,BOARD\\MESSAGES,,100,FIDO\\NET,MLU", "ECHO,BOARD\\ECHO,,100,FIDO\\ECHO,LU"});
    writeFile(board.dir.at("BOARD/MESSAGES"), boardImage({}, 0, 22, 20));
    writeFile(board.dir.at("BOARD/ECHO"), boardImage({}, 0, 22, 20));
    const std::string first = storedMessageImage(storedWith("tosser's\r"));
    board.stored("NET", 1, first);
    board.stored("NET", 2, storedMessageImage(storedWith("x\r")));
    board.stored("ECHO", 1, first);
    board.stored("ECHO", 2, storedMessageImage(storedWith("x\r")));
    const ProgramRun run = board.import();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(board.messages(),
              boardImage({imported(1,
                                   "Origin Address ........ 0/0\xE3"
                                   "Destination Address ... 0/0\xE3"
                                   "Message Flags ......... <None>\xE3\xE3x\xE3")},
                         1, 22, 21));
    EXPECT_EQ(readFile(board.dir.at("BOARD/ECHO")), boardImage({imported(1, "x\xE3")}, 1, 22, 21));
    EXPECT_EQ(board.listing("NET"), (std::vector<std::string>{"1.MSG"}));
    // In an echo area 1.MSG is no message, L or not, and goes as always.
    EXPECT_EQ(board.listing("ECHO"), (std::vector<std::string>{}));
    EXPECT_EQ(readFile(board.fido("NET") + "/1.MSG"), first);
}

TEST(ImporterRun, UsageAndAreaFilter) {
    Board board;
    const ProgramRun usage = runProgram(board.dir.path, TWIMPORT_PATH, {});
    EXPECT_EQ(usage.exitCode, 1);
    EXPECT_EQ(usage.output, kBanner +
                                "Usage: TWIMPORT Config_File_Name [/AAreaName] [/OLD]\n"
                                "Options:\n"
                                "   /AAreaName - Process this area only\n"
                                "   /OLD       - Convert Old Tidewick configuration\n"
                                "                Use this option ONCE, ever!\n\n");

    board.config({"LOCAL,BOARD\\MESSAGES,,100,FIDO\\LOCAL,"});
    const std::string image = boardImage({}, 0, 22, 20);
    writeFile(board.dir.at("BOARD/MESSAGES"), image);
    board.stored("LOCAL", 2, storedMessageImage(storedWith("x\r")));
    const ProgramRun filtered = board.import({"/AECHO"});
    EXPECT_EQ(filtered.exitCode, 1);
    EXPECT_EQ(filtered.output, kBanner + "Can't Find Area 'ECHO' in Configuration File " + shownName("tw.cfg") + "\n");
    EXPECT_EQ(board.messages(), image);
    EXPECT_EQ(board.listing("LOCAL"), (std::vector<std::string>{"2.MSG"}));

    // An empty directory: one line, no file opened.
    std::filesystem::remove(board.fido("LOCAL") + "/2.MSG");
    const ProgramRun empty = board.import({"/alocal"});
    EXPECT_EQ(empty.output, kBanner + "Scanning Area LOCAL [ FIDO\\LOCAL ]: No New Messages\n\n");
    EXPECT_EQ(board.messages(), image);
}

std::string runawayHeader() {
    RbbsMessage m = old(3);
    m.recordCountText = "9999";
    return messageRecords(m);
}

TEST(ImporterRun, DamagedMessagesFileNeverCrashes) {
    struct Case {
        const char* what;
        std::string image;
    } cases[] = {
        {"next free 0", checkpointRecord(5, 2, 0, 10, 20)},
        {"next free negative", checkpointRecord(5, -7, -5, 10, 20)},
        {"next free beyond 32767", checkpointRecord(5, 2, 32767, 32767, 20)},
        {"first header behind next free", checkpointRecord(5, 9, 3, 10, 20) + blankRecord()},
        {"highest of 9999 and a chain of garbage",
         checkpointRecord(9999, 2, 6, 6, 20) + std::string(4 * 128, '\xE3')},
        {"record counts that run far past the end",
         checkpointRecord(3, 2, 8, 8, 20) + runawayHeader()},
        {"empty file", ""},
        {"half a record", std::string(64, '7')},
    };
    for (const auto& c : cases) {
        Board board;
        board.config({"ECHO,BOARD\\MESSAGES,,1,FIDO\\ECHO,"});
        writeFile(board.dir.at("BOARD/MESSAGES"), c.image);
        board.stored("ECHO", 2, storedMessageImage(storedWith("x\r")));
        const ProgramRun run = board.import();
        EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 1) << c.what << " " << run.exitCode;
        if (run.exitCode == 1) {
            // A refusal names its reason and leaves the stored message in place.
            EXPECT_NE(run.output.find("\nError: "), std::string::npos) << c.what;
            EXPECT_EQ(board.listing("ECHO"), (std::vector<std::string>{"2.MSG"})) << c.what;
        }
    }
}

TEST(ImporterRun, RefusesRecordsBeyond32767) {
    Board board;
    board.config({"ECHO,BOARD\\MESSAGES,,100,FIDO\\ECHO,U"});
    // Four messages that fill records 2 to 32764; the next free record is 32765.
    std::string chain;
    const int counts[] = {9999, 9999, 9999, 2766};
    for (int n = 1; n <= 4; ++n) {
        RbbsMessage m = old(n);
        m.recordCountText = std::to_string(counts[n - 1]);
        chain += messageRecords(m);
        for (int r = recordCountOf(m); r < counts[n - 1]; ++r) chain += blankRecord();
    }
    const std::string image = messagesFileImage(chain, 4, 32767, "", 24);
    ASSERT_EQ(recordOf(image, 1).substr(74, 7), " 32765 ");
    writeFile(board.dir.at("BOARD/MESSAGES"), image);
    board.stored("ECHO", 2, storedMessageImage(storedWith(std::string(260, 'z') + "\r")));

    const ProgramRun run = board.import();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output.substr(run.output.find("  Importing")),
              "  Importing New FidoNet Messages..."
              "\nError: RBBS Messages File BOARD\\MESSAGES Would Exceed 32767 Records\n");
    EXPECT_TRUE(board.messages() == image);  // the pack rewrote record 1 as it was
    EXPECT_EQ(board.listing("ECHO"), (std::vector<std::string>{"2.MSG"}));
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
        std::string from, subject;              // as received
        std::vector<std::string> lines;         // as received
        std::string boardFrom, boardSubject;    // with C
        std::vector<std::string> boardLines;    // with C
        // With characters that code page 437 lacks, which the C library's
        // iconv transliterates and Windows' best-fit tables otherwise.
        bool transliterated = false;
    };
    const Case allCases[] = {
        {"UTF-8, letters of code page 437", "Ren\xC3\xA9 M\xC3\xBCller",
         "Caf\xC3\xA9 \xE2\x80\x99n\xE2\x80\x99 more",
         {"\x01" "CHRS: UTF-8 4", "don\xE2\x80\x99t \xE2\x80\x9Cna\xC3\xAFve\xE2\x80\x9D \xC2\xBD",
          "\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90 \xE4\xB8\xAD"},
         "REN\x82 M\x81LLER", "CAF\x82 'N' MORE",
         {"\x01" "CHRS: CP437 2", "don't \"na\x8Bve\" \xAB", "\xDA\xC4\xBF ?"}},
        {"CP866, signs of code page 437", "Ivan Petrov", "\xF8 \xFB",
         {"\x01" "CHRS: CP866 2", "\xDA\xC4\xBF \xB0\xB1\xB2 \xF8\xFE"},
         "IVAN PETROV", "\xF8 \xFB",
         {"\x01" "CHRS: CP437 2", "\xDA\xC4\xBF \xB0\xB1\xB2 \xF8\xFE"}},
        {"LATIN-1, letters of code page 437", "Ren\xE9" "e", "Bient\xF4t",
         {"\x01" "CHRS: LATIN-1 2", "Gr\xFC\xDF aus K\xF6ln \xBD \xC9t\xE9"},
         "REN\x82" "E", "BIENT\x93T",
         {"\x01" "CHRS: CP437 2", "Gr\x81\xE1 aus K\x94ln \xAB \x90t\x82"}},
        {"UTF-8", "Jos\xC3\xA9 M\xC3\xBCller", "Caf\xC3\xA9 \xE2\x80\x99n\xE2\x80\x99 more",
         {"\x01" "CHRS: UTF-8 4", "don\xE2\x80\x99t \xE2\x80\x9Cna\xC3\xAFve\xE2\x80\x9D caf\xC3\xA9",
          "\xE2\x94\x80\xE2\x94\x80 \xE2\x82\xAC" "5 \xE4\xB8\xAD"},
         "JOS\x82 M\x81LLER", "CAF\x82 'N' MORE",
         {"\x01" "CHRS: CP437 2", "don't \"na\x8Bve\" caf\x82", "\xC4\xC4 EUR5 ?"}, true},
        {"CP866", "\x88\xA2\xA0\xAD \x8F\xA5\xE2\xE0\xAE\xA2", "\x8F\xE0\xA8\xA2\xA5\xE2",
         {"\x01" "CHRS: CP866 2", "\x8F\xE0\xA8\xA2\xA5\xE2, \xAC\xA8\xE0!", "\xDA\xC4\xBF"},
         "IVAN PETROV", "PRIVET",
         {"\x01" "CHRS: CP437 2", "Privet, mir!", "\xDA\xC4\xBF"}, true},
        {"LATIN-1", "Ren\xE9" "e", "\xC0 bient\xF4t",
         {"\x01" "CHRS: LATIN-1 2", "Gr\xFC\xDF aus K\xF6ln \xBD"},
         "REN\x82" "E", "? BIENT\x93T",
         {"\x01" "CHRS: CP437 2", "Gr\x81\xE1 aus K\x94ln \xAB"}, true},
        {"CP437", "Fran\x87ois", "Caf\x82",
         {"\x01" "CHRS: IBMPC 2", "\xC9\xCD\xBB \x82t\x82"},
         "FRAN\x87OIS", "CAF\x82",
         {"\x01" "CHRS: IBMPC 2", "\xC9\xCD\xBB \x82t\x82"}},
        {"no CHRS line", "John Doe", "Hello", {"caf\xC3\xA9"},
         "JOHN DOE", "HELLO", {"caf\xC3\xA9"}},
        {"invalid UTF-8", "John Doe", "Hello", {"\x01" "CHRS: UTF-8 4", "a\xC3(b \xFF\xFE c\x80"},
         "JOHN DOE", "HELLO", {"\x01" "CHRS: CP437 2", "a?(b ?? c?"}},
        {"UTF-8 cut off at the end", "John Doe", "Hello", {"\x01" "CHRS: utf-8 4", "end\xE2\x80"},
         "JOHN DOE", "HELLO", {"\x01" "CHRS: CP437 2", "end??"}},
        // 0x8D is a letter, or part of one, and ends no line: the CP866
        // capital EN at the start of a line, UTF-8 small e (D1 8D).
        {"CP866 with 0x8D", "John Doe", "Hello", {"\x01" "CHRS: CP866 2", "\x8D\xA5\xE2"},
         "JOHN DOE", "HELLO", {"\x01" "CHRS: CP437 2", "Net"}, true},
        {"UTF-8 with 0x8D", "John Doe", "Hello",
         {"\x01" "CHRS: UTF-8 4", "\xD1\x8D\xD1\x82\xD0\xBE"},
         "JOHN DOE", "HELLO", {"\x01" "CHRS: CP437 2", "e`to"}, true},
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
                      "Processing of Area " + area.name + " Complete\n";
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
        std::vector<std::string> lines;      // as received
        std::vector<std::string> boardLines;  // on the board
    };
    const Message messages[] = {
        {{"\x01" "CHRS: UTF-8 4", "caf\xC3\xA9"}, {"\x01" "CHRS: UTF-8 4", "caf\xC3\xA9"}},
        {{"\x01" "CHRS: LATIN-1 2", "\xE9t\xE9"}, {"\x01" "CHRS: LATIN-1 2", "\xE9t\xE9"}},
        {{"\x01" "CHRS: utf-8 4", "na\xC3\xAFve"}, {"\x01" "CHRS: utf-8 4", "na\xC3\xAFve"}},
        {{"\x01" "CHRS: UTF-8 4", "plain"}, {"\x01" "CHRS: CP437 2", "plain"}},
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
        transcript += std::string("Scanning Area ") + area + " [ FIDO\\" + area +
                      " ]: 4 New Messages\n" +
                      step("Counting Active RBBS Messages", "No Messages Found") +
                      step("Packing RBBS Messages File", "No Messages Removed") +
                      "  Importing New FidoNet Messages..."
                      "\nWarning: No Conversion from UTF-8 to CP437 on This Host... Imported As It Is\n"
                      "\nWarning: No Conversion from LATIN-1 to CP437 on This Host... Imported As It Is\n"
                      "\b\b\b: 4 Messages Imported\n"
                      "  Updating RBBS Messages File... Done\n"
                      "Processing of Area " + area + " Complete\n";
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
        EXPECT_EQ(readFile(board.dir.at(std::string("BOARD/") + area)), boardImage(chain, 4, 22, 24))
            << area;
    }
}
#endif  // TW_NO_ICONV_PATH

#ifdef TWIMPORT_FAULTS_PATH

// The subjects of the messages on the chain that record 1 describes, in
// chain order; a record that is no header is listed as "<broken>".
std::vector<std::string> chainSubjects(const std::string& image) {
    const std::string first = recordOf(image, 1);
    const int firstHeader = std::atoi(first.substr(67, 7).c_str());
    const int nextFree = std::atoi(first.substr(74, 7).c_str());
    std::vector<std::string> subjects;
    for (int r = firstHeader; r < nextFree;) {
        const std::string record = recordOf(image, r);
        if (record.empty()) {
            subjects.push_back("<beyond the end>");
            break;
        }
        const int number = std::atoi(record.substr(1, 4).c_str());
        const int count = std::max(1, std::atoi(record.substr(116, 4).c_str()));
        if (number == 0) {
            subjects.push_back("<broken>");
            ++r;
            continue;
        }
        std::string subject = record.substr(75, 25);
        subject.erase(subject.find_last_not_of(' ') + 1);
        subjects.push_back(subject);
        r += count;
    }
    return subjects;
}

struct CrashBoard : Board {
    CrashBoard() {
        config({"ECHO,BOARD\\MESSAGES,,100,FIDO\\ECHO,"});
        RbbsMessage a = old(10), b = old(11);
        a.subject = "OLD 10";
        b.subject = "OLD 11";
        writeFile(dir.at("BOARD/MESSAGES"), boardImage({a, b}, 11, 30, 22));
        stored("ECHO", 1, "not a message");
        for (int n = 2; n <= 5; ++n) {
            StoredMessage m = storedWith("Text of " + std::to_string(n) + "\r\n");
            m.subject = "M " + std::to_string(n);
            stored("ECHO", n, storedMessageImage(m));
        }
    }
};

std::map<std::string, long> operationCounts() {
    CrashBoard board;
    const std::string countFile = board.dir.at("counts.txt");
    const ProgramRun run = runProgram(board.dir.path, TWIMPORT_FAULTS_PATH, {"tw.cfg"},
                                 {{"TIDEWICK_FAULT_COUNT", countFile}});
    EXPECT_EQ(run.exitCode, 0);
    std::map<std::string, long> counts;
    std::istringstream in(readFile(countFile));
    std::string kind;
    long n;
    while (in >> kind >> n) counts[kind] = n;
    return counts;
}

// The import lengthens the file only for a message that does not fit before
// the last record; otherwise the first size change is the update's.
TEST(ImporterRun, LengthensTheFileOnlyWhenAMessageDoesNotFit) {
    struct Case {
        int lastRecord;
        const char* tail;
    } cases[] = {
        {2, "  Importing New FidoNet Messages...\nError: Unable to Change Messages Filesize (Injected fault)\n"},
        {30, "  Updating RBBS Messages File... \nError: Unable to Change Messages Filesize (Injected fault)\n"},
    };
    for (const auto& c : cases) {
        Board board;
        board.config({"ECHO,BOARD\\MESSAGES,,100,FIDO\\ECHO,U"});
        writeFile(board.dir.at("BOARD/MESSAGES"), boardImage({}, 0, c.lastRecord, 20));
        board.stored("ECHO", 2, storedMessageImage(storedWith("x\r")));
        const ProgramRun run = runProgram(board.dir.path, TWIMPORT_FAULTS_PATH, {"tw.cfg"},
                                     {{"TIDEWICK_FAULT", "resize:1"}});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.output.substr(run.output.size() - std::string(c.tail).size()), c.tail);
        EXPECT_EQ(board.listing("ECHO"), (std::vector<std::string>{"2.MSG"}));
    }
}

// However a run ends (killed or failing at any file operation), a rerun
// leaves every stored message on the chain once, at worst twice, and the
// board's own messages once.
TEST(ImporterRun, NothingImportedIsLostWhenARunDies) {
    const std::map<std::string, long> counts = operationCounts();
    ASSERT_GT(counts.at("any"), 10);
    struct Plan {
        std::string fault;
        long count;
    };
    std::vector<Plan> plans;
    for (long k = 1; k <= counts.at("any"); ++k) {
        plans.push_back({"any:" + std::to_string(k) + ":kill", k});
        plans.push_back({"any:" + std::to_string(k), k});
    }
    for (long k = 1; k <= counts.at("write"); ++k) {
        plans.push_back({"write:" + std::to_string(k) + ":short", k});
    }
    int twice = 0;
    for (const auto& plan : plans) {
        CrashBoard board;
        const ProgramRun died = runProgram(board.dir.path, TWIMPORT_FAULTS_PATH, {"tw.cfg"},
                                      {{"TIDEWICK_FAULT", plan.fault}});
        EXPECT_NE(died.errors.find("fault injected"), std::string::npos) << plan.fault;
        const ProgramRun rerun = board.import();
        ASSERT_EQ(rerun.exitCode, 0) << plan.fault << "\n" << rerun.output;

        const std::vector<std::string> subjects = chainSubjects(board.messages());
        std::map<std::string, int> seen;
        for (const auto& subject : subjects) ++seen[subject];
        EXPECT_EQ(seen["OLD 10"], 1) << plan.fault;
        EXPECT_EQ(seen["OLD 11"], 1) << plan.fault;
        for (int n = 2; n <= 5; ++n) {
            const int times = seen["M " + std::to_string(n)];
            EXPECT_TRUE(times == 1 || times == 2) << plan.fault << ": M " << n << " " << times;
            if (times == 2) ++twice;
        }
        EXPECT_EQ(seen.count("<broken>"), 0u) << plan.fault;
        EXPECT_EQ(subjects.size(), 2u + 4u + (seen["M 2"] - 1) + (seen["M 3"] - 1) +
                                       (seen["M 4"] - 1) + (seen["M 5"] - 1))
            << plan.fault;
        // 1.MSG may stay when the run died deleting it: a rerun with nothing
        // to import does not work on the area.
        std::vector<std::string> left = board.listing("ECHO");
        std::erase(left, "1.MSG");
        EXPECT_TRUE(left.empty()) << plan.fault;
    }
    // Runs that die between the checkpoint and the deletions import again.
    EXPECT_GT(twice, 0);
}

#endif  // TWIMPORT_FAULTS_PATH

}  // namespace
}  // namespace tw::testing
