/*
 * Checks file access by DOS-form names against real files in a scratch directory: lookup, listing
 * by mask, canonical names, opening, reading, writing and removing. Many tests create an entry in
 * one case and ask for it through dosName in another, so the open, read and remove calls are
 * exercised together with the name lookup. Drive prefixes and relative names behave differently
 * per platform, so those tests exist in a Windows and a POSIX form. Effects on disk are confirmed
 * through std::filesystem or the readFile helper rather than through the code under test.
 */
#include "common/host/host_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/base/bytes.h"
#include "tests/support/host_texts.h"
#include "tests/support/scratch_dir.h"

namespace tw::host {
namespace {

using tw::testing::makeDirectory;
using tw::testing::ScratchDir;
using tw::testing::writeFile;

// A DOS-form name inside the scratch directory: its host path upper-cased
// and joined with backslashes, as names from the configuration arrive.
std::string dosName(const ScratchDir& scratch, std::string_view relative) {
    // The scratch directory's own path is upper-cased too, so on a case-sensitive host a lookup
    // must match every component from the root down, not just the relative part.
    return upperAscii(scratch.path + "\\" + std::string(relative));
}

TEST(HostLookup, MatchesEachComponentCaseBlindWithEitherSeparator) {
    ScratchDir scratch;
    makeDirectory(scratch.at("Fido/Echo"));
    writeFile(scratch.at("Fido/Echo/12.msg"), "x");
    const std::string host = scratch.at("Fido/Echo/12.msg");
    // The four spellings cover backslashes, slashes, a doubled separator and a mix of cases; all
    // must lead to the one file.
    for (const std::string& name :
         {dosName(scratch, "FIDO\\ECHO\\12.MSG"), dosName(scratch, "fido/echo/12.MSG"),
          dosName(scratch, "FIDO\\\\ECHO/12.msg"), scratch.path + "/fido\\ECHO\\12.Msg"}) {
        const auto resolved = resolveExisting(name);
        ASSERT_TRUE(resolved) << name;
        // Compares file identity, not spelling, because the resolved name may keep the case that
        // was asked for, as it does on Windows.
        EXPECT_TRUE(std::filesystem::equivalent(*resolved, host)) << name << " " << *resolved;
        EXPECT_TRUE(fileExists(name)) << name;
        EXPECT_FALSE(directoryExists(name)) << name;
    }
    // A trailing separator is accepted on a directory, and a directory never passes as a file.
    EXPECT_TRUE(directoryExists(dosName(scratch, "FIDO\\ECHO\\")));
    EXPECT_FALSE(fileExists(dosName(scratch, "FIDO\\ECHO")));
    EXPECT_FALSE(resolveExisting(dosName(scratch, "FIDO\\NONE\\12.MSG")));
    // A file in the middle of a path is no directory.
    EXPECT_FALSE(resolveExisting(dosName(scratch, "FIDO\\ECHO\\12.MSG\\X")));
}

// Relative names resolve against the current directory; the guard puts
// the test's working directory back.
struct InDirectory {
    // Initialised before the constructor body runs, so it holds the directory that was current
    // before the change.
    std::filesystem::path previous = std::filesystem::current_path();
    explicit InDirectory(const std::string& path) { std::filesystem::current_path(path); }
    // Takes the error_code overload because an exception leaving a destructor would end the whole
    // test program.
    ~InDirectory() {
        std::error_code ignored;
        std::filesystem::current_path(previous, ignored);
    }
};

#ifdef _WIN32
// On Windows one directory cannot hold names that differ in case alone, and
// a drive prefix is part of a real path.
TEST(HostLookup, DrivePrefixResolvesAndEmptyIsTheCurrentDirectory) {
    ScratchDir scratch;
    writeFile(scratch.at("msgs"), "");
    // The code below cuts the first two characters off as the drive, which holds only for a path
    // such as "C:\T"; any other form stops the test at once.
    ASSERT_EQ(scratch.path.substr(1, 1), ":") << scratch.path;
    const std::string drive = scratch.path.substr(0, 2);
    EXPECT_TRUE(directoryExists(drive));
    EXPECT_TRUE(directoryExists(drive + "\\"));
    EXPECT_FALSE(fileExists(drive + "\\"));
    EXPECT_TRUE(fileExists(dosName(scratch, "MSGS")));
    EXPECT_TRUE(fileExists(lowerAscii(dosName(scratch, "MSGS"))));
    // Nothing named NEW.MSG exists, and the name comes back exactly as asked, upper case included.
    // The POSIX form of this lookup lowers a new name instead.
    EXPECT_EQ(resolveForCreate(dosName(scratch, "NEW.MSG")), dosName(scratch, "NEW.MSG"));
    EXPECT_TRUE(directoryExists(""));
    EXPECT_FALSE(fileExists(""));
}

TEST(HostLookup, RelativeNamesAndTheCurrentDirectoryOfADrive) {
    ScratchDir scratch;
    makeDirectory(scratch.at("fido/echo"));
    writeFile(scratch.at("fido/echo/12.msg"), "");
    // Declared after scratch and so destroyed before it: the process has left the directory by the
    // time the ScratchDir object goes.
    InDirectory inside(scratch.path);
    const std::string drive = scratch.path.substr(0, 2);
    EXPECT_TRUE(directoryExists("FIDO\\ECHO"));
    // The result keeps the asked case and drops the trailing separator. In the next check
    // "FIDO/ECHO//13.MSG" comes back with single backslashes throughout.
    EXPECT_EQ(resolveExisting("FIDO\\ECHO\\"), "FIDO\\ECHO");
    EXPECT_EQ(resolveForCreate("FIDO/ECHO//13.MSG"), "FIDO\\ECHO\\13.MSG");
    EXPECT_EQ(resolveForCreate("1.MSG"), "1.MSG");
    // A drive prefix without a root names the drive's current directory.
    EXPECT_TRUE(fileExists(drive + "FIDO\\ECHO\\12.MSG"));
    // The prefix stays in front without a separator being added; adding one would turn a name
    // relative to the drive's current directory into one from its root.
    EXPECT_EQ(resolveForCreate(drive + "FIDO\\13.MSG"), drive + "FIDO\\13.MSG");
    // A doubled separator at the start is the root, as anywhere else, and
    // never a network share.
    const std::string fromRoot = scratch.path.substr(2);
    EXPECT_TRUE(directoryExists(fromRoot + "\\FIDO"));
    EXPECT_TRUE(directoryExists("\\" + fromRoot + "\\FIDO"));
    // With a scratch path of "C:\T", fromRoot is "\T"; the doubled form "\\T" must resolve to "\T"
    // again.
    EXPECT_EQ(resolveExisting("\\" + fromRoot), fromRoot);
}
#else
// Needs a file system that keeps names apart by case, since the three files differ in nothing
// else.
TEST(HostLookup, ExactCaseWinsThenTheFirstInNameOrder) {
    ScratchDir scratch;
    writeFile(scratch.at("abc"), "lower");
    writeFile(scratch.at("ABC"), "upper");
    writeFile(scratch.at("aBc"), "mixed");
    EXPECT_EQ(resolveExisting(scratch.at("abc")), scratch.at("abc"));
    EXPECT_EQ(resolveExisting(scratch.at("aBc")), scratch.at("aBc"));
    // No entry is spelled "Abc", so all three match equally. In byte order "ABC" comes before
    // "aBc" and "abc", and it wins although "abc" was created first.
    EXPECT_EQ(resolveExisting(scratch.at("Abc")), scratch.at("ABC"));
}

TEST(HostLookup, DrivePrefixNeverResolvesAndEmptyIsTheCurrentDirectory) {
    ScratchDir scratch;
    writeFile(scratch.at("msgs"), "");
    // The last name puts "D:" before a path that does exist, so a lookup that merely dropped the
    // prefix would find the file and fail here.
    for (const std::string& name : {std::string("D:"), std::string("D:\\"), std::string("c:\\MSGS"),
                                    "D:" + scratch.at("msgs")}) {
        EXPECT_FALSE(resolveExisting(name)) << name;
        EXPECT_FALSE(fileExists(name)) << name;
        EXPECT_FALSE(directoryExists(name)) << name;
        EXPECT_FALSE(resolveForCreate(name)) << name;
    }
    EXPECT_TRUE(directoryExists(""));
    EXPECT_FALSE(fileExists(""));
}

TEST(HostLookup, RelativeNamesAndAnEntryThatLooksLikeADrive) {
    ScratchDir scratch;
    makeDirectory(scratch.at("fido/echo"));
    // A directory really named "d:" would match "D:" case-blind. The drive form must therefore be
    // refused before any entries are compared, or "D:\MSGS" would reach this msgs file.
    makeDirectory(scratch.at("d:"));
    writeFile(scratch.at("d:/msgs"), "");
    InDirectory inside(scratch.path);
    EXPECT_TRUE(directoryExists("FIDO\\ECHO"));
    EXPECT_EQ(resolveExisting("FIDO\\ECHO\\"), "fido/echo");
    // The existing directories take their spelling from the disk, while the last component is new
    // and is lowered: "12.MSG" becomes "12.msg".
    EXPECT_EQ(resolveForCreate("FIDO\\ECHO\\12.MSG"), "fido/echo/12.msg");
    EXPECT_EQ(resolveForCreate("1.MSG"), "1.msg");
    EXPECT_FALSE(fileExists("D:\\MSGS"));
    EXPECT_FALSE(directoryExists("D:"));
    EXPECT_FALSE(resolveForCreate("D:\\NEW"));
}

#endif

TEST(ListFiles, OrdinaryVisibleFilesMatchingTheMaskInNameOrder) {
    ScratchDir scratch;
    makeDirectory(scratch.at("Echo/7.MSG"));  // a directory, not listed
    for (const char* name : {"12.msg", "3.MSG", ".5.msg", "readme.txt", "2.MSGX", "1.Msg"}) {
        writeFile(scratch.at(std::string("Echo/") + name), "");
    }
    // Name order is by character, not by number: "1.Msg" precedes "12.msg" because '.' sorts
    // before '2', and "12.msg" precedes "3.MSG". The entry with a leading dot is hidden, and
    // "2.MSGX" runs on past the mask.
    const std::vector<std::string> expected = {"1.Msg", "12.msg", "3.MSG"};
    EXPECT_EQ(listFiles(dosName(scratch, "ECHO\\"), "*.MSG"), expected);
    EXPECT_EQ(listFiles(scratch.path + "/echo/", "*.msg"), expected);
    EXPECT_EQ(listFiles(dosName(scratch, "ECHO\\"), "?2.*"), std::vector<std::string>{"12.msg"});
    // A directory that cannot be found gives an empty list, the same answer as one without
    // matching files, so a caller cannot tell the two apart from the list.
    EXPECT_TRUE(listFiles(dosName(scratch, "NONE\\"), "*.MSG").empty());
    EXPECT_TRUE(listFiles("D:\\FIDO\\", "*.MSG").empty());
}

// The mask must cover the whole name. A star may stand for nothing, so "*" matches an empty name
// and "a*c*" matches "abc"; a question mark needs exactly one character, so "?2.MSG" refuses
// "2.MSG".
TEST(ListFiles, MaskMatchIsCaseBlindWithStarAndQuestionMark) {
    struct Case {
        const char* name;
        const char* mask;
        bool match;
    } cases[] = {
        {"12.msg", "*.MSG", true},  {"12.MSGX", "*.MSG", false}, {"12.MSG", "?2.msg", true},
        {"2.MSG", "?2.MSG", false}, {"ORIGIN", "origin", true},  {"", "*", true},
        {"a.b.MSG", "*.MSG", true}, {"MSG", "*.MSG", false},     {"abc", "a*c*", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(matchesMask(c.name, c.mask), c.match) << c.name << " " << c.mask;
    }
}

// A new file's name: lower case on POSIX hosts, where FidoNet tools write
// their names so; on Windows as the program writes it.
#ifdef _WIN32
constexpr const char* kCreatedName = "13.MSG";
#else
constexpr const char* kCreatedName = "13.msg";
#endif

// The order in which programs take the board's locks: one name for one
// file, however it is named.
TEST(CanonicalPath, OneNameForOneFileHoweverItIsNamed) {
    ScratchDir scratch;
    makeDirectory(scratch.at("Board"));
    writeFile(scratch.at("Board/echo"), "x");
    writeFile(scratch.at("Board/users"), "y");
    // Serves as the reference spelling; every other way to name the file must give this same
    // string, since the names are compared as text.
    const auto echo = canonicalPath(dosName(scratch, "BOARD\\ECHO"));
    ASSERT_TRUE(echo);
    std::vector<std::string> names = {dosName(scratch, "board/../BOARD/Echo"),
                                      scratch.path + "/Board/./echo"};
#ifndef _WIN32
    std::filesystem::create_symlink(scratch.at("Board/echo"), scratch.at("link"));
    // The link has a name and a place of its own, yet its canonical name must be that of its
    // target, or two programs could order the same file differently.
    names.push_back(scratch.at("link"));
#endif
    for (const std::string& name : names) EXPECT_EQ(canonicalPath(name), echo) << name;
    EXPECT_NE(canonicalPath(dosName(scratch, "BOARD\\USERS")), echo);
    // A file that does not exist has no canonical name, so callers must be ready for an empty
    // result.
    EXPECT_FALSE(canonicalPath(dosName(scratch, "BOARD\\NONE")));
}

TEST(ResolveForCreate, ANewNameInTheHostsCaseAndAnExistingOneReused) {
    ScratchDir scratch;
    makeDirectory(scratch.at("Echo"));
    writeFile(scratch.at("Echo/12.MSG"), "old");
    const auto fresh = resolveForCreate(dosName(scratch, "ECHO\\13.MSG"));
    ASSERT_TRUE(fresh);
    EXPECT_EQ(std::filesystem::path(*fresh).filename(), kCreatedName);
    EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::path(*fresh).parent_path(),
                                            scratch.at("Echo")));
    // The file on disk is "12.MSG"; lowering the name here as for a new file would give "12.msg",
    // a second file on a case-sensitive host.
    const auto existing = resolveForCreate(dosName(scratch, "echo\\12.msg"));
    ASSERT_TRUE(existing);
    EXPECT_TRUE(std::filesystem::equivalent(*existing, scratch.at("Echo/12.MSG")));
    // Only the last component may be missing. An absent parent is not created, and a file in the
    // parent's place is refused.
    EXPECT_FALSE(resolveForCreate(dosName(scratch, "NONE\\13.MSG")));
    EXPECT_FALSE(resolveForCreate(dosName(scratch, "ECHO\\12.MSG\\13.MSG")));

