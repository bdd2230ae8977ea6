// End-to-end runs of the real twimport on scratch boards: the console
// transcript and the resulting files compared byte for byte, for echo mail,
// netmail, the numbering and the mail that waits for the tosser.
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

// The pack passes over the caller's post 11, which has not left yet.
TEST(ImporterRun, EchoAreaWithPack) {
    Board board;
    board.config({"ECHO,BOARD\\MESSAGES,,3,FIDO\\ECHO,"});
    writeFile(board.dir.at("BOARD/MESSAGES"), boardImage({old(10), post(11), old(12)}, 12, 30, 23));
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
                                     "Hi\xE3\x01\r\n" +
                                     kTextEnd + "\xE3");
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
    StoredMessage mine = storedWith(
        "\x01INTL 1:250/10 2:104/1\r\x01"
        "FMPT 3\rHi\r");
    mine.origNet = 104;
    mine.origNode = 1;
    mine.destNet = 250;
    mine.destNode = 10;
    const std::string info =
        "Origin Address ........ 2:104/1.3\xE3"
        "Destination Address ... 1:250/10\xE3"
        "Message Flags ......... <None>\xE3\xE3";
    const std::string mineBody =
        "\x01\x01INTL 1:250/10 2:104/1\xE3\x01\r\xE3"
        "\x01\x01"
        "FMPT 3\xE3\x01\r\xE3Hi\xE3\x01\r" +
        kTextEnd + "\xE3";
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
        EXPECT_EQ(run.output,
                  kBanner + "Scanning Area NET [ FIDO\\NET ]: No New Messages\n" + warning + "\n");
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
    const auto twexport = [&board] {
        return runProgram(board.dir.path, TWEXPORT_PATH, {"tw.cfg"});
    };
    board.stored("ECHO", 2, storedMessageImage(storedWith("x\r")));
    ASSERT_EQ(board.import().exitCode, 0);
    EXPECT_EQ(atNextFree(), blankRecord());
    board.stored("ECHO", 2, storedMessageImage(storedWith("x\r")));
    ASSERT_EQ(board.import().exitCode, 0);
    EXPECT_EQ(board.messages(),
              boardImage({earlier, post, imported(3, "x\xE3"), imported(4, "x\xE3")}, 4, 22, 24,
                         blankRecord()));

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
        {"two days",
         "U",
         {hours(49)},
         false,
         scanning + "No New Messages\n"
                    "\nWarning: 1 Message Written Here Waits Unsent in Area AREA for 2 Days: the "
                    "Tosser Has Not Scanned It\n\n"},
        {"two of three stale, beside new mail",
         "U",
         {hours(30), hours(5 * 24 + 2), hours(1)},
         false,
         scanning +
             "1 New Message\n"
             "\nWarning: 2 Messages Written Here Wait Unsent in Area AREA, the Oldest for 5 "
             "Days: the Tosser Has Not Scanned Them\n" +
             done + "Processing of Area AREA Complete\n\n"},
        {"netmail out",
         "MU",
         {hours(25)},
         false,
         scanning + "No New Messages\n"
                    "\nWarning: 1 Message Written Here Waits Unsent in Area AREA for 1 Day: the "
                    "Tosser Has Not Scanned It\n\n"},
        {"netmail to this node",
         "MU",
         {hours(72)},
         true,
         scanning + "1 New Message\n" + done + "Processing of Area AREA Complete\n\n"},
        {"option F",
         "FU",
         {hours(48)},
         false,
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

}  // namespace
}  // namespace tw::testing::importer_runs
