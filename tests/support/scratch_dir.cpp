#include "tests/support/scratch_dir.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tw::testing {

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tidewick-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

std::string ScratchDir::at(std::string_view name) const { return path + "/" + std::string(name); }

void writeFile(const std::string& hostPath, std::string_view bytes) {
    std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + hostPath);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + hostPath);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool exists(const std::string& hostPath) { return std::filesystem::exists(hostPath); }

void makeDirectory(const std::string& hostPath) { std::filesystem::create_directories(hostPath); }

}  // namespace tw::testing
