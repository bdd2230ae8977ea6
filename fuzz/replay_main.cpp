// Replays a fuzz target's corpus as an ordinary test: every file named on
// the command line (or every file of every directory named) is fed to the
// target once. Built with any compiler; libFuzzer is not needed.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

int replayFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return 1;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int failures = 0;
    int replayed = 0;
    for (int i = 1; i < argc; ++i) {
        struct stat st {};
        if (::stat(argv[i], &st) != 0) {
            std::fprintf(stderr, "missing %s\n", argv[i]);
            ++failures;
            continue;
        }
        if (!S_ISDIR(st.st_mode)) {
            failures += replayFile(argv[i]);
            ++replayed;
            continue;
        }
        std::vector<std::string> names;
        if (DIR* dir = ::opendir(argv[i])) {
            while (const dirent* entry = ::readdir(dir)) {
                if (entry->d_name[0] != '.') names.push_back(entry->d_name);
            }
            ::closedir(dir);
        }
        for (const auto& name : names) {
            failures += replayFile(std::string(argv[i]) + "/" + name);
            ++replayed;
        }
    }
    std::printf("replayed %d inputs\n", replayed);
    return failures == 0 ? 0 : 1;
}
