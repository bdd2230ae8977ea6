// The host file layer on POSIX hosts.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <unordered_map>

#include "common/base/bytes.h"
#include "common/host/fault_injection.h"
#include "common/host/host_file.h"
#include "common/host/host_file_common.h"

namespace tw::host {

namespace {

using detail::components;
using detail::hasDrivePrefix;

// The empty base adds no slash, which would turn a relative name into an absolute one. The strings
// built here are also the keys of the directory indexes, so noteChange must split a path back into
// the same base.
std::string join(const std::string& base, const std::string& part) {
    if (base.empty()) return part;
    if (base == "/") return "/" + part;
    return base + "/" + part;
}

Outcome done() { return Outcome{true, {}}; }
// Takes the error number as an argument, so callers must pick up errno before another call can
// change it.
Outcome refused(int error) { return Outcome{false, std::strerror(error)}; }
Outcome refusedByFault() { return Outcome{false, fault::kRefusedReason}; }

// stat follows links, so a link whose target is gone counts as missing.
bool pathExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.empty() ? "." : path.c_str(), &st) == 0;
}

// What a directory holds, by upper-cased name, so that a run over a
// directory of thousands of stored messages does not read the whole
// directory again for every name it looks up. An index is used while the
// directory's identity and modification time are unchanged; the changes
// this process makes itself (creating and deleting files) are entered into
// the index as they happen. A directory that someone else modified within
// the last moment before it was read is not trusted (a change in the same
// clock tick would not show in its modification time) and is read again at
// the next lookup.
struct DirectoryIndex {
    // False until a read has filled the index, and again whenever its stamp cannot vouch for the
    // names.
    bool trusted = false;
    dev_t device = 0;
    ino_t inode = 0;
    struct timespec modified {};
    std::map<std::string, std::vector<std::string>> names;  // upper case -> names, sorted
};

constexpr long kSettledNanoseconds = 20'000'000;  // above any file time granularity (a clock tick)

// One table for the whole process, keyed by host directory path as join spells it, "" being the
// current directory. It has no lock, so the calls that resolve, create or remove names must not
// run at the same time in several threads.
std::unordered_map<std::string, DirectoryIndex>& directoryIndexes() {
    static std::unordered_map<std::string, DirectoryIndex> indexes;
    return indexes;
}

// Device and inode are compared as well as the time, because a path can come to name another
// directory, as "" does after a change of working directory.
bool sameDirectory(const struct stat& st, const DirectoryIndex& index) {
    return st.st_dev == index.device && st.st_ino == index.inode &&
           st.st_mtim.tv_sec == index.modified.tv_sec &&
           st.st_mtim.tv_nsec == index.modified.tv_nsec;
}

void stampIndex(DirectoryIndex& index, const struct stat& st) {
    index.device = st.st_dev;
    index.inode = st.st_ino;
    index.modified = st.st_mtim;
}

// The age is counted across the second boundary: modified at 1.990 s and read at 2.005 s gives
// 1,000,000,000 - 985,000,000 = 15,000,000 ns, which is not yet settled. A modification time in
// the future gives a negative age and is not settled either.
bool settled(const struct timespec& modified) {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const long long age = (static_cast<long long>(now.tv_sec) - modified.tv_sec) * 1'000'000'000LL +
                          (now.tv_nsec - modified.tv_nsec);
    return age > kSettledNanoseconds;
}

