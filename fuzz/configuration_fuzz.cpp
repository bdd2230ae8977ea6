// The configuration reader over any text, as either program reads it.
//
// Input: the first byte picks the program (bit 0: exporter); the rest is
// the file's text-mode content. The reader runs in a scratch directory that
// holds a messages file MSGS, a users file USERS and the directories ECHO
// and NET\MAIL, so that area lines can name things that exist.
//
// Invariants: at most 200 areas; no "*.MSG" mask is left in a directory;
// every error is a FatalError with exit code 1 and a message ending in a
// line feed; nothing else is thrown.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/configuration.h"
#include "common/fatal.h"
#include "fuzz/fuzz_support.h"

namespace {

void prepareBoard() {
    static const bool ready = [] {
        const std::filesystem::path dir = tw::fuzz::scratchDirectory("configuration");
        std::ofstream(dir / "MSGS") << std::string(128, ' ');
        std::ofstream(dir / "USERS") << std::string(128, ' ');
        std::filesystem::create_directories(dir / "ECHO");
        std::filesystem::create_directories(dir / "NET" / "MAIL");
        // Every relative name of the configuration is taken from here; the
        // fuzzer and the replay get absolute corpus paths.
        std::error_code failed;
        std::filesystem::current_path(dir, failed);
        if (failed) std::abort();
        return true;
    }();
    (void)ready;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    prepareBoard();
    std::string_view input = tw::fuzz::asText(data, size);
    const auto program = (tw::fuzz::takeByte(input) & 1) != 0 ? tw::config::Program::Exporter
                                                              : tw::config::Program::Importer;
    try {
        const tw::config::Configuration configuration =
            tw::config::readConfiguration(input, program);
        TW_FUZZ_REQUIRE(configuration.areas.size() <= tw::config::kMaxAreas);
        for (const tw::config::Area& area : configuration.areas) {
            const std::string& directory = area.directory;
            if (std::getenv("TW_FUZZ_VERBOSE"))
                std::fprintf(stderr, "area %s directory '%s'\n", area.name.c_str(),
                             directory.c_str());
            // One trailing backslash goes (a field written with two keeps
            // one, which still names the directory): nothing to check here
            // beyond the mask.
            TW_FUZZ_REQUIRE(directory.find("*.MSG") == std::string::npos);
        }
    } catch (const tw::FatalError& error) {
        tw::fuzz::requireSoundFatal(error);
    }
    return 0;
}
