// docs/setup.md followed to the letter: every command of its code blocks
// runs as it stands, crashmail's settings and tidewick.cfg are the blocks
// the guide gives, and only the absolute paths (/var, /srv, /etc, /tmp)
// are moved into a scratch directory. A newcomer who copies the guide gets
// what this test gets: a packet tossed onto the board, two posts out.
//
// Left out, as a newcomer's own machine provides them: the install commands
// (cmake, apt-get), the crontab line and the examples of single lines.
// Skipped only when crashmail is not installed.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/board_builder.h"
#include "tests/support/crashmail_node.h"
#include "tests/support/fido_packet.h"
#include "tests/support/program_run.h"
#include "tests/support/scratch_dir.h"

namespace tw::testing {
namespace {

using Block = std::vector<std::string>;

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool blank(const std::string& line) {
    return line.find_first_not_of(' ') == std::string::npos;
}

// The Markdown code blocks indented by four blanks, without the indent; a
// blank line inside a block (one followed by more indented lines) stays.
std::vector<Block> codeBlocks(const std::string& markdown) {
    const std::vector<std::string> lines = linesOf(markdown);
    std::vector<Block> blocks;
    Block current;
    bool afterBlank = true;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.starts_with("    ") && (!current.empty() || afterBlank)) {
            current.push_back(line.substr(4));
        } else if (!current.empty()) {
            std::size_t next = i;
            while (next < lines.size() && blank(lines[next])) ++next;
            if (blank(line) && next < lines.size() && lines[next].starts_with("    ")) {
                current.emplace_back();
            } else {
                blocks.push_back(current);
                current.clear();
            }
        }
        afterBlank = blank(line);
    }
    if (!current.empty()) blocks.push_back(current);
    return blocks;
}

std::string joined(const Block& block) {
    std::string text;
    for (const std::string& line : block) text += line + "\n";
    return text;
}

// Every absolute path under /var, /srv, /etc or /tmp, moved under root.
std::string moved(const std::string& text, const std::string& root) {
    static const std::string kTops[] = {"/var/", "/srv/", "/etc/", "/tmp/"};
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool starts = i == 0 || std::string_view(" \t\n\"',=").find(text[i - 1]) !=
                                          std::string_view::npos;
        if (starts && std::any_of(std::begin(kTops), std::end(kTops), [&](const std::string& top) {
                return text.compare(i, top.size(), top) == 0;
            })) {
            out += root;
        }
        out += text[i];
    }
    return out;
}

// A shell command line of the guide to run: the programs of the recipe.
bool runnable(const std::string& line) {
    static const std::set<std::string> kPrograms = {
        "mkdir", "cd",       "printf",  "crashwrite", "crashmail", "twimport",
        "twexport", "twboard", "twdump", "ls"};
    return kPrograms.count(line.substr(0, line.find(' '))) != 0;
}

// The guide as one shell script: the settings blocks written where the
// guide saves them, each command followed by a check of its exit code
// (twexport's 2 says that it wrote mail).
std::string recipeScript(const std::string& markdown, const std::string& root,
                         int& commands) {
    std::string script = "set -u\n";
    commands = 0;
    for (const Block& block : codeBlocks(markdown)) {
        const std::string text = joined(block);
        if (text.find("\nINBOUND ") != std::string::npos) {
            script += "cat > " + root + "/etc/crashmail/crashmail.prefs <<'END'\n" +
                      moved(text, root) + "END\n";
            continue;
        }
        if (block.front().starts_with("; Tidewick on node")) {
            script += "cat > " + root + "/srv/rbbs/tidewick.cfg <<'END'\n" + moved(text, root) +
                      "END\n";
            continue;
        }
        if (!runnable(block.front())) continue;
        std::string logical;
        for (const std::string& line : block) {
            if (line.ends_with("\\")) {
                logical += line.substr(0, line.size() - 1);
                continue;
            }
            logical += line;
            if (!blank(logical)) {
                const bool exports = logical.starts_with("twexport ");
                std::string shown = logical;
                std::replace(shown.begin(), shown.end(), '\'', '.');
                script += moved(logical, root) + "\n" + "s=$?; [ $s -eq " +
                          (exports ? "2" : "0") + " ] || { echo 'FAILED with '$s': " + shown +
                          "'; exit 1; }\n";
                ++commands;
            }
            logical.clear();
        }
    }
    return script;
}

TEST(SetupGuide, ItsCommandsBringUpANodeThatTossesImportsExportsAndScans) {
    const auto crashmail = findCrashmail();
    if (!crashmail) GTEST_SKIP() << "crashmail is not installed";
    ScratchDir scratch;
    // What every host has before the guide begins.
    for (const char* d : {"tmp", "var", "var/log"}) makeDirectory(scratch.at(d));

    int commands = 0;
    const std::string script =
        recipeScript(readFile(std::string(TIDEWICK_SOURCE_DIR) + "/docs/setup.md"), scratch.path,
                     commands);
    // The directories, twboard, the packet in, the toss, the import, the
    // posts, the export and the scan at the least.
    EXPECT_GE(commands, 15) << script;
    writeFile(scratch.at("recipe.sh"), script);

    const std::string programs = std::filesystem::path(TWIMPORT_PATH).parent_path().string();
    const ProgramRun run = runProgram(scratch.path, "sh", {scratch.at("recipe.sh")},
                                      {{"PATH", programs + ":/usr/bin:/bin"}});
    ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;

    // The tossed message stands on the board.
    const Chain echo = readChain(readFile(scratch.at("srv/rbbs/echo.msg")));
    ASSERT_FALSE(echo.messages.empty());
    EXPECT_TRUE(echo.messages.front().imported());
    EXPECT_EQ(echo.messages.front().bytes.substr(5, 8), "TOM GRAY");

    // Both posts left for the link in the outbound's packets.
    std::vector<std::string> subjects;
    const std::string outbound = scratch.at("var/spool/ftn/outb");
    for (const std::string& name : directoryNames(outbound)) {
        if (!name.ends_with(".pkt")) continue;
        const Packet packet = readPacket(readFile(outbound + "/" + name));
        EXPECT_EQ(packet.header.destination.node, 1) << name;
        for (const PackedMessage& m : packet.messages) {
            subjects.push_back(m.area + "|" + m.subject);
            const std::vector<std::string> lines = textLines(m.text);
            EXPECT_NE(std::find(lines.begin(), lines.end(), "Thanks, Tom."), lines.end())
                << m.subject;
        }
    }
    std::sort(subjects.begin(), subjects.end());
    EXPECT_EQ(subjects, (std::vector<std::string>{"ECHO|Re: Welcome", "|Hello"}))
        << run.output;
}

}  // namespace
}  // namespace tw::testing
