// The scratch board that tests run on: a scratch directory with the board's
// and the FidoNet side's directories below it, the configuration written
// there, and a program run in it the way a batch job runs it. Each test
// file builds its own board's files on top of it.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/format/messages_file.h"
#include "tests/support/program_run.h"
#include "tests/support/scratch_dir.h"

namespace tw::testing {

struct TestBoard {
    ScratchDir dir;

    // Makes the directories named, relative to the scratch directory and in
    // the order given (a parent before its children).
    explicit TestBoard(std::initializer_list<std::string_view> directories = {});

    // Absolute host path of a name inside the scratch directory.
    std::string at(std::string_view name) const { return dir.at(name); }

    // Writes the configuration file name: the lines naming the sysop, the
    // node and its origin, then the area lines, as given.
    void writeConfiguration(std::string_view name, const std::string& head,
                            const std::string& areaLines) const;

    // Runs program in the scratch directory.
    ProgramRun runIn(
        const std::string& program, const std::vector<std::string>& arguments,
        const std::vector<std::pair<std::string, std::string>>& environment = {}) const;
};

// A messages file written into a scratch directory and opened as the programs
// open it; the test loads its checkpoint as the program it stands for does.
struct ScratchMessagesFile {
    ScratchDir dir;
    std::string path;
    rbbs::MessagesFile messages;

    explicit ScratchMessagesFile(std::string_view name) : path(dir.at(name)) {}

    // Writes image as the file and opens it.
    host::Outcome writeAndOpen(const std::string& image);
    // The file's bytes as they are now.
    std::string bytes() const;
};

}  // namespace tw::testing
