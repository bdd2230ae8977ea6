#include "exporter/trailer.h"

#include <gtest/gtest.h>
#ifdef __linux__
#include <sys/inotify.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/scratch_dir.h"

namespace tw::exporter {
namespace {

using tw::testing::ScratchDir;
using tw::testing::writeFile;

std::string echoTrailer(const std::string& origin, const std::string& address,
                        const std::string& seenBy) {
    return "\r\n--- Tidewick v0.82b\r\n * Origin: " + origin + " (" + address +
           ")\r\nSEEN-BY: " + seenBy + "\r\n\r\n";
}

TEST(BuildTrailer, EchoOriginComesFromTheFirstLineOfOrigin) {
    struct Case {
        const char* label;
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
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        if (c.originFile) writeFile(dir.at("ORIGIN"), *c.originFile);
        TrailerSettings settings;
        settings.zone = 1;
        settings.net = 234;
        settings.node = 5;
        settings.directory = dir.path;
        settings.originText = "  The Default ";
        EXPECT_EQ(buildTrailer(settings), echoTrailer(c.expectedOrigin, "1:234/5", "234/5"))
            << c.label;
    }
}

TEST(BuildTrailer, FindsOriginCaseBlindAndSkipsADirectoryOfThatName) {
    ScratchDir dir;
    tw::testing::makeDirectory(dir.at("echo"));
    writeFile(dir.at("echo/origin"), "Lower Case Name\n");
    tw::testing::makeDirectory(dir.at("net/ORIGIN"));

    TrailerSettings settings;
    settings.zone = 2;
    settings.net = -1;
    settings.node = 32767;
    settings.originText = "Default";
    settings.directory = dir.path + "\\ECHO";
    EXPECT_EQ(buildTrailer(settings), echoTrailer("Lower Case Name", "2:-1/32767", "-1/32767"));
    settings.directory = dir.path + "\\NET\\";
    EXPECT_EQ(buildTrailer(settings), echoTrailer("Default", "2:-1/32767", "-1/32767"));
}

TEST(BuildTrailer, ReadsOriginAfreshOnEveryCall) {
    ScratchDir dir;
    TrailerSettings settings;
    settings.net = 234;
    settings.node = 5;
    settings.directory = dir.path;
    settings.originText = "Default";
    writeFile(dir.at("ORIGIN"), "First\n");
    EXPECT_EQ(buildTrailer(settings), echoTrailer("First", "1:234/5", "234/5"));
    writeFile(dir.at("ORIGIN"), "Second\n");
    EXPECT_EQ(buildTrailer(settings), echoTrailer("Second", "1:234/5", "234/5"));
    std::filesystem::remove(dir.at("ORIGIN"));
    EXPECT_EQ(buildTrailer(settings), echoTrailer("Default", "1:234/5", "234/5"));
}

// True when buildTrailer opened a file named ORIGIN in the directory; none
// where the host has no watch on opens (inotify is Linux's).
std::optional<bool> opensOrigin(const ScratchDir& dir, const TrailerSettings& settings) {
#ifdef __linux__
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(fd, 0);
    EXPECT_GE(::inotify_add_watch(fd, dir.path.c_str(), IN_OPEN), 0);
    buildTrailer(settings);
    alignas(inotify_event) char events[4096];
    bool opened = false;
    for (ssize_t got; (got = ::read(fd, events, sizeof events)) > 0;) {
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            if (event->len > 0 && std::string(event->name) == "ORIGIN") opened = true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    ::close(fd);
    return opened;
#else
    (void)dir;
    buildTrailer(settings);
    return std::nullopt;
#endif
}

TEST(BuildTrailer, NetmailIsTearAndViaLineAndNeverOpensOrigin) {
    ScratchDir dir;
    writeFile(dir.at("ORIGIN"), "Our Board\n");
    TrailerSettings settings;
    settings.netmail = true;
    settings.net = 234;
    settings.node = 5;
    settings.directory = dir.path;
    settings.originText = "Default";
    EXPECT_EQ(buildTrailer(settings), "\r\n---\r\n * Via Tidewick v0.82b\r\n");
    EXPECT_FALSE(opensOrigin(dir, settings).value_or(false));
    settings.netmail = false;
    EXPECT_TRUE(opensOrigin(dir, settings).value_or(true));  // the watch does see an echo area's read
}

TEST(BuildTrailer, EmptyDirectoryIsTheCurrentDirectory) {
    ScratchDir dir;
    writeFile(dir.at("ORIGIN"), "Current Board\n");
    tw::testing::makeDirectory(dir.at("SUB"));
    writeFile(dir.at("SUB/ORIGIN"), "Sub Board\n");

    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path);
    TrailerSettings settings;
    settings.net = 234;
    settings.node = 5;
    settings.originText = "Default";
    settings.directory = "";
    const Bytes current = buildTrailer(settings);
    settings.directory = "sub";
    const Bytes relative = buildTrailer(settings);
    std::filesystem::current_path(previous);

    EXPECT_EQ(current, echoTrailer("Current Board", "1:234/5", "234/5"));
    EXPECT_EQ(relative, echoTrailer("Sub Board", "1:234/5", "234/5"));
}

TEST(OriginFileName, AppendsTheSeparatorOnlyWhereNeeded) {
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
