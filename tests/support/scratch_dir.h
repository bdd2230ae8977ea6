// A scratch directory for tests that touch the disk, removed afterwards.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace tw::testing {

struct ScratchDir {
    std::string path;  // absolute host path, no trailing slash
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    // Absolute host path of a name inside the directory.
    std::string at(std::string_view name) const;
};

// Whole-file helpers on host paths.
void writeFile(const std::string& hostPath, std::string_view bytes);
std::string readFile(const std::string& hostPath);
bool exists(const std::string& hostPath);
void makeDirectory(const std::string& hostPath);
// Moves a file's modification time back by age, as though it had been
// written that long ago.
void ageFile(const std::string& hostPath, std::chrono::seconds age);

// The name under which the programs create a new file that they name so:
// in lower case on POSIX hosts, as named on Windows.
std::string createdName(std::string_view dosName);

}  // namespace tw::testing
