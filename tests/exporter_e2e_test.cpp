// End-to-end runs of the real twexport on scratch boards: the console
// transcript, the exit code, every file of the FidoNet directories and the
// messages files, byte for byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/board_builder.h"
#include "tests/support/host_texts.h"
#include "tests/support/program_run.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_board.h"

namespace tw::testing {
namespace {

constexpr char kBanner[] = "TWEXPORT v0.82b - Spryful RBBS to Fido Message Exporter\n\n";
// Printed after the banner in every /RESCAN run below, also when all areas are then refused.
constexpr char kRescanning[] = "* Rescanning to FidoNet Messages *\n\n";
// Starts with CR LF although the body already ends in one, which leaves an empty line in front of
// the tear line. The closing NUL is not part of it: a string built from a character array stops at
// the first NUL, so the helpers below append it themselves.
constexpr char kEchoTrailer[] =
    "\r\n--- Tidewick v0.82b\r\n * Origin: Our Board (1:234/5)\r\nSEEN-BY: 234/5\r\n\r\n";
constexpr char kNetmailTrailer[] = "\r\n---\r\n * Via Tidewick v0.82b\r\n";
constexpr std::uint16_t kLocal = 0x0100;

// A scratch board: BOARD holds the messages files, FIDO\ECHO and FIDO\NET
// the stored messages; the configuration names them relative to the
// scratch directory, which is the programs' working directory.
struct Board : TestBoard {
    const ScratchDir& scratch = dir;
    Board() : TestBoard({"BOARD", "FIDO", "FIDO/ECHO", "FIDO/NET"}) {}
    void configure(const std::string& areaLines) const {
        writeConfiguration("TIDEWICK.CFG", "Jane Doe\nJANE DOE\n1:234/5\nOur Board\n", areaLines);
    }
    ProgramRun exportRun(std::vector<std::string> switches = {},
                  const std::vector<std::pair<std::string, std::string>>& environment = {},
                  const std::string& program = TWEXPORT_PATH) const {
        switches.insert(switches.begin(), "TIDEWICK.CFG");
        return runIn(program, switches, environment);
    }
};

// Every ordinary file of a directory and its bytes.
std::map<std::string, std::string> filesOf(const std::string& hostDirectory) {
    // A map, so that the order in which the host lists the directory does not matter.
    // Subdirectories are left out: a directory standing in the way of a message does not appear in
    // the result.
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(hostDirectory)) {
        if (entry.is_regular_file()) files[entry.path().filename().string()] = readFile(entry.path().string());
    }
    return files;
}

// Record 1 with '.' in every byte the programs do not own.
std::string checkpoint(int highest, int nextFree, int lastRecord, int capacity) {
    // The first header record is fixed at 2, the record right behind this one. A test that needs
    // another value calls checkpointRecord itself.
    return checkpointRecord(highest, 2, nextFree, lastRecord, capacity, '.');
}

// A messages file: the given record 1 followed by records from record 2 on.
std::string boardFile(const std::string& record1, const std::string& records) {
    return record1 + records;
}

std::string blanks(int records) { return std::string(records * kBoardRecordSize, ' '); }

// Lines in text end with 0xE3, which the exporter turns into CR LF. Status '*' makes the message
// private.
RbbsMessage native(int number, std::string text, char status = ' ') {
    RbbsMessage m;
    m.number = number;
    m.status = status;
    // Must agree with the date in ownHeader, which expects 14:22:07 in the stored message.
    m.time = "14:22:07";
    m.text = std::move(text);
    return m;
}

// A message that came in from the network. A normal run leaves it on the board and a rescan takes
// it out; with kKilledByte as activity it stands for one that was deleted.
RbbsMessage imported(int number, std::string text, std::uint8_t activity = kActiveByte) {
    RbbsMessage m = native(number, std::move(text));
    m.imported = true;
    m.activity = activity;
    return m;
}

// The header of a native message of the fixtures as the exporter writes it.
StoredMessage ownHeader(std::uint16_t attribute) {
    StoredMessage m;
    m.from = "John Doe";
    m.to = "All";
    m.subject = "Hello";
    m.date = "05 Mar 91  14:22:07";
    // The own node is also the destination, as in echo mail and in netmail without an address
    // line. Tests with an address line overwrite the destination fields.
    m.destZone = m.origZone = 1;
    m.destNet = m.origNet = 234;
    m.destNode = m.origNode = 5;
    m.attribute = attribute;
    return m;
}

// The body is given with its CR LF line ends, and any control lines in front of it are part of the
// body argument too.
std::string echoMessage(const std::string& body, std::uint16_t attribute = kLocal) {
    return storedHeader(ownHeader(attribute)) + body + kEchoTrailer + std::string(1, '\0');
}

// Takes the whole header, since the address line of a netmail message can change its destination,
// attribute, sender and subject.
std::string netmailMessage(StoredMessage header, const std::string& body) {
    return storedHeader(header) + body + kNetmailTrailer + std::string(1, '\0');
}

// Option I: the Via line is a control line stamped with the time of the
// export, which maskViaStamps writes as YYYYMMDD.HHMMSS.
std::string netmailMessageI(StoredMessage header, const std::string& body,
                            const std::string& own = "1:234/5") {
    return storedHeader(header) + body + "\r\n---\r\n\x01Via " + own +
           " @YYYYMMDD.HHMMSS.UTC Tidewick 0.82b\r\n" + std::string(1, '\0');
}

// Each file with the digits of its Via line's time stamp replaced.
std::map<std::string, std::string> maskViaStamps(std::map<std::string, std::string> files) {
    constexpr std::string_view kStamp = "YYYYMMDD.HHMMSS";
    for (auto& [name, bytes] : files) {
        const std::size_t via = bytes.find("\x01Via ");
        const std::size_t at = via == std::string::npos ? via : bytes.find('@', via);
        if (at == std::string::npos || bytes.size() < at + 1 + kStamp.size()) continue;
        std::string& stamp = bytes;
        bool digits = true;
        for (std::size_t i = 0; i < kStamp.size(); ++i) {
            const char c = stamp[at + 1 + i];
            digits = digits && (kStamp[i] == '.' ? c == '.' : c >= '0' && c <= '9');
        }
        if (digits) bytes.replace(at + 1, kStamp.size(), kStamp);
    }
    return files;
}

// The console lines of an area that was walked.
std::string walkedArea(const std::string& name, const std::string& file, const std::string& dir,
                       const std::string& found, const std::string& exported,
                       const std::string& warnings = "") {
    // The program prints three dots while it works and then three backspaces to cover them with
    // the result. Warnings raised during the walk therefore stand between the dots and the
    // backspaces, and each brings its own line ends.
    return "Scanning Area " + name + " [ " + file + " ]: New Messages Available\n"
           "  Searching Directory " + dir + "...\b\b\b: " + found + "\n"
           "  Exporting New RBBS Messages..." + warnings + "\b\b\b: " + exported +
           " Exported\n  Updating RBBS Messages File... Done\nProcessing of Area " + name +
           " Complete\n";
}

// ECHO with an imported message and two native ones; QUIET, whose
// high-water-mark record still stands.
struct TwoAreas : Board {
    std::string echoBefore, quietBefore;
    TwoAreas() {
        // QUIET uses FIDO\NET without option M, so it is an echo area in spite of the directory's
        // name.
        configure("ECHO,BOARD\\MESSAGES,,100,FIDO\\ECHO,\n"
                  "QUIET,BOARD\\QUIET,,100,FIDO\\NET,\n");
        RbbsMessage first = imported(1, "Imported\xE3");
        RbbsMessage second = native(2, "Hello there\xE3Second line\xE3");
        // The subject set below starts with (R), which the exporter writes out as "Re: ".
        RbbsMessage third = native(3, "Secret\xE3", '*');
        third.subject = "(R)Hello";
        // Records 2-3, 4-5 and 6-7; three records of 'z' behind the chain, of
        // which records 8 and 9 lie within the last record.
        echoBefore = boardFile(checkpoint(3, 8, 9, 23),
                               messageRecords(first) + messageRecords(second) +
                                   messageRecords(third) + std::string(3 * 128, 'z'));
        writeFile(at("BOARD/MESSAGES"), echoBefore);
        // An empty text leaves the message at its header alone in record 2, so the mark falls on
        // record 3, the next free one.
        quietBefore = boardFile(checkpoint(1, 3, 3, 21),
                                messageRecords(native(1, "")) + highWaterMarkRecord());
        writeFile(at("BOARD/QUIET"), quietBefore);
        // The highest number, 7, makes the next two messages 8 and 9. 1.MSG shows what happens to
        // message 1 of an echo area: a run that exports removes it, a run that skips or fails
        // leaves it.
        writeFile(at("FIDO/ECHO/7.MSG"), "seven");
        writeFile(at("FIDO/ECHO/1.MSG"), "one");
    }
};

// The native messages held records 4 to 7. Afterwards the mark is in record 4 and records 5 to 9
// are blank, up to the last record named in record 1. Record 10 lies beyond that and keeps its 'z'
// bytes.
TEST(ExporterEndToEndTest, EchoAreaWritesNewMessagesAndMarksThemGone) {
    TwoAreas board;
    const ProgramRun result = board.exportRun();
    EXPECT_EQ(result.output,
              std::string(kBanner) +
                  walkedArea("ECHO", "BOARD\\MESSAGES", "FIDO\\ECHO", "Highest Message is 7",
                             "2 Messages") +
                  "Scanning Area QUIET [ BOARD\\QUIET ]: No New Messages\n\n");
    // Exit code 2 says that at least one message was exported, 0 that none was, and 1 that the run
    // stopped on an error.
    EXPECT_EQ(result.exitCode, 2);

    StoredMessage reply = ownHeader(kLocal);
    reply.subject = "Re: Hello";  // private, but without option K it goes out public
    EXPECT_EQ(filesOf(board.at("FIDO/ECHO")),
              (std::map<std::string, std::string>{
                  {"7.MSG", "seven"},
                  {createdName("8.MSG"), echoMessage("Hello there\r\nSecond line\r\n")},
                  {createdName("9.MSG"), storedHeader(reply) + "Secret\r\n" + kEchoTrailer +
                                std::string(1, '\0')},
              }));
    // The imported message stays; the next free record comes back to the
    // first message that left, where the high-water-mark record now stands.
    EXPECT_EQ(readFile(board.at("BOARD/MESSAGES")),
              boardFile(checkpoint(1, 4, 9, 23),
                        messageRecords(imported(1, "Imported\xE3")) + highWaterMarkRecord() +
                            blanks(5) + std::string(128, 'z')));
    // A skipped area is not rewritten at all, not even with equal contents in other fields.
    EXPECT_EQ(readFile(board.at("BOARD/QUIET")), board.quietBefore);
}

TEST(ExporterEndToEndTest, StandingHighWaterMarkSkipsTheAreaWithExitZero) {
    TwoAreas board;
    // The area name follows /A directly. ECHO has new messages, so its unchanged files show that
    // the filter held.
    const ProgramRun result = board.exportRun({"/AQUIET"});
    EXPECT_EQ(result.output,
              std::string(kBanner) + "Scanning Area QUIET [ BOARD\\QUIET ]: No New Messages\n\n");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(readFile(board.at("BOARD/MESSAGES")), board.echoBefore);
    EXPECT_EQ(readFile(board.at("BOARD/QUIET")), board.quietBefore);
    EXPECT_EQ(filesOf(board.at("FIDO/ECHO")),
              (std::map<std::string, std::string>{{"1.MSG", "one"}, {"7.MSG", "seven"}}));
}

TEST(ExporterEndToEndTest, NetmailAddressLinesAddressAndFlagTheMessages) {
    Board board;
    board.configure("NET,BOARD\\NETMSGS,,100,FIDO\\NET,M\n");
    RbbsMessage attachPost = native(6, " 104/1 attach: C:\\FILES\\A.ZIP\xE3Here\xE3");
    attachPost.from = "SYSOP";  // only the sysop may attach files
    RbbsMessage crashPost = native(5, "1/23 crash pvt\xE3Hello\xE3");
    crashPost.from = "JANE DOE";  // or send crash
    const std::string chain = messageRecords(crashPost) +
                              messageRecords(attachPost) +
                              messageRecords(native(7, "No address here"));
    writeFile(board.at("BOARD/NETMSGS"), boardFile(checkpoint(7, 8, 8, 27), chain));

    const ProgramRun result = board.exportRun();
    EXPECT_EQ(result.output,
              std::string(kBanner) +
                  walkedArea("NET", "BOARD\\NETMSGS", "FIDO\\NET", "No Messages Found",
                             "3 Messages",
                             "\nWarning: RBBS Message 6 Attached File C:\\FILES\\A.ZIP Not Found\n") +
                  "\n");
    EXPECT_EQ(result.exitCode, 2);

    StoredMessage crash = ownHeader(0x0003);  // Crash, Private; no Local
    crash.from = "Jane Doe";
    crash.destNet = 1;
    crash.destNode = 23;
    StoredMessage attach = ownHeader(0x0110);  // FileAttached, Local
    attach.from = "Jane Doe";
    attach.destNet = 104;
    attach.destNode = 1;
    attach.subject = "C:\\FILES\\A.ZIP";  // no such file: as written
    EXPECT_EQ(filesOf(board.at("FIDO/NET")),
              (std::map<std::string, std::string>{
                  {createdName("1.MSG"), netmailMessage(crash, "Hello\r\n")},
                  {createdName("2.MSG"), netmailMessage(attach, "Here\r\n")},
                  {createdName("3.MSG"), netmailMessage(ownHeader(0), "No address here\r\n")},
              }));
    EXPECT_EQ(readFile(board.at("BOARD/NETMSGS")),
              boardFile(checkpoint(1, 2, 8, 27), highWaterMarkRecord() + blanks(6)));
}

TEST(ExporterEndToEndTest, TheFirstLineAddressesNetmailOnlyWhenItIsAnAddress) {
    Board board;
    board.configure("NET,BOARD\\NETMSGS,,100,FIDO\\NET,M\n");
    RbbsMessage crashPost = native(3, "2:250/10 crash\xE3Hi\xE3");
    crashPost.from = "JANE DOE";
    writeFile(board.at("BOARD/NETMSGS"),
              boardFile(checkpoint(7, 12, 12, 29),
                        messageRecords(crashPost) +
                            messageRecords(native(4, "250/10.3\xE3Hi\xE3")) +
                            messageRecords(native(5, "3:1/2.77 pvt\xE3Hi\xE3")) +
                            messageRecords(native(6, "Dear Bob, 1/2 crash\xE3Hi\xE3")) +
                            messageRecords(native(7, "  1:250/10.0 kill\xE3Yes\xE3")) +
                            blanks(1)));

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
    StoredMessage both = ownHeader(0x0001);
    both.destZone = 3;
    both.destNet = 1;
    both.destNode = 2;
    both.destPoint = 77;
    StoredMessage kill = ownHeader(0x0080);
    kill.destNet = 250;
    kill.destNode = 10;
    EXPECT_EQ(filesOf(board.at("FIDO/NET")),
              (std::map<std::string, std::string>{
                  {createdName("1.MSG"), netmailMessage(otherZone, "\x01INTL 2:250/10 1:234/5\r\nHi\r\n")},
                  {createdName("2.MSG"), netmailMessage(point, "\x01TOPT 3\r\nHi\r\n")},
                  {createdName("3.MSG"),
                   netmailMessage(both, "\x01INTL 3:1/2 1:234/5\r\n\x01TOPT 77\r\nHi\r\n")},
                  // No address line: the whole text goes to the own node.
                  {createdName("4.MSG"), netmailMessage(ownHeader(0), "Dear Bob, 1/2 crash\r\nHi\r\n")},
                  {createdName("5.MSG"), netmailMessage(kill, "Yes\r\n")},
              }));
}

TEST(ExporterEndToEndTest, AnAddressOutOfRangeKeepsTheNetmailOnTheBoard) {
    // A caller who writes an address that no node has meant an address: the
    // message stays where the caller and the sysop can see it, and never
    // goes to the own node as body.
    for (const std::string line : {"250/99999", "0:250/10 crash", "32768/1.2"}) {
        SCOPED_TRACE(line);
        Board board;
        board.configure("NET,BOARD\\NETMSGS,,100,FIDO\\NET,M\n");
        // The refused message comes first on the chain, so the message behind it shows that the
        // walk goes on after the warning.
        const std::string refused = messageRecords(native(3, line + "\xE3Hi\xE3"));
        writeFile(board.at("BOARD/NETMSGS"),
                  boardFile(checkpoint(4, 6, 6, 25),
                            refused + messageRecords(native(4, "250/10\xE3Yes\xE3"))));

        const ProgramRun result = board.exportRun();
        EXPECT_EQ(result.output,
                  std::string(kBanner) +
                      walkedArea("NET", "BOARD\\NETMSGS", "FIDO\\NET", "No Messages Found",
                                 "1 Message",
                                 "\nWarning: RBBS Message 3 Address Out of Range... Not "
                                 "Exported\n") +
                      "\n");
        EXPECT_EQ(result.exitCode, 2);
        StoredMessage sent = ownHeader(0);
        sent.destNet = 250;
        sent.destNode = 10;
        // The refused message uses up no number: the one that goes out is still 1.MSG.
        EXPECT_EQ(filesOf(board.at("FIDO/NET")),
                  (std::map<std::string, std::string>{
                      {createdName("1.MSG"), netmailMessage(sent, "Yes\r\n")}}));
        // The refused message keeps records 2 and 3, the mark takes record 4, freed by the other
        // message, and records 5 and 6 are blanked.
        EXPECT_EQ(readFile(board.at("BOARD/NETMSGS")),
                  boardFile(checkpoint(3, 4, 6, 25), refused + highWaterMarkRecord() + blanks(2)));
    }
}

// The serial file with the value f0000000 in its first slot, above any clock.
const std::string kSerialsBefore = "f0000000 0fffffff\n";

TEST(ExporterEndToEndTest, OptionIOpensEveryMessageWithItsControlLines) {
    Board board;
    board.configure("ECHO,BOARD\\MESSAGES,,100,FIDO\\ECHO,I\n"
                    "NET,BOARD\\NETMSGS,,100,FIDO\\NET,MI\n"
                    "PLAIN,BOARD\\PLAIN,,100,FIDO\\ECHO,\n");
    writeFile(board.at("twmsgid.dat"), kSerialsBefore);
    // 67 characters: with the address the origin line would be 88 long.
    const std::string origin = "The Tidewick Sample Board, Anytown, where the harbour meets the sea";
    writeFile(board.at("FIDO/ECHO/ORIGIN"), origin + "\n");
    writeFile(board.at("BOARD/MESSAGES"),
              boardFile(checkpoint(2, 4, 4, 22), messageRecords(native(2, "Hello\xE3"))));
    writeFile(board.at("BOARD/PLAIN"),
              boardFile(checkpoint(2, 4, 4, 22), messageRecords(native(2, "Plain\xE3"))));
    writeFile(board.at("BOARD/NETMSGS"),
              boardFile(checkpoint(5, 8, 8, 27),
                        messageRecords(native(3, "250/10\xE3Hi\xE3")) +
                            messageRecords(native(4, "2:250/10.3\xE3Hi\xE3")) +
                            messageRecords(native(5, "Dear Bob\xE3"))));

    const ProgramRun result = board.exportRun({}, {{"TZ", "EST5"}});
    EXPECT_EQ(result.exitCode, 2) << result.output;

    const std::string tzChrs = "\x01TZUTC: -0500\r\n\x01" "CHRS: CP437 2\r\n";
    // The origin text is cut so that the whole origin line holds 79 characters.
    const std::string originLine = " * Origin: " + origin.substr(0, 58) + " (1:234/5)";
    ASSERT_EQ(originLine.size(), 79u);
    EXPECT_EQ(filesOf(board.at("FIDO/ECHO")),
              (std::map<std::string, std::string>{
                  {"ORIGIN", origin + "\n"},
                  {createdName("2.MSG"), storedHeader(ownHeader(kLocal)) + "\x01MSGID: 1:234/5 f0000000\r\n" +
                                tzChrs + "Hello\r\n\r\n--- Tidewick v0.82b\r\n" + originLine +
                                "\r\nSEEN-BY: 234/5\r\n\r\n" + std::string(1, '\0')},
                  // Without option I nothing changes, the origin line included.
                  {createdName("3.MSG"), storedHeader(ownHeader(kLocal)) + "Plain\r\n\r\n--- Tidewick v0.82b\r\n"
                                " * Origin: " + origin + " (1:234/5)\r\nSEEN-BY: 234/5\r\n\r\n" +
                                std::string(1, '\0')},
              }));

    StoredMessage sameZone = ownHeader(0);
    sameZone.destNet = 250;
    sameZone.destNode = 10;
    StoredMessage point = sameZone;
    point.destZone = 2;
    point.destPoint = 3;
    // The Via line at the end is a control line too.
    EXPECT_EQ(maskViaStamps(filesOf(board.at("FIDO/NET"))),
              (std::map<std::string, std::string>{
                  // INTL in every netmail message of the area, within one zone too.
                  {createdName("1.MSG"), netmailMessageI(sameZone, "\x01INTL 1:250/10 1:234/5\r\n"
                                                     "\x01MSGID: 1:234/5 f0000001\r\n" +
                                                         tzChrs + "Hi\r\n")},
                  {createdName("2.MSG"), netmailMessageI(point, "\x01INTL 2:250/10 1:234/5\r\n\x01TOPT 3\r\n"
                                                  "\x01MSGID: 1:234/5 f0000002\r\n" +
                                                      tzChrs + "Hi\r\n")},
                  {createdName("3.MSG"), netmailMessageI(ownHeader(0), "\x01INTL 1:234/5 1:234/5\r\n"
                                                         "\x01MSGID: 1:234/5 f0000003\r\n" +
                                                             tzChrs + "Dear Bob\r\n")},
              }));
    // The block f0000000 to f00000ff is reserved in the other slot.
    EXPECT_EQ(readFile(board.at("twmsgid.dat")), kSerialsBefore + "f0000100 0ffffeff\n");
}

TEST(ExporterEndToEndTest, TzutcIsTheHostsOffsetAsTzGivesIt) {
    // TZ counts hours west of Greenwich as positive, TZUTC counts east as positive and writes no
    // plus sign. So IST-5:30 becomes 0530 and NST3:30 becomes -0330, which also covers offsets
    // that are not whole hours.
    const struct {
        const char* tz;
        const char* offset;
    } cases[] = {
        {"UTC0", "0000"}, {"CET-1", "0100"}, {"IST-5:30", "0530"}, {"NST3:30", "-0330"},
        {"EST5", "-0500"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tz);
        Board board;
        board.configure("ECHO,BOARD\\MESSAGES,,100,FIDO\\ECHO,I\n");
        // Gives the one message the serial f0000000, so that the stored text can be compared
        // whole.
        writeFile(board.at("twmsgid.dat"), kSerialsBefore);
        writeFile(board.at("BOARD/MESSAGES"),
                  boardFile(checkpoint(2, 4, 4, 22), messageRecords(native(2, "Hello\xE3"))));
        ASSERT_EQ(board.exportRun({}, {{"TZ", c.tz}}).exitCode, 2);
        EXPECT_EQ(filesOf(board.at("FIDO/ECHO")).at(createdName("2.MSG")),
                  echoMessage("\x01MSGID: 1:234/5 f0000000\r\n\x01TZUTC: " + std::string(c.offset) +
                              "\r\n\x01" "CHRS: CP437 2\r\nHello\r\n"));
    }
}

// TZUTC is the offset in force at the post's own date and time: a post of
// July had summer time, whenever it is exported.
TEST(ExporterEndToEndTest, TzutcIsTheOffsetAtThePostsOwnDate) {
#ifdef _WIN32
    const char* newYork = "EST5EDT";  // the C runtime's own zone names, with US rules
#else
    const char* newYork = "America/New_York";
#endif
    Board board;
    board.configure("ECHO,BOARD\\MESSAGES,,100,FIDO\\ECHO,I\n");
    writeFile(board.at("twmsgid.dat"), kSerialsBefore);
    RbbsMessage july = native(2, "Hello\xE3");
    july.date = "07-15-26";
    RbbsMessage january = native(3, "Hello\xE3");
    january.date = "01-02-27";
    writeFile(board.at("BOARD/MESSAGES"),
              boardFile(checkpoint(3, 6, 6, 22), messageRecords(july) + messageRecords(january)));
    ASSERT_EQ(board.exportRun({}, {{"TZ", newYork}}).exitCode, 2);
    const std::map<std::string, std::string> files = filesOf(board.at("FIDO/ECHO"));
    for (const auto& [name, offset] : {std::pair{"2.MSG", "-0400"}, std::pair{"3.MSG", "-0500"}}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(files.count(createdName(name)), 1u);
        EXPECT_NE(files.at(createdName(name)).find("\x01TZUTC: " + std::string(offset) + "\r\n"),
                  std::string::npos);
    }
}

// Every MSGID serial found in the stored messages of a directory.
std::vector<std::string> msgidSerials(const std::string& hostDirectory) {
    std::vector<std::string> serials;
    for (const auto& [name, bytes] : filesOf(hostDirectory)) {
        const std::string key = "\x01MSGID: 1:234/5 ";
        // Takes the first MSGID of a message, and the eight hex digits behind the address. A
        // message without the line adds nothing, which is why callers also check how many serials
        // came back.
        const auto at = bytes.find(key);
        if (at != std::string::npos) serials.push_back(bytes.substr(at + key.size(), 8));
    }
    return serials;
}

// Takes a copy because it sorts. adjacent_find compares neighbours only, so without the sort equal
// serials could stand apart and go unnoticed.
bool allDistinct(std::vector<std::string> values) {
    std::sort(values.begin(), values.end());
    return std::adjacent_find(values.begin(), values.end()) == values.end();
}

TEST(ExporterEndToEndTest, MsgidSerialsNeverRepeatOverManyMessagesAndRuns) {
    Board board;
    board.configure("ECHO,BOARD\\MESSAGES,,400,FIDO\\ECHO,I\n");
    // More messages than one reserved block, then two runs in quick succession
    // (within one second on any ordinary machine).
    std::string chain;
    // 300 messages of two records fill records 2 to 601, so the next free record is 602. A
    // reserved block covers 256 serials, so this run has to reserve a second one.
    for (int n = 1; n <= 300; ++n) chain += messageRecords(native(n, "Hi\xE3"));
    writeFile(board.at("BOARD/MESSAGES"), boardFile(checkpoint(300, 602, 602, 620), chain));
    ASSERT_EQ(board.exportRun().exitCode, 2);
    for (int run = 0; run < 2; ++run) {
        RbbsMessage next = native(0, "Again\xE3");
        next.number = 0;
        // The run before left the mark at the next free record. A new message has to go there, or
        // the next run would skip the area and end with 0.
        enterNativeMessage(board.at("BOARD/MESSAGES"), next);
        ASSERT_EQ(board.exportRun().exitCode, 2);
    }
    const std::vector<std::string> serials = msgidSerials(board.at("FIDO/ECHO"));
    // 300 from the first run and one from each of the two short ones. No file disappears in
    // between, so serials of different runs are compared with each other.
    EXPECT_EQ(serials.size(), 302u);
    EXPECT_TRUE(allDistinct(serials));
}

TEST(ExporterEndToEndTest, MsgidSerialsNeverRepeatAfterARunDiesAnywhere) {
    // A run killed at its k-th file operation, then a run that finishes:
    // the messages the first one wrote stay in the directory and are sent
    // again by the second, each time under a serial of its own.
    for (int k = 1;; ++k) {
        SCOPED_TRACE("killed at operation " + std::to_string(k));
        Board board;
        board.configure("ECHO,BOARD\\MESSAGES,,100,FIDO\\ECHO,I\n");
        writeFile(board.at("BOARD/MESSAGES"),
                  boardFile(checkpoint(3, 8, 8, 22),
                            messageRecords(native(1, "One\xE3")) + messageRecords(native(2, "Two\xE3")) +
                                messageRecords(native(3, "Three\xE3"))));
        const ProgramRun killed = board.exportRun(
            {}, {{"TIDEWICK_FAULT", "any:" + std::to_string(k) + ":kill"}}, TWEXPORT_FAULTS_PATH);
        // Without this text in the error output no fault was reached, so the run ended by itself
        // and the sweep is over. The lower bound on k guards against a sweep that stops early
        // because the faults do not work.
        if (killed.errors.find("fault injected") == std::string::npos) {
            EXPECT_GT(k, 8) << "the sweep reached the serial file";
            break;
        }
        ASSERT_EQ(killed.exitCode, kKilledExitCode);
        const ProgramRun after = board.exportRun();
        // 2 when there was still something to send, but 0 when the first run died after its mark
        // was in place. Only 1 would mean that the dead run left something the next one cannot
        // handle.
        ASSERT_NE(after.exitCode, 1) << after.output;
        const std::vector<std::string> serials = msgidSerials(board.at("FIDO/ECHO"));
        // At least three, since messages already written by the dead run remain and the second run
        // adds its own copies.
        EXPECT_GE(serials.size(), 3u);
        EXPECT_TRUE(allDistinct(serials));
    }
}

TEST(ExporterEndToEndTest, RescanInAnAreaWithOptionIRebuildsExactly) {
    Board board;
    board.configure("ECHO,BOARD\\MESSAGES,,100,FIDO\\ECHO,I\n");
    // Stands for a stored header of 190 bytes. A run of 'h' holds no byte that the imported text
    // would have to escape.
    const std::string header(190, 'h');
    // The text is 200 bytes long, which takes two text records behind the header record. The
    // message fills records 2 to 4 and the next free record is 5.
    writeFile(board.at("BOARD/MESSAGES"),
              boardFile(checkpoint(1, 5, 5, 21),
                        messageRecords(imported(1, "\x01" + header + "\xE3" "One\xE3\x01\r\n\xE3"))));
    ASSERT_EQ(board.exportRun({"/RESCAN"}).exitCode, 2);
    // The received bytes come back as they were, without new control lines, tear line or origin
    // line. That is why the option has no effect on a rescan and the serial file is never created.
    EXPECT_EQ(filesOf(board.at("FIDO/ECHO")),
              (std::map<std::string, std::string>{{createdName("2.MSG"), header + "One\r\n\r\n" + std::string(1, '\0')}}));
    EXPECT_FALSE(exists(board.at("twmsgid.dat")));  // no serial taken
}

TEST(ExporterEndToEndTest, AnAreaWithItsOwnAddressNamesItInEverythingItSends) {
    // The node line says 1:234/5; both areas have the address 2:250/10.
    Board board;
    board.configure("ECHO,BOARD\\MESSAGES,,100,FIDO\\ECHO,I,2:250/10\n"
                    "NET,BOARD\\NETMSGS,,100,FIDO\\NET,MI,2:250/10\n");
    writeFile(board.at("twmsgid.dat"), kSerialsBefore);
    writeFile(board.at("BOARD/MESSAGES"),
              boardFile(checkpoint(2, 4, 4, 22), messageRecords(native(2, "Hi\xE3"))));
    writeFile(board.at("BOARD/NETMSGS"),
              boardFile(checkpoint(3, 6, 6, 22),
                        messageRecords(native(2, "1/2\xE3Hi\xE3")) +
                            messageRecords(native(3, "1:1/2\xE3Hi\xE3"))));
    ASSERT_EQ(board.exportRun({}, {{"TZ", "UTC0"}}).exitCode, 2);

    StoredMessage own = ownHeader(kLocal);
    own.destZone = own.origZone = 2;
    own.destNet = own.origNet = 250;
    own.destNode = own.origNode = 10;
    const std::string tzChrs = "\x01TZUTC: 0000\r\n\x01" "CHRS: CP437 2\r\n";
    EXPECT_EQ(filesOf(board.at("FIDO/ECHO")).at(createdName("2.MSG")),
              storedHeader(own) + "\x01MSGID: 2:250/10 f0000000\r\n" + tzChrs +
                  "Hi\r\n\r\n--- Tidewick v0.82b\r\n * Origin: Our Board (2:250/10)\r\n"
                  "SEEN-BY: 250/10\r\n\r\n" + std::string(1, '\0'));
    // Without a zone the destination is in the area's zone; the node line's
    // zone is another zone here.
    StoredMessage sameZone = own;
    sameZone.attribute = 0;
    sameZone.destNet = 1;
    sameZone.destNode = 2;
    StoredMessage otherZone = sameZone;
    otherZone.destZone = 1;
    EXPECT_EQ(maskViaStamps(filesOf(board.at("FIDO/NET"))),
              (std::map<std::string, std::string>{
                  {createdName("1.MSG"), netmailMessageI(sameZone, "\x01INTL 2:1/2 2:250/10\r\n"
                                                     "\x01MSGID: 2:250/10 f0000001\r\n" +
                                                         tzChrs + "Hi\r\n", "2:250/10")},
                  {createdName("2.MSG"), netmailMessageI(otherZone, "\x01INTL 1:1/2 2:250/10\r\n"
                                                      "\x01MSGID: 2:250/10 f0000002\r\n" +
                                                          tzChrs + "Hi\r\n", "2:250/10")},
              }));
}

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
    RbbsMessage lookAlike = native(9, "104/1 attach: C.ZIP crash\xE3" "Also\xE3");
    lookAlike.from = "JANE DOE\r";
    writeFile(board.at("BOARD/NETMSGS"),
              boardFile(checkpoint(9, 12, 12, 29),
                        messageRecords(caller) + messageRecords(sysop) +
                            messageRecords(underSysop) + messageRecords(request) +
                            messageRecords(lookAlike)));

