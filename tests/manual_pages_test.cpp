// The manual pages of docs/man: one header form and one order of sections
// across all of them, the version of this build, and (where groff is
// installed) rendering without a warning.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/run/version.h"
#include "tests/support/program_run.h"
#include "tests/support/scratch_dir.h"

namespace tw::testing {
namespace {

// Every page has these, in this order; NOTES and EXAMPLES may stand where
// they are listed.
const std::vector<std::string> kSectionOrder = {
    "NAME",        "SYNOPSIS",    "DESCRIPTION", "OPTIONS",  "EXIT STATUS", "FILES",
    "ENVIRONMENT", "DIAGNOSTICS", "NOTES",       "EXAMPLES", "SEE ALSO"};
// A name listed here may be missing from a page, but where it appears it must stand in its
// kSectionOrder place.
const std::vector<std::string> kOptionalSections = {"NOTES", "EXAMPLES"};

struct Page {
    std::string file;  // e.g. twimport.1
    std::string text;
};

// Takes each entry of docs/man whatever its extension, so a stray file there counts as a page. The
// directory iterator promises no order; sorting by file name keeps the run and its failure
// messages the same on each machine.
std::vector<Page> manualPages() {
    std::vector<Page> pages;
    const std::string dir = std::string(TIDEWICK_SOURCE_DIR) + "/docs/man";
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        pages.push_back({entry.path().filename().string(), readFile(entry.path().string())});
    }
    std::sort(pages.begin(), pages.end(),
              [](const Page& a, const Page& b) { return a.file < b.file; });
    return pages;
}

// Returns the rest of each matching line with the request cut off: for ".SH " the line .SH NAME
// gives NAME. A last line without a newline still counts, since its end falls back to the text
// size.
std::vector<std::string> linesStartingWith(const std::string& text, const std::string& request) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        if (line.rfind(request, 0) == 0) lines.push_back(line.substr(request.size()));
        start = end + 1;
    }
    return lines;
}

std::string unquoted(std::string text) {
    // The size test keeps a lone quote from serving as both the opening and the closing one. "EXIT
    // STATUS" in quotes and without them then compare equal.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    return text;
}

TEST(ManualPages, OneHeaderFormAndOneSectionOrder) {
    const std::vector<Page> pages = manualPages();
    // Without a fixed count, an empty directory would pass the loop unchecked. A page added or
    // dropped must change this number.
    ASSERT_EQ(pages.size(), 5u);
    std::string date;
    for (const Page& page : pages) {
        SCOPED_TRACE(page.file);
        // twimport.1 splits into the title TWIMPORT and the section 1.
        const std::size_t dot = page.file.rfind('.');
        std::string title = page.file.substr(0, dot);
        std::transform(title.begin(), title.end(), title.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        const std::string section = page.file.substr(dot + 1);

        const std::vector<std::string> th = linesStartingWith(page.text, ".TH ");
        // An assertion that stops the test, because th[0] is read below.
        ASSERT_EQ(th.size(), 1u);
        ASSERT_EQ(page.text.rfind(".TH ", 0), 0u) << "the header comes first";
        // The prefix takes in the quote that opens the date, so its length is where the date
        // begins: 12 for TWIMPORT 1.
        const std::string prefix = title + " " + section + " \"";
        ASSERT_EQ(th[0].rfind(prefix, 0), 0u) << th[0];
        const std::size_t dateEnd = th[0].find('"', prefix.size());
        ASSERT_NE(dateEnd, std::string::npos) << th[0];
        const std::string pageDate = th[0].substr(prefix.size(), dateEnd - prefix.size());
        if (date.empty()) date = pageDate;
        EXPECT_EQ(pageDate, date) << "every page carries the same date";
        EXPECT_EQ(th[0].substr(dateEnd + 1),
                  std::string(" \"Tidewick ") + kVersionText + "\" \"Tidewick Manual\"");

        std::vector<std::string> sections;
        for (const std::string& name : linesStartingWith(page.text, ".SH "))
            sections.push_back(unquoted(name));
        // The expected list is built for each page: one with EXAMPLES but no NOTES must run
        // DIAGNOSTICS, EXAMPLES, SEE ALSO. Comparing whole lists also catches a missing, repeated,
        // unknown or misplaced section.
        std::vector<std::string> expected;
        for (const std::string& name : kSectionOrder) {
            const bool optional = std::find(kOptionalSections.begin(), kOptionalSections.end(),
                                            name) != kOptionalSections.end();
            if (!optional || std::find(sections.begin(), sections.end(), name) != sections.end())
                expected.push_back(name);
        }
        EXPECT_EQ(sections, expected);
    }
}

TEST(ManualPages, RenderWithoutWarnings) {
    ScratchDir scratch;
    // command is built into the shell, hence the run through sh.
    const ProgramRun probe = runProgram(scratch.path, "sh", {"-c", "command -v groff"});
    if (probe.exitCode != 0) GTEST_SKIP() << "groff is not installed";
    for (const Page& page : manualPages()) {
        // -ww turns on all warnings and -z drops the formatted output.
        const ProgramRun run = runProgram(
            scratch.path, "groff",
            {"-man", "-ww", "-z", std::string(TIDEWICK_SOURCE_DIR) + "/docs/man/" + page.file});
        EXPECT_EQ(run.exitCode, 0) << page.file << "\n" << run.errors;
        // groff can warn and still exit with 0, so its error output must be empty too.
        EXPECT_EQ(run.errors, "") << page.file;
    }
}

}  // namespace
}  // namespace tw::testing
