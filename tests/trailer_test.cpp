/*
 * Checks the trailer text of exported messages and the origin name within it. Most tests fill
 * TrailerSettings, often with the result of areaOrigin, and compare the whole output of
 * buildTrailer with a literal or with echoTrailer, so each line end counts. One test instead runs
 * the real exporter on a small board and counts through originOpens how often it opens the ORIGIN
 * file.
 */
#include "exporter/trailer.h"

#include <gtest/gtest.h>
#ifdef __linux__
#include <sys/inotify.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "tests/support/board_builder.h"
#include "tests/support/program_run.h"
#include "tests/support/scratch_dir.h"

namespace tw::exporter {
namespace {

using tw::testing::ScratchDir;
using tw::testing::writeFile;

// The address carries the zone and seenBy does not, so callers pass both: "1:234/5" goes into the
// origin line and "234/5" into SEEN-BY.
std::string echoTrailer(const std::string& origin, const std::string& address,
                        const std::string& seenBy) {
    return "\r\n--- Tidewick v0.82b\r\n * Origin: " + origin + " (" + address +
           ")\r\nSEEN-BY: " + seenBy + "\r\n\r\n";
}

// The limit is 254 characters, counted behind a byte-order mark and applied before trimming. 250
// letters, four blanks and "BBBB" are cut to 254, which leaves the blanks at the end, and trimming
// them brings the result to 250.
TEST(BuildTrailer, EchoOriginComesFromTheFirstLineOfOrigin) {
    struct Case {
        const char* label;
        // An empty file is not the same as none: it gives an empty origin, while a missing one
        // gives the default.
        std::optional<std::string> originFile;  // none: no ORIGIN file
        std::string expectedOrigin;
    } cases[] = {
        {"trimmed line", "  Our Board, Anytown  \n", "Our Board, Anytown"},
        {"CR LF, first line only", "Our Board\r\nSecond Board\r\n", "Our Board"},
        {"no line end", "Our Board", "Our Board"},
        {"no file", std::nullopt, "The Default"},
        {"254 characters kept", std::string(254, 'A') + "B\n", std::string(254, 'A')},
        {"cut, then trimmed", std::string(250, 'A') + "    BBBB\n", std::string(250, 'A')},
        {"253 characters, CR LF", std::string(253, 'A') + "\r\nB\r\n", std::string(253, 'A')},
        {"tabs stay", "\tTab Board\t\n", "\tTab Board\t"},
        {"NUL ends the text", std::string("Front\0Back\n", 11), "Front"},
        {"empty first line", "\nSecond Board\n", ""},
        {"empty file", "", ""},
        {"byte-order mark", "\xEF\xBB\xBFOur Board\r\n", "Our Board"},
        {"254 characters behind the mark", "\xEF\xBB\xBF" + std::string(255, 'A'),
         std::string(254, 'A')},
        {"a mark inside stays",
         "Our \xEF\xBB\xBF"
         "Board\n",
         "Our \xEF\xBB\xBF"
         "Board"},
        {"Ctrl-Z ends the file", "Our Board\x1A\r\n", "Our Board"},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        if (c.originFile) writeFile(dir.at("ORIGIN"), *c.originFile);
        TrailerSettings settings;
        settings.zone = 1;
        settings.net = 234;
        settings.node = 5;
        // The default has blanks around it here and is expected without them, so it is trimmed
        // like a line from the file.
        settings.origin = areaOrigin(dir.path, "  The Default ");
        EXPECT_EQ(buildTrailer(settings), echoTrailer(c.expectedOrigin, "1:234/5", "234/5"))
            << c.label;
    }
}

// " * Origin: " takes 11 characters, and the blank and parentheses around the address 3. With the
// 7 of "1:234/5" that leaves 58 of 79 for the origin; with the 17 of the longest address here it
// leaves 48. In the third case the cut after 58 falls behind a blank, which goes too, so 57
// remain.
TEST(BuildTrailer, OptionIFitsTheOriginLineInto79Characters) {
    struct Case {
        const char* label;
        std::string origin;
        std::string address;  // zone, net, node
        std::string kept;
    } cases[] = {
        {"fits exactly", std::string(58, 'a'), "1:234/5", std::string(58, 'a')},
        {"one too many", std::string(59, 'a'), "1:234/5", std::string(58, 'a')},
        {"a blank at the cut goes", std::string(57, 'a') + " bc", "1:234/5", std::string(57, 'a')},
        {"a longer address leaves less", std::string(80, 'a'), "32767:32767/32767",
         std::string(48, 'a')},
        {"short stays", "Our Board", "1:234/5", "Our Board"},
    };
    for (const auto& c : cases) {
        TrailerSettings settings;
        settings.origin = c.origin;
        // The table holds just two addresses, and this flag picks the numbers for each. A third
        // address would need its own numbers here.
        const bool longAddress = c.address != "1:234/5";
        settings.zone = longAddress ? 32767 : 1;
        settings.net = longAddress ? 32767 : 234;
        settings.node = longAddress ? 32767 : 5;
        settings.fitOriginLine = true;
        const std::string seenBy = longAddress ? "32767/32767" : "234/5";
        const std::string trailer = buildTrailer(settings);
        EXPECT_EQ(trailer, echoTrailer(c.kept, c.address, seenBy)) << c.label;
        // The same settings without the option keep the origin whole, even at 80 characters, so
        // the cut is the option's doing.
        settings.fitOriginLine = false;
        EXPECT_EQ(buildTrailer(settings), echoTrailer(c.origin, c.address, seenBy)) << c.label;
    }
}

// The directory and file are made in lower case and asked for as ECHO, which a case-sensitive host
// finds only by a case-blind search. The second lookup also ends in a backslash and meets a
// directory called ORIGIN, so the default is expected.
TEST(AreaOrigin, FindsOriginCaseBlindAndSkipsADirectoryOfThatName) {
    ScratchDir dir;
    tw::testing::makeDirectory(dir.at("echo"));
    writeFile(dir.at("echo/origin"), "Lower Case Name\n");
    tw::testing::makeDirectory(dir.at("net/ORIGIN"));

    TrailerSettings settings;
    settings.zone = 2;
    // A negative net must appear with its sign in both the address and SEEN-BY.
    settings.net = -1;
    settings.node = 32767;
    settings.origin = areaOrigin(dir.path + "\\ECHO", "Default");
    EXPECT_EQ(buildTrailer(settings), echoTrailer("Lower Case Name", "2:-1/32767", "-1/32767"));
    EXPECT_EQ(areaOrigin(dir.path + "\\NET\\", "Default"), "Default");
}

// How many times the action opened a file named ORIGIN in the directory;
// none where the host has no watch on opens (inotify is Linux's), once the
// action has run all the same.
std::optional<int> originOpens(const std::string& directory, const std::function<void()>& action) {
#ifdef __linux__
    // Non-blocking, so that the read loop below ends once the queue is empty instead of waiting
    // for another open.
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(fd, 0);
    // Set before the action runs, since inotify reports only what happens after the watch exists.
    // The events then wait in the queue until they are read.
    EXPECT_GE(::inotify_add_watch(fd, directory.c_str(), IN_OPEN), 0);
    action();
    // Aligned for inotify_event, because the bytes are read in place through a pointer to that
    // type.
    alignas(inotify_event) char events[4096];
    int opens = 0;
    for (ssize_t got; (got = ::read(fd, events, sizeof events)) > 0;) {
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            // The length is 0 when the event concerns the directory itself. The name is compared
            // exactly, so the file has to be written as ORIGIN in upper case.
            if (event->len > 0 && std::string(event->name) == "ORIGIN") ++opens;
            // Events vary in size: len covers the name with its padding NULs and must be added to
            // reach the next one.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    ::close(fd);
    return opens;
#else
    (void)directory;
    // Run here too, so that the expectations inside the action are still checked.
    action();
    return std::nullopt;
#endif
}

TEST(BuildTrailer, NetmailIsTearAndViaLine) {
    TrailerSettings settings;
    settings.netmail = true;
    settings.net = 234;
    settings.node = 5;
    // Must not show up in the result: netmail gets neither an origin line nor SEEN-BY.
    settings.origin = "Unused";
    EXPECT_EQ(buildTrailer(settings), "\r\n---\r\n * Via Tidewick v0.82b\r\n");
}

// Option I: the Via line is a control line stamped with the export's UTC
// time; in echo mail nothing changes.
TEST(BuildTrailer, OptionIWritesTheNetmailsViaLineAsAControlLine) {
    TrailerSettings settings;
    settings.netmail = true;
    settings.zone = 2;
    settings.net = 250;
    settings.node = 10;
    settings.viaControlLine = true;
    settings.viaTime = 1798929945;  // 2027-01-02 22:45:45 UTC
    EXPECT_EQ(buildTrailer(settings),
              "\r\n---\r\n\x01Via 2:250/10 @20270102.224545.UTC Tidewick 0.82b\r\n");
    // viaControlLine stays on, which shows that it leaves echo mail alone.
    settings.netmail = false;
    settings.origin = "Board";
    EXPECT_EQ(buildTrailer(settings),
              "\r\n--- Tidewick v0.82b\r\n * Origin: Board (2:250/10)\r\nSEEN-BY: 250/10\r\n\r\n");
}

// The exporter reads an echo area's ORIGIN file once for all the messages it
// sends, and never for a netmail area or one that sends nothing native.
TEST(AreaOrigin, ReadOncePerAreaThatNeedsIt) {
    struct Case {
        const char* what;
        const char* options;
        int messages;
        int opens;
    } cases[] = {
        {"echo area, three messages", "", 3, 1},
        {"echo area, nothing to send", "", 0, 0},
        {"netmail area", "M", 3, 0},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        tw::testing::makeDirectory(dir.at("FIDO"));
        writeFile(dir.at("FIDO/ORIGIN"), "Our Board\n");
        std::string chain;
        // With no messages the chain stays empty, which makes the case with nothing to send.
        for (int n = 1; n <= c.messages; ++n) {
            tw::testing::RbbsMessage m;
            m.number = n;
            m.text = "Hi\xE3";
            chain += tw::testing::messageRecords(m);
        }
        writeFile(dir.at("MESSAGES"),
                  tw::testing::messagesFileImage(chain, c.messages, 4 + 2 * c.messages, "", 23));
        // The options are the last field of the area line: "M" makes it a netmail area, and an
        // empty text leaves it an echo area.
        writeFile(dir.at("TW.CFG"),
                  std::string("Jane Doe\nJANE DOE\n1:234/5\nDefault\nAREA,MESSAGES,,100,FIDO,") +
                      c.options + "\n");
        // The board is complete before the watch starts, so the test's own writing of ORIGIN is
        // not counted.
        const auto opens = originOpens(dir.at("FIDO"), [&] {
            const auto run = tw::testing::runProgram(dir.path, TWEXPORT_PATH, {"TW.CFG"});
            // Without this check, a program that never started would pass the cases that expect no
            // opens.
            EXPECT_EQ(run.exitCode, c.messages > 0 ? 2 : 0) << c.what << run.output;
        });
        if (opens) {
            EXPECT_EQ(*opens, c.opens) << c.what;
        }
    }
}

TEST(AreaOrigin, EmptyDirectoryIsTheCurrentDirectory) {
    ScratchDir dir;
    writeFile(dir.at("ORIGIN"), "Current Board\n");
    tw::testing::makeDirectory(dir.at("SUB"));
    writeFile(dir.at("SUB/ORIGIN"), "Sub Board\n");

    // The current directory belongs to the whole process, so it is kept here to be put back.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path);
    const std::string current = areaOrigin("", "Default");
    const std::string relative = areaOrigin("sub", "Default");
    // Put back before the checks and before dir is removed, so that later tests do not start in a
    // directory that is gone.
    std::filesystem::current_path(previous);

    EXPECT_EQ(current, "Current Board");
    EXPECT_EQ(relative, "Sub Board");
}

// "D:" gets no separator because "D:ORIGIN" lies in the drive's current directory, while
// "D:\ORIGIN" would be in its root. An empty directory gets none either, as the name would then
// start at the root.
TEST(OriginFileName, AppendsTheSeparatorOnlyWhereNeeded) {
    // 303 characters, beyond the classic Windows path limit of 260, so a fixed buffer of that size
    // would show.
    const std::string longDirectory = "D:\\" + std::string(300, 'X');
    struct Case {
        std::string directory;
        std::string expected;
    } cases[] = {
        {"", "ORIGIN"},
        {"D:\\", "D:\\ORIGIN"},
        {"D:\\FIDO", "D:\\FIDO\\ORIGIN"},
        {"D:", "D:ORIGIN"},
        {longDirectory, longDirectory + "\\ORIGIN"},  // never cut
    };
    for (const auto& c : cases) EXPECT_EQ(originFileName(c.directory), c.expected) << c.directory;
}

}  // namespace
}  // namespace tw::exporter