    const ProgramRun result = board.exportRun();
    EXPECT_EQ(result.output,
              std::string(kBanner) +
                  walkedArea("NET", "BOARD\\NETMSGS", "FIDO\\NET", "No Messages Found",
                             "5 Messages",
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
    makeDirectory(board.at("Files"));
    writeFile(board.at("Files/News.txt"), "news\n");
    RbbsMessage sysop = native(6, "104/1 attach: FILES\\NEWS.TXT  MISSING.TXT crash\xE3Here\xE3");
    sysop.from = "SYSOP";
    writeFile(board.at("BOARD/NETMSGS"), boardFile(checkpoint(6, 4, 4, 22), messageRecords(sysop)));

    const ProgramRun result = board.exportRun();
    EXPECT_EQ(result.output,
              std::string(kBanner) +
                  walkedArea("NET", "BOARD\\NETMSGS", "FIDO\\NET", "No Messages Found",
                             "1 Message",
                             "\nWarning: RBBS Message 6 Attached File MISSING.TXT Not Found\n"
                             "\nWarning: RBBS Message 6 Attached File crash Not Found\n") +
                  "\n");
    StoredMessage attach = ownHeader(0x0112);  // FileAttached, Local, Crash
    attach.from = "Jane Doe";
    attach.destNet = 104;
    attach.destNode = 1;
    attach.subject = "Files/News.txt  MISSING.TXT crash";
    EXPECT_EQ(filesOf(board.at("FIDO/NET")),
              (std::map<std::string, std::string>{
                  {createdName("1.MSG"), netmailMessage(attach, "Here\r\n")}}));
}

// Option A leaves a killed imported message killed, where the other rows make it active again. K
// lets a private echo message keep its Private bit. D takes it off the board without sending it
// and prints a warning, and K adds nothing to that.
TEST(ExporterEndToEndTest, AreaOptionsDecideWhatLeavesAndWhatStays) {
    // A killed imported message whose stored message is still in the
    // directory, a private native message and a public one.
    const struct {
        std::string options;
        bool revived;         // the killed imported message is active again
        bool storedKept;      // 3.MSG still there
        bool privateWritten;  // the private message goes out (as 4.msg)
        // Means nothing where privateWritten is false; those rows hold 0.
        std::uint16_t privateAttribute;
    } cases[] = {
        {"", true, true, true, kLocal},
        {"K", true, true, true, kLocal | 0x0001},
        {"D", true, true, false, 0},
        {"DK", true, true, false, 0},
        {"A", false, true, true, kLocal},
        {"AF", false, true, true, kLocal},  // 3.MSG is the directory's highest
        {"F", true, true, true, kLocal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("options " + c.options);
        Board board;
        board.configure("ECHO,BOARD\\MESSAGES,,100,FIDO\\ECHO," + c.options + "\n");
        // Number 3 equals the number of the stored file 3.MSG, which ties the two together under
        // option A.
        RbbsMessage killed = imported(3, "In\xE3", kKilledByte);
        writeFile(board.at("BOARD/MESSAGES"),
                  boardFile(checkpoint(5, 8, 8, 25),
                            messageRecords(killed) + messageRecords(native(4, "Secret\xE3", '*')) +
                                messageRecords(native(5, "Public\xE3"))));
        writeFile(board.at("FIDO/ECHO/3.MSG"), "three");

        const ProgramRun result = board.exportRun();
        EXPECT_EQ(result.output,
                  std::string(kBanner) +
                      walkedArea("ECHO", "BOARD\\MESSAGES", "FIDO\\ECHO", "Highest Message is 3",
                                 c.privateWritten ? "2 Messages" : "1 Message",
                                 c.privateWritten ? ""
                                                  : "\nWarning: RBBS Message 4 Private... "
                                                    "Killed, Not Exported\n") +
                      "\n");
        EXPECT_EQ(result.exitCode, 2);

        std::map<std::string, std::string> files;
        if (c.storedKept) files["3.MSG"] = "three";
        if (c.privateWritten) {
            files[createdName("4.MSG")] = echoMessage("Secret\r\n", c.privateAttribute);
            files[createdName("5.MSG")] = echoMessage("Public\r\n");
        } else {
            // The suppressed message leaves no gap: the public one takes number 4 in its place.
            files[createdName("4.MSG")] = echoMessage("Public\r\n");
        }
        EXPECT_EQ(filesOf(board.at("FIDO/ECHO")), files);

        // From here on this object describes the expected record. The file was written from it
        // earlier, so changing it now does not affect the run.
        if (c.revived) killed.activity = kActiveByte;
        // The imported message stays in records 2 and 3 whether active or killed. Both native
        // messages leave, the suppressed one too, so the next free record is 4 in all rows.
        EXPECT_EQ(readFile(board.at("BOARD/MESSAGES")),
                  boardFile(checkpoint(3, 4, 8, 25),
                            messageRecords(killed) + highWaterMarkRecord() + blanks(4)));
    }
}

// Under A and F the stored messages of killed imported messages go, but the
// directory's highest stays: the tosser would give its number to its next
// message, which the importer, having imported that number, would never take.
TEST(ExporterEndToEndTest, OptionsAAndFKeepTheHighestStoredMessage) {
    Board board;
    board.configure("ECHO,BOARD\\MESSAGES,,100,FIDO\\ECHO,AF\n");
    // Two killed messages, so that one stored file is below the directory's highest number and the
    // other is the highest itself.
    const RbbsMessage two = imported(2, "Two\xE3", kKilledByte);
    const RbbsMessage three = imported(3, "Three\xE3", kKilledByte);
    writeFile(board.at("BOARD/MESSAGES"),
              boardFile(checkpoint(4, 8, 8, 25),
                        messageRecords(two) + messageRecords(three) + messageRecords(native(4, "Hi\xE3"))));
    writeFile(board.at("FIDO/ECHO/2.MSG"), "two");
    writeFile(board.at("FIDO/ECHO/3.MSG"), "three");

    const ProgramRun result = board.exportRun();
    EXPECT_EQ(result.exitCode, 2) << result.output;
    // 2.MSG is deleted and 3.MSG stays. The new message is 4, which is above every number used so
    // far.
    EXPECT_EQ(filesOf(board.at("FIDO/ECHO")),
              (std::map<std::string, std::string>{{"3.MSG", "three"},
                                                  {createdName("4.MSG"), echoMessage("Hi\r\n")}}));
}

TEST(ExporterEndToEndTest, PrivateNetmailKeepsItsPrivateBitWhateverTheOptions) {
    // None of the options that act on private echo mail may change netmail: K is not needed to
    // keep the bit, and D does not suppress the message.
    for (const std::string options : {"M", "MK", "MD", "MDK", "MAF"}) {
        SCOPED_TRACE("options " + options);
        Board board;
        board.configure("NET,BOARD\\NETMSGS,,100,FIDO\\NET," + options + "\n");
        // Two messages of two records each fill records 2 to 5. They have the same address, so the
        // Private bit is the one difference between their headers.
        writeFile(board.at("BOARD/NETMSGS"),
                  boardFile(checkpoint(5, 6, 6, 25),
                            messageRecords(native(4, "5/6\xE3Secret\xE3", '*')) +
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
        EXPECT_EQ(filesOf(board.at("FIDO/NET")),
                  (std::map<std::string, std::string>{
                      {createdName("1.MSG"), netmailMessage(secret, "Secret\r\n")},
                      {createdName("2.MSG"), netmailMessage(open, "Public\r\n")},
                  }));
    }
}

TEST(ExporterEndToEndTest, RescanRefusesAreasWithOptionFUOrC) {
    Board board;
    // The third area has a lower-case c and the switch below is written /Rescan: neither options
    // nor switches depend on case.
    board.configure(
        "NET,BOARD\\NETMSGS,,100,FIDO\\NET,FM\nLOCAL,BOARD\\LOCAL,,100,FIDO\\ECHO,U\n"
        "UTF,BOARD\\UTF,,100,FIDO\\ECHO,c\n");
    // A native message with no mark behind it, so a normal run would find something to do. The
    // files stay unchanged because of the refusal, not for lack of messages.
    const std::string before = boardFile(checkpoint(1, 4, 4, 21), messageRecords(native(1, "x")));
    writeFile(board.at("BOARD/NETMSGS"), before);
    writeFile(board.at("BOARD/LOCAL"), before);
    writeFile(board.at("BOARD/UTF"), before);
    const ProgramRun result = board.exportRun({"/Rescan"});
    EXPECT_EQ(result.output, std::string(kBanner) + kRescanning +
                                 "Scanning Area NET [ BOARD\\NETMSGS ]: Can't Rescan\n"
                                 "Scanning Area LOCAL [ BOARD\\LOCAL ]: Can't Rescan\n"
                                 "Scanning Area UTF [ BOARD\\UTF ]: Can't Rescan\n\n");
    // A refused area is reported but is no error. The run goes on to the next area and ends with
    // 0, as nothing was exported.
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(readFile(board.at("BOARD/NETMSGS")), before);
    EXPECT_EQ(readFile(board.at("BOARD/LOCAL")), before);
    EXPECT_EQ(readFile(board.at("BOARD/UTF")), before);
    EXPECT_TRUE(filesOf(board.at("FIDO/NET")).empty());
    EXPECT_TRUE(filesOf(board.at("FIDO/ECHO")).empty());
}

TEST(ExporterEndToEndTest, StoredMessageThatCannotBeWrittenStaysActiveForTheNextRun) {
    const std::string progress =
        "Scanning Area ECHO [ BOARD\\MESSAGES ]: New Messages Available\n"
        "  Searching Directory FIDO\\ECHO...\b\b\b: Highest Message is 7\n"
        "  Exporting New RBBS Messages...";
    const struct {
        std::string name;
        bool directoryInTheWay;  // 8.msg exists as a directory
        std::string fault;       // TIDEWICK_FAULT for the fault-injecting build
        std::string error;
    } cases[] = {
        {"directory in the way", true, "",
         withReason("\nError: Can't Open Fido Message File FIDO\\ECHO\\8.MSG\n", kIsADirectoryReason)},
        // The configuration file and the messages file are opened first.
        {"failed open", false, "open:3", "\nError: Can't Open Fido Message File FIDO\\ECHO\\8.MSG (Injected fault)\n"},
        {"short write", false, "write:1:short",
         "\nError: Can't Write Fido Message File FIDO\\ECHO\\8.MSG (Injected fault)\n"},
        {"failed write", false, "write:1",
         "\nError: Can't Write Fido Message File FIDO\\ECHO\\8.MSG (Injected fault)\n"},
        {"failed flush", false, "flush:1",
         "\nError: Can't Write Fido Message File FIDO\\ECHO\\8.MSG (Injected fault)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Board board;
        board.configure("ECHO,BOARD\\MESSAGES,,100,FIDO\\ECHO,\n");
        const std::string before = boardFile(checkpoint(2, 4, 4, 22), messageRecords(native(2, "Hi\xE3")));
        writeFile(board.at("BOARD/MESSAGES"), before);
        writeFile(board.at("FIDO/ECHO/7.MSG"), "seven");
        writeFile(board.at("FIDO/ECHO/1.MSG"), "one");
        if (c.directoryInTheWay) makeDirectory(board.at("FIDO/ECHO/" + createdName("8.MSG")));

        const ProgramRun failed =
            c.fault.empty()
                ? board.exportRun()
                : board.exportRun({}, {{"TIDEWICK_FAULT", c.fault}}, TWEXPORT_FAULTS_PATH);
        EXPECT_EQ(failed.output, std::string(kBanner) + progress + c.error);
        EXPECT_EQ(failed.exitCode, 1);
        EXPECT_EQ(readFile(board.at("BOARD/MESSAGES")), before);
        EXPECT_EQ(filesOf(board.at("FIDO/ECHO")),
                  (std::map<std::string, std::string>{{"1.MSG", "one"}, {"7.MSG", "seven"}}));

        if (c.directoryInTheWay) std::filesystem::remove(board.at("FIDO/ECHO/" + createdName("8.MSG")));
        const ProgramRun again = board.exportRun();
        EXPECT_EQ(again.exitCode, 2);
        EXPECT_EQ(filesOf(board.at("FIDO/ECHO")),
                  (std::map<std::string, std::string>{{"7.MSG", "seven"},
                                                      {createdName("8.MSG"), echoMessage("Hi\r\n")}}));
    }
}

TEST(ExporterEndToEndTest, ADamagedCheckpointNeverTurnsRecordOneIntoAMessage) {
    // First header record and next free record 1: the walk must not take
    // the checkpoint for a message, nor the marker go over it.
    Board board;
    board.configure("ECHO,BOARD\\MESSAGES,,100,FIDO\\ECHO,\n");
    // The arguments are highest number 7, first header record 1, next free record 1 and last
    // record 4.
    std::string recordOne = checkpointRecord(7, 1, 1, 4, 0, '.');
    // Byte 115 is where a message header keeps its activity, so record 1 now looks like an active
    // message to a walk that starts there.
    recordOne[115] = static_cast<char>(kActiveByte);
    writeFile(board.at("BOARD/MESSAGES"), recordOne + blanks(3));

    const ProgramRun result = board.exportRun();
    EXPECT_EQ(result.exitCode, 0);
    const std::string after = readFile(board.at("BOARD/MESSAGES"));
    // Stops the test if the file is short, because substr throws when it starts past the end.
    ASSERT_EQ(after.size(), 4u * 128);
    // The next free record is raised from 1 to 2 and the highest number becomes 1. The damaged
    // first header field and the activity byte stay as they were.
    EXPECT_EQ(after.substr(0, 128), checkpointRecord(1, 1, 2, 4, 0, '.').replace(115, 1, 1, static_cast<char>(kActiveByte)));
    EXPECT_EQ(after.substr(128, 128), highWaterMarkRecord());
    EXPECT_TRUE(filesOf(board.at("FIDO/ECHO")).empty());
}

// The walk has to stop at the end of the file without reporting a broken chain, and the message in
// front of that end still goes out.
TEST(ExporterEndToEndTest, ANextFreeRecordPastTheEndOfTheFileEndsTheWalkThere) {
    Board board;
    board.configure("ECHO,BOARD\\MESSAGES,,100,FIDO\\ECHO,\n");
    // Record 1 says the chain runs to record 300; the file ends after the
    // one message in records 2 and 3.
    writeFile(board.at("BOARD/MESSAGES"),
              boardFile(checkpoint(10, 300, 310, 40), messageRecords(native(10, "Hi\xE3"))));

    const ProgramRun result = board.exportRun();
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.output.find("Broken message chain"), std::string::npos) << result.output;
    EXPECT_EQ(filesOf(board.at("FIDO/ECHO")),
              (std::map<std::string, std::string>{{createdName("2.MSG"), echoMessage("Hi\r\n")}}));
    const std::string after = readFile(board.at("BOARD/MESSAGES"));
    // Checks the length from below only, enough for record 2 to be read.
    ASSERT_GE(after.size(), 3u * 128);
    EXPECT_EQ(after.substr(128, 128), highWaterMarkRecord());
}

TEST(ExporterEndToEndTest, AStayingMessageSmallerThanTheHoleInFrontMovesDown) {
    Board board;
    board.configure("ECHO,BOARD\\MESSAGES,,100,FIDO\\ECHO,\n");
    // 201 bytes of text need two text records, so with the header this message leaves a hole of
    // three records. The staying message behind it has two and fits with one to spare.
    const RbbsMessage longNative = native(10, std::string(200, 'a') + "\xE3");  // 3 records
    const RbbsMessage importedActive = imported(12, "Kept\xE3");            // 2 records
    const RbbsMessage shortNative = native(13, "Short\xE3");               // 2 records
    const std::string chain =
        messageRecords(longNative) + messageRecords(importedActive) + messageRecords(shortNative);
    ASSERT_EQ(chain.size(), 7u * 128);
    // Record 1 names 12 as the last record, one more than the file holds at first. The blanks are
    // written up to that record, so the file ends with 12 records.
    writeFile(board.at("BOARD/MESSAGES"), boardFile(checkpoint(13, 9, 12, 40), chain + blanks(3)));

    const ProgramRun result = board.exportRun();
    EXPECT_EQ(result.exitCode, 2);
    // The killed or imported state decides, not the position: both native messages go out, from
    // either side of the one that stays.
    EXPECT_EQ(filesOf(board.at("FIDO/ECHO")).size(), 2u);
    // The imported message moves over the three records of the first one
    // that left; the next free record stands right behind it.
    EXPECT_EQ(readFile(board.at("BOARD/MESSAGES")),
              boardFile(checkpoint(12, 4, 12, 40),
                        messageRecords(importedActive) + highWaterMarkRecord() + blanks(8)));
}

// A hole of a thousand records or more is closed under a killed filler
// whose record count fills its four characters and no more: a run that dies
// at any write leaves the filler's other bytes as the board wrote them.
TEST(ExporterEndToEndTest, AFillerOfAThousandRecordsKeepsToItsCountField) {
    Board board;
    board.configure("ECHO,BOARD\\MESSAGES,,100,FIDO\\ECHO,D\n");
    // A private post of 1001 records, killed under option D, then an
    // imported message of two records that moves down over it.
    const RbbsMessage privatePost = native(10, std::string(1000 * 128 - 1, 'a') + "\xE3", '*');
    const RbbsMessage importedActive = imported(12, "Kept\xE3");
    ASSERT_EQ(recordCountOf(privatePost), 1001);
    const std::string chain = messageRecords(privatePost) + messageRecords(importedActive);
    const std::string before = boardFile(checkpoint(12, 1005, 1010, 1009), chain + blanks(6));
    const std::string originalHeader = headerRecord(privatePost);
    constexpr std::size_t kCountEnd = 116 + 4;

    for (int k = 1;; ++k) {
        ASSERT_LT(k, 50) << "the run never ends";
        writeFile(board.at("BOARD/MESSAGES"), before);
        const ProgramRun run =
            board.exportRun({}, {{"TIDEWICK_FAULT", "write:" + std::to_string(k) + ":kill"}}, TWEXPORT_FAULTS_PATH);
        const std::string after = readFile(board.at("BOARD/MESSAGES"));
        // Record 2 holds the private post (active or killed), a filler over
        // the hole of its 1001 records, or the moved message; neither of the
        // first two has a byte behind its count changed.
        const std::string record2 = after.substr(kBoardRecordSize, kBoardRecordSize);
        if (record2.substr(1, 4) == "10  ") {
            EXPECT_EQ(record2.substr(kCountEnd), originalHeader.substr(kCountEnd)) << "write " << k;
            EXPECT_EQ(record2.substr(116, 4), "1001") << "write " << k;
        }
        if (run.errors.find("fault injected") == std::string::npos) {
            EXPECT_EQ(run.exitCode, 0);
            break;
        }
    }
}

TEST(ExporterEndToEndTest, MessagesThatStayBehindARemovedOneKeepTheirPlaceOnTheChain) {
    Board board;
    board.configure("ECHO,BOARD\\MESSAGES,,100,FIDO\\ECHO,\n");
    // One record without a number and with a record count of 9. The count must not be believed: a
    // walk that jumped nine records would miss the messages right behind it.
    RbbsMessage broken;  // a record that is no message header
    broken.numberText = "    ";
    broken.recordCountText = "9";
    RbbsMessage killedNative = native(12, "Gone\xE3");
    // A killed native message is not exported, but it stays on the board.
    killedNative.activity = kKilledByte;
    // Its number is negative, so it is neither exported nor removed, and no warning is printed for
    // it.
    RbbsMessage negative = native(-5, "Minus\xE3");
    // 560 lines of 57 'x': each 0xE3 becomes CR LF, so the stored message
    // would pass the 32,767-byte buffer.
    std::string large;
    // On the board that is 560 * 58 = 32,480 bytes; with CR LF for each 0xE3 it grows to 560 * 59
    // = 33,040, past the limit of 32,767.
    for (int i = 0; i < 560; ++i) large += std::string(57, 'x') + "\xE3";
    const RbbsMessage tooLarge = native(14, large);
    // 130 bytes need two text records, three with the header. That is more than the two records of
    // the message in front, so it cannot move down into their place.
    const RbbsMessage importedActive = imported(11, std::string(130, 'i'));
    const std::string staying = messageRecords(importedActive) + messageRecords(killedNative) +
                                messageRecords(negative) + messageRecords(tooLarge);
    // A broken record stands at each end, to show both outcomes: the first has kept messages
    // behind it and stays, the last has none and is dropped.
    const std::string chain = headerRecord(broken) + messageRecords(native(10, "Ten\xE3")) +
                              messageRecords(importedActive) + messageRecords(killedNative) +
                              messageRecords(native(13, "Thirteen\xE3")) + messageRecords(negative) +
                              messageRecords(tooLarge) + headerRecord(broken);
    const int chainRecords = static_cast<int>(chain.size() / 128);
    // The chain starts at record 2, so the record behind it is 2 plus its length.
    const int nextFree = 2 + chainRecords;
    writeFile(board.at("BOARD/MESSAGES"),
              boardFile(checkpoint(14, nextFree, nextFree + 2, 40), chain + blanks(2)));

    const ProgramRun result = board.exportRun();
    const int stayingRecords = static_cast<int>(staying.size() / 128);
    // The last record of the chain is the second broken one, and the mark will end up there.
    const int lastBroken = nextFree - 1;
    EXPECT_EQ(result.output,
              std::string(kBanner) +
                  walkedArea("ECHO", "BOARD\\MESSAGES", "FIDO\\ECHO", "No Messages Found",
                             "2 Messages",
                             "\nWarning: Broken message chain at record 2... Ignored\n"
                             "\nWarning: RBBS Message 14 Too Large... Not Exported\n"
                             "\nWarning: Broken message chain at record " +
                                 std::to_string(lastBroken) + "... Ignored\n") +
                  "\n");
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(filesOf(board.at("FIDO/ECHO")),
              (std::map<std::string, std::string>{{createdName("2.MSG"), echoMessage("Ten\r\n")},
                                                  {createdName("3.MSG"), echoMessage("Thirteen\r\n")}}));
    // Every staying message is at least as large as the hole in front of
    // it, so none can move in single-record steps that a dying run would
    // leave sound: the messages that left stay on the chain, killed, and the
    // next free record moves back behind the last message kept (the broken
    // record behind it is dropped, the one in front stays).
    RbbsMessage ten = native(10, "Ten\xE3");
    // A message that was exported but cannot be closed over stays as a killed one, so that the
    // next walk does not send it again.
    ten.activity = kKilledByte;
    RbbsMessage thirteen = native(13, "Thirteen\xE3");
    thirteen.activity = kKilledByte;
    const std::string kept = headerRecord(broken) + messageRecords(ten) +
                             messageRecords(importedActive) + messageRecords(killedNative) +
                             messageRecords(thirteen) + messageRecords(negative) +
                             messageRecords(tooLarge);
    // The five extra records are the first broken record and the two killed messages of two
    // records each.
    EXPECT_EQ(stayingRecords + 5, static_cast<int>(kept.size() / 128));
    EXPECT_EQ(readFile(board.at("BOARD/MESSAGES")),
              boardFile(checkpoint(14, lastBroken, nextFree + 2, 40),
                        kept + highWaterMarkRecord() + blanks(nextFree + 2 - lastBroken)));

    // The next run finds the mark and walks nothing.
    EXPECT_EQ(board.exportRun().exitCode, 0);
}

TEST(ExporterEndToEndTest, OptionLLeavesMessageOneToTheTosserAndMarksNetmailLocal) {
    Board board;
    // M makes the area netmail and L leaves message 1 to the tosser.
    board.configure("NET,BOARD\\NETMSGS,,100,FIDO\\NET,ML\n");
    writeFile(board.at("BOARD/NETMSGS"),
              boardFile(checkpoint(1, 4, 4, 21), messageRecords(native(1, "5/6\xE3Hi\xE3"))));
    // Six bytes are no complete header, so the file carries no mark and numbering starts right
    // after 1. It is reported as "No Messages Found" and, unlike message 1 of an echo area, is not
    // deleted.
    writeFile(board.at("FIDO/NET/1.MSG"), "tosser");
    const ProgramRun result = board.exportRun();
    EXPECT_EQ(result.output, std::string(kBanner) +
                                 walkedArea("NET", "BOARD\\NETMSGS", "FIDO\\NET",
                                            "No Messages Found", "1 Message") +
                                 "\n");
    EXPECT_EQ(result.exitCode, 2);
    // Netmail normally goes out without Local; under option L the bit is set.
    StoredMessage header = ownHeader(kLocal);
    header.destNet = 5;
    header.destNode = 6;
    EXPECT_EQ(filesOf(board.at("FIDO/NET")),
              (std::map<std::string, std::string>{{"1.MSG", "tosser"},
                                                  {createdName("2.MSG"), netmailMessage(header, "Hi\r\n")}}));
}

TEST(ExporterEndToEndTest, ImportThenRescanGivesBackTheReceivedStoredMessages) {
    Board board;
    board.configure("ECHO,BOARD\\MESSAGES,,100,FIDO\\ECHO,\nNET,BOARD\\NETMSGS,,100,FIDO\\NET,M\n");
    const std::string empty = boardFile(checkpoint(0, 2, 2, 20), blanks(19));
    writeFile(board.at("BOARD/MESSAGES"), empty);
    writeFile(board.at("BOARD/NETMSGS"), empty);

    // Received headers and texts hold bytes the imported text must escape,
    // and lines that a caller's post could not send (the network's mail
    // goes out again as it came).
    StoredMessage echo;
    echo.from = "Bob \x01 Smith";
    echo.to = "All";
    echo.subject = "Price list";
    echo.origNet = 0x00E3;
    echo.origNode = 0x0101;
    echo.attribute = 0x0100;
    echo.garbage = '\xE3';
    echo.body = "Hello \xE3  \r\n\x01MSGID: 227:257/1 12345678\rSecond line\rSEEN-BY: 227/1\r" +
                std::string(1, '\0');
    StoredMessage net;
    net.from = "Carol";
    net.to = "Jane Doe";
    net.subject = "Netmail";
    net.origNet = 250;
    net.origNode = 10;
    net.destNet = 234;
    net.destNode = 5;
    net.attribute = 0x0083;
    net.body = "AREA:FAKE\rHi Jane \xE3\x01\xE3\r\n" + std::string(1, '\0');
    writeFile(board.at("FIDO/ECHO/2.MSG"), storedMessageImage(echo));
    writeFile(board.at("FIDO/NET/3.MSG"), storedMessageImage(net));

    const ProgramRun imported = runProgram(board.scratch.path, TWIMPORT_PATH, {"TIDEWICK.CFG"});
    ASSERT_EQ(imported.exitCode, 0) << imported.output;
    ASSERT_TRUE(filesOf(board.at("FIDO/ECHO")).empty());
    ASSERT_TRUE(filesOf(board.at("FIDO/NET")).empty());
    const std::string echoImported = readFile(board.at("BOARD/MESSAGES"));
    const std::string netImported = readFile(board.at("BOARD/NETMSGS"));

    const ProgramRun result = board.exportRun({"/RESCAN"});
    EXPECT_EQ(result.output,
              std::string(kBanner) + kRescanning +
                  walkedArea("ECHO", "BOARD\\MESSAGES", "FIDO\\ECHO", "No Messages Found",
                             "1 Message") +
                  walkedArea("NET", "BOARD\\NETMSGS", "FIDO\\NET", "No Messages Found",
                             "1 Message") +
                  "\n");
    EXPECT_EQ(result.exitCode, 2);
    // The received header and text exactly, up to the NUL that ends it.
    EXPECT_EQ(filesOf(board.at("FIDO/ECHO")),
              (std::map<std::string, std::string>{
                  {createdName("2.MSG"), storedMessageImage(echo)}}));
    EXPECT_EQ(filesOf(board.at("FIDO/NET")),
              (std::map<std::string, std::string>{
                  {createdName("1.MSG"), storedMessageImage(net)}}));

    // The chain is empty now; the start-importing record at its end tells
    // the importer to go on numbering from the first message taken out.
    for (const auto& [file, before] : {std::pair{"BOARD/MESSAGES", echoImported},
                                       std::pair{"BOARD/NETMSGS", netImported}}) {
        const std::string after = readFile(board.at(file));
        ASSERT_EQ(after.size(), before.size()) << file;
        const int number = std::atoi(recordOf(before, 2).substr(1, 4).c_str());
        EXPECT_EQ(recordOf(after, 2), startImportingRecord(number)) << file;
        const std::string record1 = recordOf(after, 1);
        EXPECT_EQ(record1.substr(0, 8), " 1      ") << file;
        EXPECT_EQ(record1.substr(74, 7), " 2     ") << file;
    }
}

// Under option I a caller's reply names the MSGID of the message it answers,
// as the board kept it from the import; in an area with option U the board
// keeps none, and the reply goes out without REPLY. A post to the same
// author under another subject answers nothing.
TEST(ExporterEndToEndTest, AReplyUnderOptionINamesTheMsgidItsOriginalKept) {
    Board board;
    makeDirectory(board.at("FIDO/PLAIN"));
    board.configure("ECHO,BOARD\\MESSAGES,,100,FIDO\\ECHO,I\n"
                    "PLAIN,BOARD\\PLAIN,,100,FIDO\\PLAIN,IU\n");
    writeFile(board.at("twmsgid.dat"), kSerialsBefore);
    StoredMessage original;
    original.from = "Bob Smith";
    original.to = "All";
    original.subject = "Price list";
    original.body = "\x01MSGID: 227:257/1 1234abcd\rHello\r" + std::string(1, '\0');
    for (const char* area : {"BOARD/MESSAGES", "BOARD/PLAIN"}) {
        writeFile(board.at(area), boardFile(checkpoint(0, 2, 2, 20), blanks(19)));
    }
    writeFile(board.at("FIDO/ECHO/2.MSG"), storedMessageImage(original));
    writeFile(board.at("FIDO/PLAIN/2.MSG"), storedMessageImage(original));
    const ProgramRun imported = runProgram(board.scratch.path, TWIMPORT_PATH, {"TIDEWICK.CFG"});
    ASSERT_EQ(imported.exitCode, 0) << imported.output;

    for (const char* area : {"BOARD/MESSAGES", "BOARD/PLAIN"}) {
        RbbsMessage reply = native(0, "Thanks\xE3");
        reply.to = "BOB SMITH";
        reply.subject = "(R)PRICE LIST";
        enterNativeMessage(board.at(area), reply);
        RbbsMessage other = native(0, "Other\xE3");
        other.to = "BOB SMITH";
        other.subject = "ANOTHER THING";
        enterNativeMessage(board.at(area), other);
    }
    const ProgramRun result = board.exportRun({}, {{"TZ", "UTC0"}});
    EXPECT_EQ(result.exitCode, 2) << result.output;

    StoredMessage replyHeader = ownHeader(kLocal);
    replyHeader.to = "Bob Smith";
    replyHeader.subject = "Re: Price list";
    StoredMessage otherHeader = replyHeader;
    otherHeader.subject = "Another thing";
    const std::string tzChrs = "\x01TZUTC: 0000\r\n\x01" "CHRS: CP437 2\r\n";
    const auto message = [](const StoredMessage& header, const std::string& body) {
        return storedHeader(header) + body + kEchoTrailer + std::string(1, '\0');
    };
    EXPECT_EQ(filesOf(board.at("FIDO/ECHO")),
              (std::map<std::string, std::string>{
                  {createdName("2.MSG"),
                   message(replyHeader, "\x01MSGID: 1:234/5 f0000000\r\n"
                                        "\x01REPLY: 227:257/1 1234abcd\r\n" + tzChrs + "Thanks\r\n")},
                  {createdName("3.MSG"),
                   message(otherHeader, "\x01MSGID: 1:234/5 f0000001\r\n" + tzChrs + "Other\r\n")},
              }));
    EXPECT_EQ(filesOf(board.at("FIDO/PLAIN")),
              (std::map<std::string, std::string>{
                  {createdName("2.MSG"),
                   message(replyHeader, "\x01MSGID: 1:234/5 f0000002\r\n" + tzChrs + "Thanks\r\n")},
                  {createdName("3.MSG"),
                   message(otherHeader, "\x01MSGID: 1:234/5 f0000003\r\n" + tzChrs + "Other\r\n")},
              }));
}

TEST(ExporterEndToEndTest, AreaFilterMatchingNoAreaIsRefused) {
    TwoAreas board;
    const ProgramRun result = board.exportRun({"/ANONE"});
    // The filter is checked before any area is scanned, so no "Scanning Area" line appears.
    EXPECT_EQ(result.output, std::string(kBanner) +
                                 "Can't Find Area 'NONE' in Configuration File TIDEWICK.CFG\n");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(readFile(board.at("BOARD/MESSAGES")), board.echoBefore);
}

TEST(ExporterEndToEndTest, MessagesFileThatCannotBeOpenedIsFatal) {
    TwoAreas board;
    // The configuration file is the first file opened, the messages file the second.
    const ProgramRun result =
        board.exportRun({}, {{"TIDEWICK_FAULT", "open:2"}}, TWEXPORT_FAULTS_PATH);
    EXPECT_EQ(result.output, std::string(kBanner) +
                                 "Scanning Area ECHO [ BOARD\\MESSAGES ]: "
                                 "Can't Open RBBS Messages File BOARD\\MESSAGES (Injected fault)\n");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(readFile(board.at("BOARD/MESSAGES")), board.echoBefore);
}

TEST(ExporterEndToEndTest, StoredMessageNumbersNeverPass32767) {
    Board board;
    board.configure("ECHO,BOARD\\MESSAGES,,100,FIDO\\ECHO,\n");
    const std::string before =
        boardFile(checkpoint(2, 4, 4, 22), messageRecords(native(2, "Hi\xE3")));
    writeFile(board.at("BOARD/MESSAGES"), before);
    // The largest number a signed 16-bit value can hold. One more message would need 32768.
    writeFile(board.at("FIDO/ECHO/32767.MSG"), "last");
    const ProgramRun result = board.exportRun();
    EXPECT_EQ(result.output,
              std::string(kBanner) +
                  "Scanning Area ECHO [ BOARD\\MESSAGES ]: New Messages Available\n"
                  "  Searching Directory FIDO\\ECHO...\b\b\b: Highest Message is 32767\n"
                  "  Exporting New RBBS Messages..."
                  "\nError: Fido Message Directory FIDO\\ECHO Would Exceed Message Number 32767\n");
    EXPECT_EQ(result.exitCode, 1);
    // The run stops before the message is taken from the board, so it can still go out once the
    // directory has room.
    EXPECT_EQ(readFile(board.at("BOARD/MESSAGES")), before);
    EXPECT_EQ(filesOf(board.at("FIDO/ECHO")),
              (std::map<std::string, std::string>{{"32767.MSG", "last"}}));
}

// Netmail imported before whole addresses and the text's end were kept
// (information block of net/node, last line-end group CR LF) rebuilds as it
// always has; netmail imported now (zone:net/node.point, the last group
// with the text's own line ends and its NUL) rebuilds byte for byte.
TEST(ExporterEndToEndTest, RescanRebuildsNetmailOfTheOldAndTheNewForm) {
    Board board;
    board.configure("NET,BOARD\\NETMSGS,,100,FIDO\\NET,M\n");
    StoredMessage received;
    received.from = "Carol";
    received.to = "Jane Doe";
    received.subject = "Netmail";
    received.origNet = 250;
    received.origNode = 10;
    received.destNet = 234;
    received.destNode = 5;
    received.body = "\x01INTL 1:234/5 2:250/10\r\x01" "FMPT 3\rHi\r" + std::string(1, '\0');
    const std::string copy = "\x01" + storedHeader(received) + "\xE3";
    const std::string kludges =
        "\x01\x01INTL 1:234/5 2:250/10\xE3\x01\r\xE3\x01\x01" "FMPT 3\xE3\x01\r\xE3";
    const std::string flags = "Message Flags ......... <None>\xE3\xE3";
    const RbbsMessage older = imported(1, copy + "Origin Address ........ 250/10\xE3"
                                                 "Destination Address ... 234/5\xE3" + flags +
                                              kludges + "Hi\xE3\x01\r\n\xE3");
    const RbbsMessage newer = imported(2, copy + "Origin Address ........ 2:250/10.3\xE3"
                                                 "Destination Address ... 1:234/5\xE3" + flags +
                                              kludges + "Hi\xE3\x01\r" + std::string(1, '\0') +
                                              "\xE3");
    const std::string records = messageRecords(older) + messageRecords(newer);
    const int next = 2 + static_cast<int>(records.size() / 128);
    writeFile(board.at("BOARD/NETMSGS"), boardFile(checkpoint(2, next, next, 40), records));

    const ProgramRun result = board.exportRun({"/RESCAN"});
    EXPECT_EQ(result.exitCode, 2) << result.output;
    const std::string text = "\x01INTL 1:234/5 2:250/10\r\x01" "FMPT 3\r";
    EXPECT_EQ(filesOf(board.at("FIDO/NET")),
              (std::map<std::string, std::string>{
                  {createdName("1.MSG"),
                   storedHeader(received) + text + "Hi\r\n\r\n" + std::string(1, '\0')},
                  {createdName("2.MSG"), storedMessageImage(received)}}));
}

TEST(ExporterEndToEndTest, RescanPutsTheStartImportingRecordBehindTheMessagesKept) {
    Board board;
    board.configure("ECHO,BOARD\\MESSAGES,,100,FIDO\\ECHO,\n");
    // Imported texts as the importer keeps them: the header-copy line (a
    // header without bytes to escape), then the line-end groups.
    const std::string header(190, 'h');
    // The text has 200 bytes and the third message's 202, so both take two text records and a
    // header, three records in all.
    const RbbsMessage first = imported(1, "\x01" + header + "\xE3" "One\xE3\x01\r\n\xE3");
    RbbsMessage killed = native(2, "Gone\xE3");
    // Not exported by a rescan either. It is the one message that stays, and its two records fit
    // the three that the first message leaves.
    killed.activity = kKilledByte;
    const RbbsMessage third = imported(3, "\x01" + header + "\xE3" "Three\xE3\x01\r\n\xE3");
    // Records 2-4, 5-6 and 7-9.
    writeFile(board.at("BOARD/MESSAGES"),
              boardFile(checkpoint(3, 10, 10, 26),
                        messageRecords(first) + messageRecords(killed) + messageRecords(third)));

    const ProgramRun result = board.exportRun({"/RESCAN"});
    EXPECT_EQ(result.output, std::string(kBanner) + kRescanning +
                                 walkedArea("ECHO", "BOARD\\MESSAGES", "FIDO\\ECHO",
                                            "No Messages Found", "2 Messages") +
                                 "\n");
    EXPECT_EQ(result.exitCode, 2);
    const std::string nul(1, '\0');
    // File numbers start at 2, as in any echo area without stored messages, and follow the order
    // on the chain. That 3.MSG holds board message 3 is chance: message 2 was passed over and took
    // no number.
    EXPECT_EQ(filesOf(board.at("FIDO/ECHO")),
              (std::map<std::string, std::string>{{createdName("2.MSG"), header + "One\r\n\r\n" + nul},
                                                  {createdName("3.MSG"), header + "Three\r\n\r\n" + nul}}));
    // The killed message moves down to record 2; the start-importing record
    // names the first message taken out and stands at the next free record.
    EXPECT_EQ(readFile(board.at("BOARD/MESSAGES")),
              boardFile(checkpoint(2, 4, 10, 26),
                        messageRecords(killed) + startImportingRecord(1) + blanks(6)));
}

}  // namespace
}  // namespace tw::testing