    // Opening for create makes the file under that name and never truncates.
    File file;
    ASSERT_TRUE(openFile(file, dosName(scratch, "ECHO\\13.MSG"), OpenMode::ReadWriteCreate));
    // Writing 2 bytes at offset 4 of an empty file leaves a gap of 4 zero bytes and a length of 6.
    // Finding 6 after the second open shows that it kept the contents.
    ASSERT_TRUE(writeAt(file, 4, "ab", 2));
    closeFile(file);
    ASSERT_TRUE(openFile(file, dosName(scratch, "ECHO\\13.MSG"), OpenMode::ReadWriteCreate));
    EXPECT_EQ(fileLength(file), 6);
    closeFile(file);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.at("Echo")))
        names.push_back(entry.path().filename().string());
    // directory_iterator promises no order, so the names are sorted before the comparison, which
    // also proves that the two opens made one file and not two.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"12.MSG", kCreatedName}));
    // The explicit length of 6 is needed because a plain C string would end at the first NUL.
    EXPECT_EQ(tw::testing::readFile(scratch.at("Echo/") + kCreatedName),
              std::string("\0\0\0\0ab", 6));
}

TEST(HostFile, ReadWriteAtOffsetsAndLength) {
    ScratchDir scratch;
    writeFile(scratch.at("msgs"), "0123456789");
    File file;
    EXPECT_FALSE(openFile(file, dosName(scratch, "NONE"), OpenMode::ReadWrite));
    EXPECT_FALSE(openFile(file, scratch.path, OpenMode::ReadBinary));  // a directory
    ASSERT_TRUE(openFile(file, dosName(scratch, "MSGS"), OpenMode::ReadWrite));
    char buffer[8] = {};
    // The end of the file is a short count, never a failure; a read that
    // cannot be made is a failure, never an end.
    struct ReadCase {
        std::int64_t offset;
        std::size_t count;
        bool failed;
    } reads[] = {{8, 2, false}, {20, 0, false}, {-1, 0, true}};
    // The file holds 10 bytes and each read asks for 8: offset 8 yields 2, offset 20 lies past the
    // end and yields 0 without failing, and offset -1 fails.
    for (const ReadCase& c : reads) {
        const ReadResult got = readAt(file, c.offset, buffer, sizeof buffer);
        EXPECT_EQ(got.count, c.count) << c.offset;
        EXPECT_EQ(got.failed, c.failed) << c.offset;
    }
    // The two later reads delivered no bytes, so the buffer still begins with those from offset 8.
    EXPECT_EQ(std::string(buffer, 2), "89");
    EXPECT_TRUE(writeAt(file, 2, "xy", 2));
    EXPECT_FALSE(writeAt(file, -1, "xy", 2));
    // The length grows to 12 and is then cut to 5, which leaves "01xy4": the first five bytes with
    // "xy" written over offsets 2 and 3.
    EXPECT_TRUE(setLength(file, 12));
    EXPECT_EQ(fileLength(file), 12);
    EXPECT_TRUE(setLength(file, 5));
    EXPECT_TRUE(flushFile(file));
    closeFile(file);
    EXPECT_FALSE(isOpen(file));
    EXPECT_EQ(tw::testing::readFile(scratch.at("msgs")), "01xy4");

    File readOnly;
    ASSERT_TRUE(openFile(readOnly, dosName(scratch, "MSGS"), OpenMode::ReadBinary));
    EXPECT_FALSE(writeAt(readOnly, 0, "z", 1));
    closeFile(readOnly);

    EXPECT_EQ(removeFile(dosName(scratch, "MSGS")).status, RemoveStatus::Removed);
    // Removing a missing file has its own status, so a caller can treat it differently from a
    // refusal.
    EXPECT_EQ(removeFile(dosName(scratch, "MSGS")).status, RemoveStatus::NotThere);
}

