// End-to-end runs of the real twexport on how the mail is addressed and
// flagged: netmail address lines, an area's own address, the sysop's file
// attaches and crash mail, the private bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/board_builder.h"
#include "tests/support/exporter_board.h"
#include "tests/support/host_texts.h"
#include "tests/support/program_run.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_board.h"

namespace tw::testing::exporter_runs {
namespace {

// Builds a small board in each test, runs the exporter on it and compares what it leaves behind
// with texts composed by hand. The order matters: the configuration and the board file must be on
// disk before exportRun, and the message directory is read after it. Posts go in as RbbsMessage
// records, whose first text line may be an address line, and come out as StoredMessage headers
// with a body. An expected header starts from ownHeader, which is addressed to the own node
// 1:234/5, so a test sets just the fields that its address line or sender changes. Warnings are
// checked through the console output, in the order of the posts.
TEST(ExporterEndToEndTest, NetmailAddressLinesAddressAndFlagTheMessages) {
    Board board;
    board.configure("NET,BOARD\\NETMSGS,,100,FIDO\\NET,M\n");
    // The blank before 104/1 is deliberate: leading blanks don't stop a line from being read as an
    // address. The byte E3 ends a line of the post, so "Here" is the first line of the body.
    RbbsMessage attachPost = native(6, " 104/1 attach: C:\\FILES\\A.ZIP\xE3Here\xE3");
    attachPost.from = "SYSOP";  // only the sysop may attach files
    RbbsMessage crashPost = native(5, "1/23 crash pvt\xE3Hello\xE3");
    crashPost.from = "JANE DOE";  // or send crash
    // The order of the chain, 5, 6, 7, decides the names of the stored messages: 1.MSG, 2.MSG and
    // 3.MSG.
    const std::string chain = messageRecords(crashPost) + messageRecords(attachPost) +
                              messageRecords(native(7, "No address here"));
    writeFile(board.at("BOARD/NETMSGS"), boardFile(checkpoint(7, 8, 8, 27), chain));

    const ProgramRun result = board.exportRun();
    EXPECT_EQ(
        result.output,
        std::string(kBanner) +
            walkedArea("NET", "BOARD\\NETMSGS", "FIDO\\NET", "No Messages Found", "3 Messages",
                       "\nWarning: RBBS Message 6 Attached File C:\\FILES\\A.ZIP Not Found\n") +
            "\n");
    // The 2 does not come from the warning: runs further down that warn of nothing end with 2 as
    // well.
    EXPECT_EQ(result.exitCode, 2);

    StoredMessage crash = ownHeader(0x0003);  // Crash, Private; no Local
    crash.from = "Jane Doe";
    crash.destNet = 1;
    crash.destNode = 23;
    StoredMessage attach = ownHeader(0x0110);  // FileAttached, Local
    // The post was entered as SYSOP but goes out under the sysop's real name, the same sender as
    // the crash post entered as JANE DOE.
    attach.from = "Jane Doe";
    attach.destNet = 104;
    attach.destNode = 1;
    attach.subject = "C:\\FILES\\A.ZIP";  // no such file: as written
    // The whole directory is compared, so a surplus file fails the test just as a missing one
    // does. The address lines of posts 5 and 6 are gone from the bodies, while post 7, which has
    // none, keeps its only line and goes to the own node.
    EXPECT_EQ(filesOf(board.at("FIDO/NET")),
              (std::map<std::string, std::string>{
                  {createdName("1.MSG"), netmailMessage(crash, "Hello\r\n")},
                  {createdName("2.MSG"), netmailMessage(attach, "Here\r\n")},
                  {createdName("3.MSG"), netmailMessage(ownHeader(0), "No address here\r\n")},
              }));
    // All three posts were sent, so none is left on the board: the high-water mark and blank
    // records take their place, and the first two checkpoint figures fall from 7 and 8 to 1 and 2.
    EXPECT_EQ(readFile(board.at("BOARD/NETMSGS")),
              boardFile(checkpoint(1, 2, 8, 27), highWaterMarkRecord() + blanks(6)));
}

// Five first lines go through one run, so a line read wrongly shows in its own stored message.
// Four are addresses, with or without zone, point and leading blanks; the fifth has an address and
// a flag word, but behind other text, and must stay body text.
TEST(ExporterEndToEndTest, TheFirstLineAddressesNetmailOnlyWhenItIsAnAddress) {
    Board board;
    board.configure("NET,BOARD\\NETMSGS,,100,FIDO\\NET,M\n");
    RbbsMessage crashPost = native(3, "2:250/10 crash\xE3Hi\xE3");
    // Crash is granted to the sysop alone. Under a caller's name the post would lose the flag and
    // add a warning, and the header 0x0002 expected below would not match.
    crashPost.from = "JANE DOE";
    writeFile(
        board.at("BOARD/NETMSGS"),
        boardFile(checkpoint(7, 12, 12, 29),
                  messageRecords(crashPost) + messageRecords(native(4, "250/10.3\xE3Hi\xE3")) +
                      messageRecords(native(5, "3:1/2.77 pvt\xE3Hi\xE3")) +
                      messageRecords(native(6, "Dear Bob, 1/2 crash\xE3Hi\xE3")) +
                      messageRecords(native(7, "  1:250/10.0 kill\xE3Yes\xE3")) + blanks(1)));

    const ProgramRun result = board.exportRun();
    EXPECT_EQ(result.output, std::string(kBanner) +
                                 walkedArea("NET", "BOARD\\NETMSGS", "FIDO\\NET",
                                            "No Messages Found", "5 Messages") +
                                 "\n");
    EXPECT_EQ(result.exitCode, 2);
    // Another zone: its number in the header and an INTL line first; a
    // point: its number in the header and a TOPT line. The own zone and
    // point 0 written out change nothing.
    StoredMessage otherZone = ownHeader(0x0002);
    otherZone.from = "Jane Doe";
    otherZone.destZone = 2;
    otherZone.destNet = 250;
    otherZone.destNode = 10;
    StoredMessage point = ownHeader(0);
    point.destNet = 250;
    point.destNode = 10;
    point.destPoint = 3;
    // From "3:1/2.77 pvt": pvt gives the private bit 0x0001, and the address needs both control
    // lines. INTL comes first and carries 3:1/2 without the point; the 77 goes into TOPT.
    StoredMessage both = ownHeader(0x0001);
    both.destZone = 3;
    both.destNet = 1;
    both.destNode = 2;
    both.destPoint = 77;
    // The word kill gives 0x0080. Zone and point are left as ownHeader has them, because 1 and 0
    // are already its values, and so the body expected below has neither INTL nor TOPT.
    StoredMessage kill = ownHeader(0x0080);
    kill.destNet = 250;
    kill.destNode = 10;
    EXPECT_EQ(
        filesOf(board.at("FIDO/NET")),
        (std::map<std::string, std::string>{
            {createdName("1.MSG"),
             netmailMessage(otherZone, "\x01INTL 2:250/10 1:234/5\r\nHi\r\n")},
            {createdName("2.MSG"), netmailMessage(point, "\x01TOPT 3\r\nHi\r\n")},
            {createdName("3.MSG"),
             netmailMessage(both, "\x01INTL 3:1/2 1:234/5\r\n\x01TOPT 77\r\nHi\r\n")},
            // No address line: the whole text goes to the own node.
            {createdName("4.MSG"), netmailMessage(ownHeader(0), "Dear Bob, 1/2 crash\r\nHi\r\n")},
            {createdName("5.MSG"), netmailMessage(kill, "Yes\r\n")},
        }));
}

// Each of the three lines has the form of an address with one number out of range: node 99999,
// zone 0, and net 32768, one more than a signed 16-bit number can hold.
TEST(ExporterEndToEndTest, AnAddressOutOfRangeKeepsTheNetmailOnTheBoard) {
    // A caller who writes an address that no node has meant an address: the
    // message stays where the caller and the sysop can see it, and never
    // goes to the own node as body.
    for (const std::string line : {"250/99999", "0:250/10 crash", "32768/1.2"}) {
        SCOPED_TRACE(line);
        // A run rewrites the board file and fills the directory, so every line gets a board of its
        // own.
        Board board;
        board.configure("NET,BOARD\\NETMSGS,,100,FIDO\\NET,M\n");
        // Kept in a variable because the same bytes are expected on the board again after the run.
        const std::string refused = messageRecords(native(3, line + "\xE3Hi\xE3"));
        // A good post follows the refused one, to show that a refusal does not end the walk
        // through the area.
        writeFile(board.at("BOARD/NETMSGS"),
                  boardFile(checkpoint(4, 6, 6, 25),
                            refused + messageRecords(native(4, "250/10\xE3Yes\xE3"))));

        const ProgramRun result = board.exportRun();
        // The count is of messages sent, so it says 1 although two posts were read. The line
        // "0:250/10 crash" comes from a caller, yet no crash warning follows: a refused address is
        // the one thing reported.
        EXPECT_EQ(
            result.output,
            std::string(kBanner) +
                walkedArea("NET", "BOARD\\NETMSGS", "FIDO\\NET", "No Messages Found", "1 Message",
                           "\nWarning: RBBS Message 3 Address Out of Range... Not "
                           "Exported\n") +
                "\n");
        EXPECT_EQ(result.exitCode, 2);
        StoredMessage sent = ownHeader(0);
        sent.destNet = 250;
        sent.destNode = 10;
        // The refused post uses up no file name: post 4 becomes 1.MSG.
        EXPECT_EQ(filesOf(board.at("FIDO/NET")),
                  (std::map<std::string, std::string>{
                      {createdName("1.MSG"), netmailMessage(sent, "Yes\r\n")}}));
        // The refused post stays in place, ahead of the high-water mark. The first checkpoint
        // figure falls from 4 to 3, the number of the post that stays, and the second from 6 to 4.
        EXPECT_EQ(readFile(board.at("BOARD/NETMSGS")),
                  boardFile(checkpoint(3, 4, 6, 25), refused + highWaterMarkRecord() + blanks(2)));
    }
}

// The area's address has to replace the node's in several places at once: header origin, MSGID,
// INTL, origin line and SEEN-BY. Its zone also serves as the default for a destination written
// without one.
TEST(ExporterEndToEndTest, AnAreaWithItsOwnAddressNamesItInEverythingItSends) {
    // The node line says 1:234/5; both areas have the address 2:250/10.
    Board board;
    board.configure(
        "ECHO,BOARD\\MESSAGES,,100,FIDO\\ECHO,I,2:250/10\n"
        "NET,BOARD\\NETMSGS,,100,FIDO\\NET,MI,2:250/10\n");
    // Fixes the state of the serials, so that the MSGIDs can be written out below. The areas share
    // one sequence in configuration order: the echo post takes f0000000, the two netmail posts
    // f0000001 and f0000002.
    writeFile(board.at("twmsgid.dat"), kSerialsBefore);
    writeFile(board.at("BOARD/MESSAGES"),
              boardFile(checkpoint(2, 4, 4, 22), messageRecords(native(2, "Hi\xE3"))));
    writeFile(board.at("BOARD/NETMSGS"),
              boardFile(checkpoint(3, 6, 6, 22), messageRecords(native(2, "1/2\xE3Hi\xE3")) +
                                                     messageRecords(native(3, "1:1/2\xE3Hi\xE3"))));
    // TZ is set because the TZUTC line depends on it; with the host's own zone the expected 0000
    // would hold only on some machines.
    ASSERT_EQ(board.exportRun({}, {{"TZ", "UTC0"}}).exitCode, 2);

    StoredMessage own = ownHeader(kLocal);
    own.destZone = own.origZone = 2;
    own.destNet = own.origNet = 250;
    own.destNode = own.origNode = 10;
    // The literal is split before CHRS because C is a hex digit: written in one piece, the escape
    // would run on and read \x01C.
    const std::string tzChrs =
        "\x01TZUTC: 0000\r\n\x01"
        "CHRS: CP437 2\r\n";
    EXPECT_EQ(filesOf(board.at("FIDO/ECHO")).at(createdName("2.MSG")),
              storedHeader(own) + "\x01MSGID: 2:250/10 f0000000\r\n" + tzChrs +
                  "Hi\r\n\r\n--- Tidewick v0.82b\r\n * Origin: Our Board (2:250/10)\r\n"
                  "SEEN-BY: 250/10\r\n\r\n" +
                  std::string(1, '\0'));
    // Without a zone the destination is in the area's zone; the node line's
    // zone is another zone here.
    StoredMessage sameZone = own;
    // The copy keeps 2:250/10 as origin and drops the Local bit of the echo message. "1/2" then
    // becomes 2:1/2, while "1:1/2" keeps its written zone 1.
    sameZone.attribute = 0;
    sameZone.destNet = 1;
    sameZone.destNode = 2;
    StoredMessage otherZone = sameZone;
    otherZone.destZone = 1;
    // The Via line carries a stamp that differs from run to run, so it is masked before the
    // comparison.
    EXPECT_EQ(maskViaStamps(filesOf(board.at("FIDO/NET"))),
              (std::map<std::string, std::string>{
                  {createdName("1.MSG"), netmailMessageI(sameZone,
                                                         "\x01INTL 2:1/2 2:250/10\r\n"
                                                         "\x01MSGID: 2:250/10 f0000001\r\n" +
                                                             tzChrs + "Hi\r\n",
                                                         "2:250/10")},
                  {createdName("2.MSG"), netmailMessageI(otherZone,
                                                         "\x01INTL 1:1/2 2:250/10\r\n"
                                                         "\x01MSGID: 2:250/10 f0000002\r\n" +
                                                             tzChrs + "Hi\r\n",
                                                         "2:250/10")},
              }));
}

// Attach and crash depend on who wrote the post, file requests do not. A post without the right is
// still sent, stripped of what was refused, and each refusal has its own warning.
TEST(ExporterEndToEndTest, OnlyTheSysopsPostsAttachFilesOrCrash) {
    Board board;
    board.configure("NET,BOARD\\NETMSGS,,100,FIDO\\NET,M\n");
    RbbsMessage caller = native(5, "234/6 attach: /etc/passwd crash\xE3Please\xE3");
    RbbsMessage sysop = native(6, " 104/1 attach: C:\\FILES\\A.ZIP\xE3Here\xE3");
    sysop.from = "JANE DOE";  // the sysop's name in the users file
    RbbsMessage underSysop = native(7, "104/1 attach: B.ZIP\xE3There\xE3");
    underSysop.from = "SYSOP";
    RbbsMessage request = native(8, "104/1 request: FILES\xE3\xE3");  // anyone may request
    // A caller whose name the board shows as the sysop's.
    RbbsMessage lookAlike = native(9,
                                   "104/1 attach: C.ZIP crash\xE3"
                                   "Also\xE3");
    // The name differs from the sysop's by the trailing CR alone. The right must be judged on the
    // name as entered: after the cleaning that the stored header shows, it would equal the
    // sysop's.
    lookAlike.from = "JANE DOE\r";
    writeFile(
        board.at("BOARD/NETMSGS"),
        boardFile(checkpoint(9, 12, 12, 29),
                  messageRecords(caller) + messageRecords(sysop) + messageRecords(underSysop) +
                      messageRecords(request) + messageRecords(lookAlike)));

    const ProgramRun result = board.exportRun();
    // Within one post the attach warning comes before the crash warning. Post 8, the request,
    // gives none, and the posts with refusals still count among the 5 messages.
    EXPECT_EQ(
        result.output,
        std::string(kBanner) +
            walkedArea("NET", "BOARD\\NETMSGS", "FIDO\\NET", "No Messages Found", "5 Messages",
                       "\nWarning: RBBS Message 5 File Attach Not Allowed... Sent as "
                       "Netmail\n"
                       "\nWarning: RBBS Message 5 Crash Not Allowed... Sent as Netmail\n"
                       "\nWarning: RBBS Message 6 Attached File C:\\FILES\\A.ZIP Not Found\n"
                       "\nWarning: RBBS Message 7 Attached File B.ZIP Not Found\n"
                       "\nWarning: RBBS Message 9 File Attach Not Allowed... Sent as "
                       "Netmail\n"
                       "\nWarning: RBBS Message 9 Crash Not Allowed... Sent as Netmail\n") +
            "\n");
    EXPECT_EQ(result.exitCode, 2);

    // The callers' posts: plain netmail routed as usual with their own
    // subject, the rest of the address line read as usual.
    StoredMessage plain = ownHeader(0);
    plain.destNet = 234;
    plain.destNode = 6;
    StoredMessage attach = ownHeader(0x0110);  // FileAttached, Local
    attach.from = "Jane Doe";
    attach.destNet = 104;
    attach.destNode = 1;
    attach.subject = "C:\\FILES\\A.ZIP";  // no such files: as written
    StoredMessage attachSysop = attach;
    attachSysop.subject = "B.ZIP";
    StoredMessage requested = ownHeader(0x0900);  // FileRequest, Local
    requested.destNet = 104;
    requested.destNode = 1;
    // The requested name becomes the subject in lower case, unlike the names of an attach, which
    // keep the case they were written in.
    requested.subject = "files";
    StoredMessage lookAlikeHeader = ownHeader(0);
    lookAlikeHeader.from = "Jane Doe";  // the CR a blank, cut away at the end
    lookAlikeHeader.destNet = 104;
    lookAlikeHeader.destNode = 1;
    EXPECT_EQ(filesOf(board.at("FIDO/NET")),
              (std::map<std::string, std::string>{
                  {createdName("1.MSG"), netmailMessage(plain, "Please\r\n")},
                  {createdName("2.MSG"), netmailMessage(attach, "Here\r\n")},
                  {createdName("3.MSG"), netmailMessage(attachSysop, "There\r\n")},
                  {createdName("4.MSG"), netmailMessage(requested, "\r\n")},
                  {createdName("5.MSG"), netmailMessage(lookAlikeHeader, "Also\r\n")},
              }));
}

// The sysop names the files of an attach as every DOS name is named: the
// tosser gets the name of the file found without regard to case, and a name
// that matches no file stays as written, with a warning.
TEST(ExporterEndToEndTest, TheSysopsAttachNamesTheFilesFoundWithoutRegardToCase) {
#ifdef _WIN32
    GTEST_SKIP() << "the host's file system matches names without regard to case itself";
#endif
    Board board;
    board.configure("NET,BOARD\\NETMSGS,,100,FIDO\\NET,M\n");
    // Directory and file both differ in case from FILES\NEWS.TXT in the post, so the lookup has to
    // match every part of the path, not just the last.
    makeDirectory(board.at("Files"));
    writeFile(board.at("Files/News.txt"), "news\n");
    RbbsMessage sysop = native(6, "104/1 attach: FILES\\NEWS.TXT  MISSING.TXT crash\xE3Here\xE3");
    sysop.from = "SYSOP";
    writeFile(board.at("BOARD/NETMSGS"), boardFile(checkpoint(6, 4, 4, 22), messageRecords(sysop)));

    const ProgramRun result = board.exportRun();
    EXPECT_EQ(result.output,
              std::string(kBanner) +
                  walkedArea("NET", "BOARD\\NETMSGS", "FIDO\\NET", "No Messages Found", "1 Message",
                             "\nWarning: RBBS Message 6 Attached File MISSING.TXT Not Found\n"
                             "\nWarning: RBBS Message 6 Attached File crash Not Found\n") +
                  "\n");
    // The word crash counts twice: it sets the flag, 0x0010 + 0x0100 + 0x0002 = 0x0112, and as a
    // word after "attach:" it is also looked up as a file, hence the second warning.
    StoredMessage attach = ownHeader(0x0112);  // FileAttached, Local, Crash
    attach.from = "Jane Doe";
    attach.destNet = 104;
    attach.destNode = 1;
    // Only the name that was found is replaced, with the host's case and slash. The two blanks
    // behind it and the names not found stay as typed.
    attach.subject = "Files/News.txt  MISSING.TXT crash";
    EXPECT_EQ(filesOf(board.at("FIDO/NET")),
              (std::map<std::string, std::string>{
                  {createdName("1.MSG"), netmailMessage(attach, "Here\r\n")}}));
}

TEST(ExporterEndToEndTest, PrivateNetmailKeepsItsPrivateBitWhateverTheOptions) {
    for (const std::string options : {"M", "MK", "MD", "MDK", "MAF"}) {
        SCOPED_TRACE("options " + options);
        Board board;
        board.configure("NET,BOARD\\NETMSGS,,100,FIDO\\NET," + options + "\n");
        // The '*' marks the first post as private on the board; the second is entered without it.
        writeFile(
            board.at("BOARD/NETMSGS"),
            boardFile(checkpoint(5, 6, 6, 25), messageRecords(native(4, "5/6\xE3Secret\xE3", '*')) +
                                                   messageRecords(native(5, "5/6\xE3Public\xE3"))));

        const ProgramRun result = board.exportRun();
        EXPECT_EQ(result.output, std::string(kBanner) +
                                     walkedArea("NET", "BOARD\\NETMSGS", "FIDO\\NET",
                                                "No Messages Found", "2 Messages") +
                                     "\n");
        EXPECT_EQ(result.exitCode, 2);
        StoredMessage secret = ownHeader(0x0001);  // Private
        secret.destNet = 5;
        secret.destNode = 6;
        StoredMessage open = secret;
        open.attribute = 0;
        // One expectation serves all five option strings: none may change header or body. None
        // contains I, so no control lines precede the text.
        EXPECT_EQ(filesOf(board.at("FIDO/NET")),
                  (std::map<std::string, std::string>{
                      {createdName("1.MSG"), netmailMessage(secret, "Secret\r\n")},
                      {createdName("2.MSG"), netmailMessage(open, "Public\r\n")},
                  }));
    }
}

}  // namespace
}  // namespace tw::testing::exporter_runs
