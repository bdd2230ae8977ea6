// Shared pieces of the fuzz targets: the hard check that the fuzzer reports,
// a scratch directory per process for targets that need files, and small
// input readers.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/base/fatal.h"
#include "common/host/host_file.h"

// An invariant that must hold for every input. A failure aborts at once so
// that libFuzzer keeps the input.
#define TW_FUZZ_REQUIRE(condition)                                                       \
    do {                                                                                 \
        if (!(condition)) {                                                              \
            std::fprintf(stderr, "invariant failed: %s (%s:%d)\n", #condition, __FILE__, \
                         __LINE__);                                                      \
            std::abort();                                                                \
        }                                                                                \
    } while (0)

namespace tw::fuzz {

// The input as a byte string.
inline std::string_view asText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Takes the first byte of the input (0 when there is none).
inline std::uint8_t takeByte(std::string_view& input) {
    if (input.empty()) return 0;
    const auto b = static_cast<std::uint8_t>(input.front());
    input.remove_prefix(1);
    return b;
}

// A directory of this process under the system's temporary directory,
// created on first use and removed when the process exits normally.
inline const std::string& scratchDirectory(std::string_view target) {
    static const std::string path = [target] {
        const std::filesystem::path dir =
            std::filesystem::temp_directory_path() /
            ("tidewick-fuzz-" + std::string(target) + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        return dir.string();
    }();
    static const bool cleanupRegistered = [] {
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        });
        return true;
    }();
    (void)cleanupRegistered;
    return path;
}

// Writes bytes as the whole content of file name in the target's scratch
// directory and returns its path.
inline std::string writeScratchFile(std::string_view target, std::string_view name,
                                    std::string_view bytes) {
    const std::string path = scratchDirectory(target) + "/" + std::string(name);
    host::File file;
    TW_FUZZ_REQUIRE(host::openFile(file, path, host::OpenMode::ReadWriteCreate));
    TW_FUZZ_REQUIRE(host::setLength(file, 0));
    TW_FUZZ_REQUIRE(host::writeAt(file, 0, bytes.data(), bytes.size()));
    return path;
}

// The whole content of a file the target wrote or changed.
inline std::string readScratchFile(const std::string& path) {
    std::optional<std::string> bytes = host::readWholeFile(path);
    TW_FUZZ_REQUIRE(bytes.has_value());
    return std::move(*bytes);
}

// A fatal error as main reports it: exit code 1, a message ending in a
// line feed.
inline void requireSoundFatal(const FatalError& error) {
    TW_FUZZ_REQUIRE(error.exitCode == 1);
    TW_FUZZ_REQUIRE(!error.message.empty() && error.message.back() == '\n');
}

}  // namespace tw::fuzz