TEST(TextMode, CrLfPairsBecomeLineFeeds) {
    // Only a carriage return directly before a line feed is dropped, in a single pass: "\r\r\n"
    // becomes "\r\n" and is not folded again. The NUL case needs explicit lengths.
    struct Case {
        std::string raw, text;
    } cases[] = {
        {"a\r\nb\r\n", "a\nb\n"},
        {"a\rb", "a\rb"},
        {"\r\r\n", "\r\n"},
        {"a\r", "a\r"},
        {"\n\r", "\n\r"},
        {"", ""},
        {std::string("\0\r\n", 3), std::string("\0\n", 2)},
    };
    for (const auto& c : cases) EXPECT_EQ(textModeBytes(c.raw), c.text);

    ScratchDir scratch;
    writeFile(scratch.at("origin"), "My BBS\r\nsecond\r\n");
    EXPECT_EQ(readTextFile(dosName(scratch, "ORIGIN")), "My BBS\nsecond\n");
    EXPECT_FALSE(readTextFile(dosName(scratch, "NONE")));
}

// Every refusal carries the host's reason, which the programs' messages
// end with; what was done carries none.
TEST(HostFile, RefusalsCarryTheHostsReason) {
    ScratchDir scratch;
    writeFile(scratch.at("msgs"), "01234");
    makeDirectory(scratch.at("dir"));
    // An empty reason marks an open that must succeed. A missing file and a missing directory on
    // the way to a new file have separate expected reasons.
    const struct {
        std::string name;
        OpenMode mode;
        std::string reason;
    } opens[] = {
        {dosName(scratch, "NONE"), OpenMode::ReadBinary, tw::testing::kNoSuchFileReason},
        {dosName(scratch, "NONE"), OpenMode::ReadWrite, tw::testing::kNoSuchFileReason},
        {dosName(scratch, "NODIR\\NEW"), OpenMode::ReadWriteCreate,
         tw::testing::kNoSuchDirectoryReason},
        {dosName(scratch, "DIR"), OpenMode::ReadBinary, tw::testing::kIsADirectoryReason},
        {dosName(scratch, "DIR"), OpenMode::ReadWrite, tw::testing::kIsADirectoryReason},
        {dosName(scratch, "MSGS"), OpenMode::ReadBinary, ""},
    };
    for (const auto& c : opens) {
        File file;
        const Outcome opened = openFile(file, c.name, c.mode);
        EXPECT_EQ(static_cast<bool>(opened), c.reason.empty()) << c.name;
        EXPECT_EQ(opened.reason, c.reason) << c.name;
    }

    File readOnly;
    ASSERT_TRUE(openFile(readOnly, dosName(scratch, "MSGS"), OpenMode::ReadBinary));
    char byte = 0;
    EXPECT_EQ(readAt(readOnly, 0, &byte, 1).reason, "");
    // Both calls run before the loop body. The read of the file further down shows that neither
    // the write nor the cut to length 0 had any effect.
    for (const Outcome& refused : {writeAt(readOnly, 0, "z", 1), setLength(readOnly, 0)}) {
        EXPECT_FALSE(refused);
        EXPECT_NE(refused.reason, "");
    }
    closeFile(readOnly);
    // Reading through a closed File must fail with a reason; a plain count of 0 would look like
    // the end of the file.
    const ReadResult closed = readAt(readOnly, 0, &byte, 1);
    EXPECT_TRUE(closed.failed);
    EXPECT_NE(closed.reason, "");
    EXPECT_EQ(tw::testing::readFile(scratch.at("msgs")), "01234");

    std::string reason;
    EXPECT_FALSE(readWholeFile(dosName(scratch, "DIR"), &reason));
    EXPECT_EQ(reason, tw::testing::kIsADirectoryReason);
    const RemoveResult gone = removeFile(dosName(scratch, "NONE"));
    EXPECT_EQ(gone.status, RemoveStatus::NotThere);
    // An absent file is no refusal, so unlike the failed opens it carries no reason.
    EXPECT_EQ(gone.reason, "");
}

}  // namespace
}  // namespace tw::host
