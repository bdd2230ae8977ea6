/*
 * Gives a test a directory of its own for as long as the ScratchDir lives, with helpers that read
 * and write whole files. Files are handled in binary, so bytes compare exactly on every host, and
 * one that cannot be opened throws.
 */
#include "tests/support/scratch_dir.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "common/base/bytes.h"

namespace tw::testing {

// A new directory of a random name that no other process has, readable by
// this user only.
ScratchDir::ScratchDir() {
    // Shared by all objects of the process, so each new directory draws the next number instead of
    // seeding again.
    static std::mt19937_64 random{std::random_device{}()};
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        // The mask keeps 48 bits, which is 12 hex digits; with the prefix and the NUL that makes
        // 22 of the 32 bytes.
        std::snprintf(name, sizeof name, "tidewick-%012llx",
                      static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFull));
        const std::filesystem::path candidate = base / name;
        std::error_code failed;
        // Returns false for a directory that already exists, so a taken name leads to another try
        // and not to a shared directory.
        if (std::filesystem::create_directory(candidate, failed)) {
            std::filesystem::permissions(candidate, std::filesystem::perms::owner_all, failed);
            path = candidate.string();
            return;
        }
    }
    throw std::runtime_error("cannot make a scratch directory in " + base.string());
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    // The form with an error code does not throw, which a destructor must not do. Symbolic links
    // are removed themselves, not what they point to.
    std::filesystem::remove_all(path, ignored);
}

std::string ScratchDir::at(std::string_view name) const { return path + "/" + std::string(name); }

void writeFile(const std::string& hostPath, std::string_view bytes) {
    std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + hostPath);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void ageFile(const std::string& hostPath, std::chrono::seconds age) {
    const std::filesystem::path path(hostPath);
    // Counts from the present time stamp, so two calls of 60 seconds move it back by 120.
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) - age);
}

std::string readFile(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + hostPath);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool exists(const std::string& hostPath) { return std::filesystem::exists(hostPath); }

// Makes missing parents too, and accepts a directory that is already there.
void makeDirectory(const std::string& hostPath) { std::filesystem::create_directories(hostPath); }

std::string createdName(std::string_view dosName) {
#ifdef _WIN32
    return std::string(dosName);
#else
    return lowerAscii(dosName);
#endif
}

}  // namespace tw::testing
