/*
 * Makes a file that is there but refuses to be opened for reading. On Windows the object's own
 * handle keeps others out until it is destroyed; elsewhere the refusal comes from the file's mode
 * or from a link's target.
 */
#include "tests/support/unreadable_file.h"

#include <sys/stat.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <share.h>
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <filesystem>

#include "tests/support/scratch_dir.h"

namespace tw::testing {

#ifdef _WIN32
Unreadable::Unreadable(const std::string& path, std::string_view bytes) {
    writeFile(path, bytes);
    made = ::_sopen_s(&lock, path.c_str(), _O_RDONLY | _O_BINARY, _SH_DENYRW, 0) == 0;
}

Unreadable::~Unreadable() {
    if (lock >= 0) ::_close(lock);
}
#else
namespace {

bool makeUnreadable(const std::string& path, std::string_view bytes) {
    writeFile(path, bytes);
    ::chmod(path.c_str(), 0);
    // Tries the open instead of asking for the user, since what counts is whether mode 0 is
    // enforced for this process.
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fclose(f);
        // The link made below needs the name free. When no target fits, nothing is left at path.
        std::filesystem::remove(path);
        for (const char* target : {"/sys/bus/pci/rescan", "/sys/power/wakeup_count"}) {
            struct stat st {};
            if (::stat(target, &st) != 0 || !S_ISREG(st.st_mode)) continue;
            if (FILE* g = std::fopen(target, "rb")) {
                std::fclose(g);
                continue;
            }
            std::filesystem::create_symlink(target, path);
            return true;
        }
        return false;
    }
    return true;
}

}  // namespace

Unreadable::Unreadable(const std::string& path, std::string_view bytes)
    : made(makeUnreadable(path, bytes)) {}

// Holds nothing to release: the file or link stays where it was made.
Unreadable::~Unreadable() = default;
#endif

}  // namespace tw::testing
