// End-to-end runs of the real twimport in areas with option F, where the
// stored messages stay in the directory: what is imported, what is trimmed.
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
    EXPECT_EQ(board.messages(), boardImage({old(2), imported(3, copyLine(s3) + info + number3),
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
    writeFile(board.dir.at("BOARD/MESSAGES"),
              boardImage({old(10), post(11)}, 11, 22, 22, blankRecord()));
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
              boardImage({post(11), imported(11, "eleven\xE3"), imported(12, "twelve\xE3")}, 12, 22,
                         23, blankRecord()));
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
    EXPECT_EQ(readFile(board.fido("ECHO") + "/12.MSG"), storedMessageImage(storedWith("twelve\r")));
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

}  // namespace
}  // namespace tw::testing::importer_runs
