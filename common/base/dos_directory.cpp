#include "common/base/dos_directory.h"

#include <cstddef>

namespace tw::dos {

namespace {

// A three-character directory such as D:\ keeps its backslash: it is a root.
constexpr std::size_t kDriveRootLength = 3;

}  // namespace

void appendDirSeparator(std::string& directory) {
    if (directory.empty() || directory.back() == ':' || directory.back() == '\\') return;
    directory += '\\';
}

std::string storedDirectory(std::string directory) {
    if (!directory.empty() && directory.size() != kDriveRootLength && directory.back() == '\\') {
        directory.pop_back();
    }
    return directory;
}

}  // namespace tw::dos