// The index of directory base, read afresh when it may be out of date; none
// when base is not a readable directory.
const DirectoryIndex* directoryIndex(const std::string& base, const struct stat* known = nullptr) {
    struct stat st {};
    // A caller that has just called stat on the directory passes the result in, which saves a
    // second call for each lookup.
    if (known != nullptr) {
        st = *known;
    } else if (::stat(base.empty() ? "." : base.c_str(), &st) != 0) {
        return nullptr;
    }
    if (!S_ISDIR(st.st_mode)) return nullptr;
    DirectoryIndex& index = directoryIndexes()[base];
    // The usual path for repeated lookups: an unchanged stamp means the names in memory still
    // hold.
    if (index.trusted && sameDirectory(st, index)) return &index;
    DIR* dir = ::opendir(base.empty() ? "." : base.c_str());
    if (dir == nullptr) return nullptr;
    index.names.clear();
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        // Names that differ only in case share one list: "README" and "Readme" both go under
        // "README".
        index.names[upperAscii(name)].push_back(name);
    }
    ::closedir(dir);
    // matchEntry relies on this order, both for its binary search and for taking the first name as
    // the case-blind match.
    for (auto& [key, names] : index.names) std::sort(names.begin(), names.end());
    // The stamp is the stat taken before the directory was read. A change made during the reading
    // gives a later modification time, so the next lookup sees a difference and reads again.
    stampIndex(index, st);
    index.trusted = settled(st.st_mtim);
    return &index;
}

// Enters a change that this process made into the index of its directory.
void noteChange(const std::string& hostPath, bool added) {
    const auto slash = hostPath.rfind('/');
    // "echo/1.msg" belongs to base "echo", "/1.msg" to "/" and "1.msg" to "".
    const std::string base =
        slash == std::string::npos ? "" : (slash == 0 ? "/" : hostPath.substr(0, slash));
    const std::string name = slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
    auto found = directoryIndexes().find(base);
    // A directory that was never indexed has nothing to keep up to date; its first lookup will
    // read it.
    if (found == directoryIndexes().end()) return;
    DirectoryIndex& index = found->second;
    // This may create an empty list for a name not seen before; the erase below removes it again
    // if nothing was added.
    auto& names = index.names[upperAscii(name)];
    const auto at = std::lower_bound(names.begin(), names.end(), name);
    // An append open reports its file whether or not it was there before, so a name already listed
    // must not be entered twice.
    const bool present = at != names.end() && *at == name;
    if (added && !present) names.insert(at, name);
    if (!added && present) names.erase(at);
    // An empty list must not stay behind, since matchEntry takes the front of each list it finds.
    if (names.empty()) index.names.erase(upperAscii(name));
    struct stat st {};
    if (::stat(base.empty() ? "." : base.c_str(), &st) != 0) {
        index.trusted = false;
        return;
    }
    // The directory holds what the index says as of this change, which is
    // what moved its modification time.
    stampIndex(index, st);
    index.trusted = true;
}

// The entry of directory base that matches part: the exact name when it
// exists, else the first case-blind match in name order.
std::optional<std::string> matchEntry(const std::string& base, const std::string& part,
                                      const struct stat* baseStat = nullptr) {
    // These two are left out of the index, so they pass through unchanged for the file system to
    // interpret.
    if (part == "." || part == "..") return part;
    const DirectoryIndex* index = directoryIndex(base, baseStat);
    // A directory may allow access to its entries without being readable. Case-blind matching is
    // then impossible, but the name exactly as written can still be tested.
    if (index == nullptr) {
        if (pathExists(join(base, part))) return part;
        return std::nullopt;
    }
    const auto found = index->names.find(upperAscii(part));
    if (found == index->names.end()) return std::nullopt;
    const auto& names = found->second;
    // With "README" and "Readme" both present, "Readme" finds itself, while "readme" gets
    // "README", which sorts first.
    if (std::binary_search(names.begin(), names.end(), part)) return part;
    return names.front();
}

// The directories that names were last resolved in, by the DOS components
// that led there: a run that opens thousands of files in one directory
// resolves its path once, and afterwards checks with one stat that the
// directory found is still the same one.
struct ResolvedDirectory {
    std::string hostPath;
    dev_t device = 0;
    ino_t inode = 0;
};

std::unordered_map<std::string, ResolvedDirectory>& resolvedDirectories() {
    static std::unordered_map<std::string, ResolvedDirectory> directories;
    return directories;
}

