// The part of the host file layer that is the same on every host.
#include "common/host/host_file_common.h"

#include <algorithm>
#include <ctime>

#include "common/base/bytes.h"
#include "common/host/host_file.h"

namespace tw::host {

namespace detail {

// Only ASCII letters count, so "D:\FIDO" has a prefix and "1:X" has none.
bool hasDrivePrefix(std::string_view name) {
    return name.size() >= 2 && name[1] == ':' &&
           ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

bool isRooted(std::string_view name) {
    return !name.empty() && (name[0] == '\\' || name[0] == '/');
}

// Empty parts are dropped, so "\FIDO\\ECHO\" gives FIDO and ECHO. The leading separator leaves no
// trace in the result, and a drive prefix stays in as an ordinary part, so callers must test the
// name itself for both.
std::vector<std::string> components(std::string_view name) {
    std::vector<std::string> parts;
    std::string current;
    for (char c : name) {
        if (c == '\\' || c == '/') {
            if (!current.empty()) parts.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) parts.push_back(current);
    return parts;
}

}  // namespace detail

bool fileExists(std::string_view dosName) {
    const auto path = resolveExisting(dosName);
    return path && !detail::isDirectoryPath(*path);
}

bool directoryExists(std::string_view dosName) {
    if (dosName.empty()) return true;
    const auto path = resolveExisting(dosName);
    return path && detail::isDirectoryPath(*path);
}

std::vector<std::string> listFiles(std::string_view dosDirectoryPrefix, std::string_view mask,
                                   std::string* refusal) {
    // Cleared before any early return, so a missing directory cannot leave the reason of an
    // earlier call behind.
    if (refusal != nullptr) refusal->clear();
    std::string directory;
    if (!dosDirectoryPrefix.empty()) {
        const auto resolved = resolveExisting(dosDirectoryPrefix);
        if (!resolved || !detail::isDirectoryPath(*resolved)) return {};
        directory = *resolved;
    }
    std::string reason;
    std::vector<std::string> names = detail::listDirectory(directory, mask, reason);
    if (refusal != nullptr) *refusal = std::move(reason);
    // The host layer may list in any order; sorting by bytes here gives callers the same order on
    // each run, with "B" before "a".
    std::sort(names.begin(), names.end());
    return names;
}

// A '*' first matches nothing and takes in one more character at each retry. For "AAB" against
// "*AB", the first A matches, the second A fails against B, and the retry from the second
// character succeeds. An empty mask matches only an empty name.
bool matchesMask(std::string_view name, std::string_view mask) {
    // Iterative wildcard match with one backtracking point for the last '*'.
    std::size_t n = 0, m = 0, starMask = std::string_view::npos, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '*') {
            starMask = m++;
            starName = n;
        } else if (m < mask.size() &&
                   (mask[m] == '?' || toUpperAscii(static_cast<std::uint8_t>(mask[m])) ==
                                          toUpperAscii(static_cast<std::uint8_t>(name[n])))) {
            ++m;
            ++n;
        } else if (starMask != std::string_view::npos) {
            // Only the latest '*' needs a retry point, because lengthening an earlier one could
            // not find a match that this one misses.
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    // The name is used up; any mask left after trailing stars still wants a character, so there is
    // no match.
    return m == mask.size();
}

File::File(File&& other) noexcept : fd(other.fd), hostPath(std::move(other.hostPath)) {
    // The source gives up the descriptor, or its destructor would close the one this object now
    // owns.
    other.fd = -1;
}

File& File::operator=(File&& other) noexcept {
    // Without this test a self-move would close the descriptor it is meant to keep.
    if (this != &other) {
        closeFile(*this);
        fd = other.fd;
        hostPath = std::move(other.hostPath);
        other.fd = -1;
    }
    return *this;
}

File::~File() { closeFile(*this); }

bool isOpen(const File& file) { return file.fd >= 0; }

std::string lookedForIn(std::string_view dosName) {
    if (detail::hasDrivePrefix(dosName) || detail::isRooted(dosName)) return {};
    return detail::currentDirectory();
}

std::string textModeBytes(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // Only a CR directly before an LF is dropped: CR CR LF becomes CR LF, and a lone CR or one
        // at the end stays.
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
        out += raw[i];
    }
    return out;
}

std::optional<std::string> readWholeFile(std::string_view dosName, std::string* reason) {
    File file;
    if (Outcome opened = openFile(file, dosName, OpenMode::ReadBinary); !opened) {
        if (reason != nullptr) *reason = std::move(opened.reason);
        return std::nullopt;
    }
    std::string bytes;
    char chunk[65536];
    std::int64_t offset = 0;
    // Reads until a read returns no bytes rather than trusting a length taken beforehand, so a
    // short chunk is not the end. A failure discards what was read so far, and the file closes
    // itself on every return.
    while (true) {
        ReadResult got = readAt(file, offset, chunk, sizeof chunk);
        if (got.failed) {
            if (reason != nullptr) *reason = std::move(got.reason);
            return std::nullopt;
        }
        if (got.count == 0) break;
        bytes.append(chunk, got.count);
        offset += static_cast<std::int64_t>(got.count);
    }
    return bytes;
}

std::optional<std::string> readTextFile(std::string_view dosName, std::string* reason) {
    const std::optional<std::string> raw = readWholeFile(dosName, reason);
    if (!raw) return std::nullopt;
    return textModeBytes(*raw);
}

// Taken by value because mktime rewrites the fields it is given, bringing them into their normal
// ranges.
std::optional<std::time_t> fromLocalTime(std::tm local) {
    local.tm_isdst = -1;
    // The C library's calendar is the same on every host; -1 is its failure.
    const std::time_t when = std::mktime(&local);
    if (when == static_cast<std::time_t>(-1)) return std::nullopt;
    return when;
}

}  // namespace tw::host
