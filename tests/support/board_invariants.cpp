/*
 * Captures a directory tree as a map from path to bytes, copies such trees, and compares images
 * from before and after a run. The two comparisons go by byte position within 128-byte records and
 * answer yes or no, without saying where a difference lies.
 */
#include "tests/support/board_invariants.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "tests/support/scratch_dir.h"

namespace tw::testing {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kRecord = 128;

}  // namespace

BoardSnapshot snapshotBoard(const std::string& root) {
    BoardSnapshot files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        files[fs::relative(entry.path(), root).generic_string()] = readFile(entry.path().string());
    }
    return files;
}

void copyBoard(const std::string& source, const std::string& destination) {
    // Without this, files missing from source would survive in destination, and copy would fail on
    // files already there.
    fs::remove_all(destination);
    fs::copy(source, destination, fs::copy_options::recursive);
}

std::vector<std::string> markersIn(std::string_view text, std::string_view prefix) {
    std::vector<std::string> found;
    // The search resumes one character on, so a prefix inside a marker is reported too: with
    // prefix MARK-, the text MARK-MARK-1 yields itself and then MARK-1.
    for (std::size_t at = text.find(prefix); at != std::string_view::npos;
         at = text.find(prefix, at + 1)) {
        std::size_t end = at + prefix.size();
        while (end < text.size() &&
               (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '-'))
            ++end;
        found.emplace_back(text.substr(at, end - at));
    }
    return found;
}

bool boardBytesOfRecordOneKept(std::string_view before, std::string_view after) {
    if (before.size() < kRecord || after.size() < kRecord) return false;
    // The number fields: highest 0-7, next free 74-80, last record 81-87,
    // capacity 88-94. First header (67-73) is never written.
    for (std::size_t i = 0; i < kRecord; ++i) {
        const bool numberField = i < 8 || (i >= 74 && i < 95);
        if (!numberField && before[i] != after[i]) return false;
    }
    return true;
}

bool onlyMailWaitingChanged(std::string_view before, std::string_view after) {
    if (before.size() != after.size()) return false;
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (before[i] == after[i]) continue;
        // The flags of record 2 are at byte 185, and 185 % 128 is 57. Going from 0x01 to 0x03
        // changes bit 0x02 alone and passes; 0x01 to 0x02 also clears another bit and fails.
        if (i % kRecord != 57 || ((before[i] ^ after[i]) & ~0x02) != 0) return false;
    }
    return true;
}

// A file that cannot be opened gives an empty map; a repeated kind keeps its last count.
std::map<std::string, long> readFaultCounts(const std::string& hostPath) {
    std::map<std::string, long> counts;
    std::ifstream in(hostPath);
    std::string kind;
    long count = 0;
    while (in >> kind >> count) counts[kind] = count;
    return counts;
}

}  // namespace tw::testing