// For FIDO, ECHO, 1.MSG and a count of 2 the key is "./FIDO/ECHO", or "//FIDO/ECHO" from the root.
// The parts keep their case, because an exact match wins and two spellings can therefore lead to
// different directories.
std::string directoryKey(bool absolute, const std::vector<std::string>& parts, std::size_t count) {
    std::string key = absolute ? "/" : ".";
    for (std::size_t i = 0; i < count; ++i) key += "/" + parts[i];
    return key;
}

// The directory that holds the count-th component of a name: the first
// count - 1 components resolved, with the directory's stat; none when they
// do not lead to a directory.
struct Located {
    std::string base;  // "" for the current directory
    struct stat st {};
};

// Count must be at least 1, since the depth is one less and unsigned. Both the resolved path and
// its stat go back to the caller, who hands the stat on to matchEntry.
std::optional<Located> locateDirectory(std::string_view dosName,
                                       const std::vector<std::string>& parts, std::size_t count) {
    const bool absolute = !dosName.empty() && (dosName[0] == '\\' || dosName[0] == '/');
    const std::size_t depth = count - 1;
    Located located;
    const std::string key = directoryKey(absolute, parts, depth);
    // With a single component there is nothing to remember: the directory is the root or the
    // current one.
    if (depth > 0) {
        const auto known = resolvedDirectories().find(key);
        if (known != resolvedDirectories().end()) {
            const ResolvedDirectory& directory = known->second;
            // The remembered path must still lead to the same device and inode. This also catches
            // a relative path that means something else after a change of working directory.
            if (::stat(directory.hostPath.c_str(), &located.st) == 0 &&
                S_ISDIR(located.st.st_mode) && located.st.st_dev == directory.device &&
                located.st.st_ino == directory.inode) {
                located.base = directory.hostPath;
                return located;
            }
            // The path is gone or names another directory now, so it is forgotten and walked again
            // from the start.
            resolvedDirectories().erase(known);
        }
    }
    if (absolute) located.base.assign(1, '/');
    for (std::size_t i = 0; i < depth; ++i) {
        // A file in the middle of the path ends the walk at the next step, because nothing can be
        // found beneath it.
        auto entry = matchEntry(located.base, parts[i]);
        if (!entry) return std::nullopt;
        located.base = join(located.base, *entry);
    }
    // The last entry found may be a file, so the result is checked before it is returned or
    // remembered.
    if (::stat(located.base.empty() ? "." : located.base.c_str(), &located.st) != 0 ||
        !S_ISDIR(located.st.st_mode))
        return std::nullopt;
    if (depth > 0) {
        resolvedDirectories()[key] = {located.base, located.st.st_dev, located.st.st_ino};
    }
    return located;
}

}  // namespace

