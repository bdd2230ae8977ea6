/*
 * Ties the scratch directory, the file helpers and runProgram together for board tests. Files are
 * written below dir and programs run with dir as their working directory, so they can name those
 * files relatively.
 */
#include "tests/support/test_board.h"

namespace tw::testing {

TestBoard::TestBoard(std::initializer_list<std::string_view> directories) {
    for (const std::string_view d : directories) makeDirectory(dir.at(d));
}

void TestBoard::writeConfiguration(std::string_view name, const std::string& head,
                                   const std::string& areaLines) const {
    writeFile(dir.at(name), head + areaLines);
}

ProgramRun TestBoard::runIn(
    const std::string& program, const std::vector<std::string>& arguments,
    const std::vector<std::pair<std::string, std::string>>& environment) const {
    return runProgram(dir.path, program, arguments, environment);
}

host::Outcome ScratchMessagesFile::writeAndOpen(const std::string& image) {
    writeFile(path, image);
    return rbbs::openMessagesFile(messages, path);
}

// Reads the disk again and not the open messages object, so a test sees what has reached the file.
std::string ScratchMessagesFile::bytes() const { return readFile(path); }

}  // namespace tw::testing