namespace detail {

std::string currentDirectory() {
    std::string path(4096, '\0');
    while (::getcwd(path.data(), path.size()) == nullptr) {
        // Only ERANGE means that the buffer was too small. Other failures, such as a working
        // directory that has been deleted, would not go away with more room.
        if (errno != ERANGE) return ".";
        path.resize(path.size() * 2);
    }
    // Cuts off the unused zero bytes behind the path, which would otherwise stay part of the
    // string.
    path.resize(std::strlen(path.c_str()));
    return path;
}

bool isDirectoryPath(const std::string& path) {
    struct stat st {};
    return ::stat(path.empty() ? "." : path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Reads the directory itself instead of using the index, so the listing does not depend on whether
// an index is trusted.
std::vector<std::string> listDirectory(const std::string& directory, std::string_view mask,
                                       std::string& refusal) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
    if (dir == nullptr) {
        refusal = std::strerror(errno);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.empty() || name[0] == '.') continue;  // hidden, and . and ..
        // The mask is tested before the stat, so names that do not match cost no further system
        // call.
        if (!matchesMask(name, mask)) continue;
        struct stat st {};
        // Links are followed: a link to a regular file is listed, while directories, devices and
        // dangling links are not.
        if (::stat(join(directory, name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

}  // namespace detail

std::string notFoundReason() { return std::strerror(ENOENT); }

bool caseSensitiveNames() { return true; }

std::optional<std::string> resolveExisting(std::string_view dosName) {
    if (hasDrivePrefix(dosName)) return std::nullopt;
    const auto parts = components(dosName);
    // No parts means an empty name or nothing but separators: "" gives the current directory, "\"
    // the root.
    if (parts.empty()) {
        if (!dosName.empty() && (dosName[0] == '\\' || dosName[0] == '/')) return std::string("/");
        return std::string(".");
    }
    const auto located = locateDirectory(dosName, parts, parts.size());
    if (!located) return std::nullopt;
    // The stat from locateDirectory goes along, so a lookup in a known directory needs one stat
    // and no directory read.
    const auto entry = matchEntry(located->base, parts.back(), &located->st);
    if (!entry) return std::nullopt;
    return join(located->base, *entry);
}

std::optional<std::string> canonicalPath(std::string_view dosName) {
    const auto path = resolveExisting(dosName);
    if (!path) return std::nullopt;
    // realpath allocates the result with malloc, hence the free once it is copied.
    char* real = ::realpath(path->c_str(), nullptr);
    if (real == nullptr) return std::nullopt;
    std::string canonical(real);
    std::free(real);
    return canonical;
}

std::optional<std::string> resolveForCreate(std::string_view dosName) {
    if (hasDrivePrefix(dosName)) return std::nullopt;
    const auto parts = components(dosName);
    // The root or an empty name has no last component that could be created.
    if (parts.empty()) return std::nullopt;
    const auto located = locateDirectory(dosName, parts, parts.size());
    if (!located) return std::nullopt;
    // An existing entry keeps its own spelling, so "NEW.MSG" reaches a file stored as "New.Msg".
    // Only when nothing matches does the name become "new.msg". The match may be a directory,
    // which openFile then refuses.
    if (auto entry = matchEntry(located->base, parts.back(), &located->st))
        return join(located->base, *entry);
    return join(located->base, lowerAscii(parts.back()));
}

RemoveResult removeFile(std::string_view dosName) {
    const auto path = resolveExisting(dosName);
    if (!path) return {RemoveStatus::NotThere, {}};
    // Asked only once the name has resolved, so removing a missing file is reported as NotThere
    // without consulting the fault layer.
    if (!fault::allow(fault::Operation::Remove))
        return {RemoveStatus::NotRemovable, fault::kRefusedReason};
    if (::unlink(path->c_str()) != 0) {
        // Another process may have deleted the file since the lookup. The outcome is then the same
        // as for a name never found, and the outdated entry leaves the index.
        if (errno != ENOENT) return {RemoveStatus::NotRemovable, std::strerror(errno)};
        noteChange(*path, false);
        return {RemoveStatus::NotThere, {}};
    }
    noteChange(*path, false);
    return {RemoveStatus::Removed, {}};
}

Outcome openFile(File& file, std::string_view dosName, OpenMode mode, bool* created) {
    // The descriptor held before is closed even if the new open fails, so a refused open leaves
    // the object closed.
    closeFile(file);
    if (created != nullptr) *created = false;
    // Only these two modes may name a file that is not there, so the others resolve existing
    // entries only.
    const bool creates = mode == OpenMode::ReadWriteCreate || mode == OpenMode::AppendCreate;
    const auto path = creates ? resolveForCreate(dosName) : resolveExisting(dosName);
    // This covers a drive prefix and a missing directory as well as a missing file; all get the
    // same reason.
    if (!path) return refused(ENOENT);
    // The handle that holds a lock is no file operation of the run.
    if (mode != OpenMode::LockOnly && !fault::allow(fault::Operation::Open))
        return refusedByFault();
    int fd = -1;
    if (mode == OpenMode::AppendCreate) {
        fd = ::open(path->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        // This open does not tell whether it made the file, so the name is noted either way.
        if (fd >= 0) noteChange(*path, true);
    } else if (mode == OpenMode::ReadWriteCreate) {
        // Created here, or opened as it stands (never truncated).
        fd = ::open(path->c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // O_EXCL makes the creation succeed only for a new file, which is what lets created be
        // reported reliably even if another process creates the same name at that moment.
        if (fd >= 0) {
            noteChange(*path, true);
            if (created != nullptr) *created = true;
        } else if (errno == EEXIST) {
            // Opened without O_CREAT: if the file vanishes between the two calls, the open is
            // refused rather than creating a file that is not reported as created.
            fd = ::open(path->c_str(), O_RDWR | O_CLOEXEC);
        }
    } else {
        fd = ::open(path->c_str(), (mode == OpenMode::ReadWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    }
    if (fd < 0) return refused(errno);
    struct stat st {};
    // A read-only open of a directory succeeds on POSIX, so directories have to be turned away
    // here.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        // Picked up before the close, which may overwrite errno.
        const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        return refused(error);
    }
    file.fd = fd;
    file.hostPath = *path;
    return done();
}

void closeFile(File& file) {
    if (file.fd >= 0) ::close(file.fd);
    // Marks the object closed, so closing again, or destroying it afterwards, does nothing.
    // Otherwise the number could by then belong to another file.
    file.fd = -1;
}

ReadResult readAt(File& file, std::int64_t offset, void* data, std::size_t size) {
    ReadResult result;
    if (file.fd < 0 || offset < 0) {
        result.failed = true;
        result.reason = std::strerror(file.fd < 0 ? EBADF : EINVAL);
        return result;
    }
    // Asked once for each call, however many preads it takes.
    if (!fault::allow(fault::Operation::Read)) {
        result.failed = true;
        result.reason = fault::kRefusedReason;
        return result;
    }
    auto* out = static_cast<char*>(data);
    // pread may return less than asked before the end of the file, so only 0 counts as the end.
    // Reading 20 bytes at offset 90 of a 100-byte file gets 10, then 0, and returns a count of 10
    // without failure.
    while (result.count < size) {
        const ssize_t got =
            ::pread(file.fd, out + result.count, size - result.count,
                    static_cast<off_t>(offset + static_cast<std::int64_t>(result.count)));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            // Bytes read before the error stay counted, so callers must look at failed before they
            // take a low count for the end of the file.
            result.failed = true;
            result.reason = std::strerror(errno);
            break;
        }
        if (got == 0) break;
        result.count += static_cast<std::size_t>(got);
    }
    return result;
}

// A failure can leave the first part of the data in the file, because earlier rounds are not
// undone.
Outcome writeAt(File& file, std::int64_t offset, const void* data, std::size_t size) {
    if (file.fd < 0) return refused(EBADF);
    if (offset < 0) return refused(EINVAL);
    const auto* in = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        std::size_t chunk = size - done;
        // Asked again in each round, including after an interrupted or short write, with the bytes
        // still to go.
        if (!fault::allowWrite(chunk)) {
            // A torn write: the first chunk bytes reach the file, then the
            // call fails whatever that partial write returned.
            [[maybe_unused]] const ssize_t torn =
                chunk > 0 ? ::pwrite(file.fd, in + done, chunk,
                                     static_cast<off_t>(offset + static_cast<std::int64_t>(done)))
                          : 0;
            return refusedByFault();
        }
        const ssize_t put = ::pwrite(file.fd, in + done, chunk,
                                     static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return refused(errno);
        // A write that makes no progress is reported as a full disk; trying again could loop
        // without end.
        if (put == 0) return refused(ENOSPC);
        done += static_cast<std::size_t>(put);
    }
    // Qualified because the local byte count done hides the function of that name.
    return tw::host::done();
}

bool appendToFile(File& file, const void* data, std::size_t size) {
    if (file.fd < 0) return false;
    const auto* in = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        std::size_t chunk = size - done;
        if (!fault::allowWrite(chunk)) return false;
        // O_APPEND makes the system place each write at the end of the file as it is then, so no
        // offset is passed. If a write comes up short, the rest goes out in another one, and
        // another program's data may land between the two.
        const ssize_t put = ::write(file.fd, in + done, chunk);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += static_cast<std::size_t>(put);
    }
    return true;
}

std::int64_t fileLength(File& file) {
    struct stat st {};
    if (file.fd < 0 || ::fstat(file.fd, &st) != 0) return -1;
    return static_cast<std::int64_t>(st.st_size);
}

std::optional<std::time_t> modificationTime(File& file) {
    struct stat st {};
    if (file.fd < 0 || ::fstat(file.fd, &st) != 0) return std::nullopt;
    return st.st_mtime;
}

Outcome setLength(File& file, std::int64_t length) {
    if (file.fd < 0) return refused(EBADF);
    if (length < 0) return refused(EINVAL);
    if (!fault::allow(fault::Operation::Resize)) return refusedByFault();
    // The file position plays no part, since reads and writes here give explicit offsets or
    // append.
    if (::ftruncate(file.fd, static_cast<off_t>(length)) != 0) return refused(errno);
    return done();
}

Outcome flushFile(File& file) {
    if (file.fd < 0) return refused(EBADF);
    if (!fault::allow(fault::Operation::Flush)) return refusedByFault();
    // fdatasync writes the data and what is needed to read it back, such as a new length, but may
    // leave out the modification time.
    if (::fdatasync(file.fd) != 0) return refused(errno);
    return done();
}

Outcome flushFileSystem(File& file) {
    if (file.fd < 0) return refused(EBADF);
    if (!fault::allow(fault::Operation::Flush)) return refusedByFault();
    // The descriptor only selects the file system; syncfs then writes out everything pending on
    // it, which is why one call serves a whole batch.
    if (::syncfs(file.fd) != 0) return refused(errno);
    return done();
}

bool localTime(std::time_t when, std::tm& local) {
    // Zeroed first, so the fields do not keep the caller's old values when the conversion fails.
    local = std::tm{};
    return ::localtime_r(&when, &local) != nullptr;
}

long utcOffsetSeconds(std::time_t when) {
    std::tm local{};
    if (::localtime_r(&when, &local) == nullptr) return 0;
    // Includes summer time if it was in force at that moment: a zone one hour ahead of UTC gives
    // 3600, and 7200 in summer.
    return local.tm_gmtoff;
}

LockResult tryLockExclusive(File& file) {
    if (file.fd < 0) return LockResult::Unsupported;
    for (;;) {
        // LOCK_NB makes the call return at once instead of waiting. flock ties the lock to the
        // open file, so a second open of the same file gets Taken even within this process.
        if (::flock(file.fd, LOCK_EX | LOCK_NB) == 0) return LockResult::Locked;
        if (errno == EINTR) continue;
        return errno == EWOULDBLOCK ? LockResult::Taken : LockResult::Unsupported;
    }
}

void pauseMilliseconds(int milliseconds) {
    // 1500 ms becomes 1 s and 500,000,000 ns; the nanosecond field must stay below one second.
    timespec pause{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1'000'000};
    // A signal cuts the sleep short and nanosleep stores the time left in pause, so the loop
    // sleeps only the rest. Other errors, such as a negative time, end the wait at once.
    while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

long processId() { return static_cast<long>(::getpid()); }

void killProcess() {
    // SIGKILL cannot be caught or ignored, so no handler gets to run. The abort behind it keeps
    // the promise that this function does not return.
    std::raise(SIGKILL);
    std::abort();
}

}  // namespace tw::host
