// The host file layer on Windows. The DOS form of a name is the file
// system's own here, so a name is only brought into one canonical form
// (drive prefix, root, components joined by backslashes) and handed to
// Windows, which matches it case-blind. Files are C runtime descriptors in
// binary mode over Windows handles; durability goes through the handle.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <set>

#include "common/base/bytes.h"
#include "common/host/fault_injection.h"
#include "common/host/host_file.h"
#include "common/host/host_file_common.h"

namespace tw::host {

namespace {

using detail::components;
using detail::hasDrivePrefix;
using detail::isRooted;

// The exit status of a process ended by killProcess: the signal number that
// the POSIX hosts end it with.
constexpr UINT kKilledExitStatus = 9;

// A name in canonical host form, with its last component apart so that its
// directory can be checked.
struct HostName {
    std::string directory;  // "" for the current directory (of the drive, if any)
    std::string last;       // "" when the name is a drive, a root or empty
};

std::string join(const std::string& base, const std::string& part) {
    if (base.empty() || base.back() == '\\' || base.back() == ':') return base + part;
    return base + "\\" + part;
}

HostName hostName(std::string_view dosName) {
    HostName name;
    std::string_view rest = dosName;
    if (hasDrivePrefix(rest)) {
        name.directory.assign(rest.substr(0, 2));
        rest.remove_prefix(2);
    }
    if (isRooted(rest)) name.directory += '\\';
    auto parts = components(rest);
    if (!parts.empty()) {
        name.last = parts.back();
        parts.pop_back();
    }
    for (const auto& part : parts) name.directory = join(name.directory, part);
    return name;
}

std::string fullPath(const HostName& name) {
    if (name.last.empty()) return name.directory.empty() ? std::string(".") : name.directory;
    return join(name.directory, name.last);
}

std::wstring toWide(std::string_view text) {
    if (text.empty()) return {};
    const int size =
        ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(std::max(size, 0)), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

std::string fromWide(const wchar_t* text) {
    const int size = ::WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(size - 1));
    return out;
}

// Room that a directory name must leave below MAX_PATH for an 8.3 name.
constexpr std::size_t kShortNameRoom = 12;

// A host path as Windows' wide-character calls take it. A long one is made
// absolute and given the extended-length prefix, which lifts the MAX_PATH
// limit of the plain form.
std::wstring widePath(const std::string& path) {
    std::wstring wide = toWide(path);
    if (wide.size() + kShortNameRoom < MAX_PATH) return wide;
    const DWORD size = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (size == 0) return wide;
    std::wstring full(size, L'\0');
    const DWORD length = ::GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size) return wide;
    full.resize(length);
    if (full.starts_with(L"\\\\")) return wide;  // already extended, or a network share
    return L"\\\\?\\" + full;
}

// The system's message text for an error code, without the line end and
// the full stop that end it.
std::string messageText(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = length == 0 || text == nullptr ? std::string() : fromWide(text);
    if (text != nullptr) ::LocalFree(text);
    while (!message.empty() && (message.back() == '\r' || message.back() == '\n' ||
                                message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    if (message.empty()) message = "Windows error " + std::to_string(error);
    return message;
}

Outcome done() { return Outcome{true, {}}; }
Outcome refused(DWORD error) { return Outcome{false, messageText(error)}; }
Outcome refusedByFault() { return Outcome{false, fault::kRefusedReason}; }
// A C runtime call failed: its errno as the Windows error it stands for.
DWORD runtimeError() {
    const unsigned long error = _doserrno;
    return error != 0 ? static_cast<DWORD>(error) : ERROR_GEN_FAILURE;
}

DWORD attributesOf(const std::string& path) { return ::GetFileAttributesW(widePath(path).c_str()); }

// The descriptors that this process holds open and has changed since they
// were last flushed: what flushFileSystem makes durable.
std::set<int>& unflushedFiles() {
    static std::set<int> files;
    return files;
}

Outcome flushDescriptor(int fd) {
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE) return refused(ERROR_INVALID_HANDLE);
    if (::FlushFileBuffers(handle) == 0) return refused(::GetLastError());
    unflushedFiles().erase(fd);
    return done();
}

}  // namespace

namespace detail {

std::string currentDirectory() {
    const DWORD size = ::GetCurrentDirectoryW(0, nullptr);
    if (size == 0) return ".";
    std::wstring path(size, L'\0');
    const DWORD length = ::GetCurrentDirectoryW(size, path.data());
    if (length == 0 || length >= size) return ".";
    path.resize(length);
    return fromWide(path.c_str());
}

bool isDirectoryPath(const std::string& path) {
    const DWORD attributes = attributesOf(path.empty() ? "." : path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::vector<std::string> listDirectory(const std::string& directory, std::string_view mask,
                                       std::string& refusal) {
    std::vector<std::string> names;
    // Every entry is listed and matched here: Windows' own wildcards would
    // also match the short 8.3 aliases of long names.
    WIN32_FIND_DATAW entry{};
    const HANDLE search = ::FindFirstFileW(widePath(join(directory, "*")).c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) {
        if (const DWORD error = ::GetLastError(); error != ERROR_FILE_NOT_FOUND)
            refusal = messageText(error);
        return names;
    }
    constexpr DWORD kNotListed = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN |
                                 FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DEVICE;
    do {
        const std::string name = fromWide(entry.cFileName);
        if (name.empty() || name[0] == '.') continue;
        if ((entry.dwFileAttributes & kNotListed) != 0) continue;
        if (matchesMask(name, mask)) names.push_back(name);
    } while (::FindNextFileW(search, &entry) != 0);
    ::FindClose(search);
    return names;
}

}  // namespace detail

using detail::isDirectoryPath;

std::string notFoundReason() { return messageText(ERROR_FILE_NOT_FOUND); }

bool caseSensitiveNames() { return false; }

std::optional<std::string> resolveExisting(std::string_view dosName) {
    const std::string path = fullPath(hostName(dosName));
    if (attributesOf(path) == INVALID_FILE_ATTRIBUTES) return std::nullopt;
    return path;
}

std::optional<std::string> canonicalPath(std::string_view dosName) {
    const auto path = resolveExisting(dosName);
    if (!path) return std::nullopt;
    char* full = ::_fullpath(nullptr, path->c_str(), 0);
    if (full == nullptr) return std::nullopt;
    std::string canonical(full);
    std::free(full);
    return upperAscii(canonical);
}

std::optional<std::string> resolveForCreate(std::string_view dosName) {
    const HostName name = hostName(dosName);
    if (name.last.empty() || !isDirectoryPath(name.directory)) return std::nullopt;
    return fullPath(name);
}

RemoveResult removeFile(std::string_view dosName) {
    const auto path = resolveExisting(dosName);
    if (!path) return {RemoveStatus::NotThere, {}};
    if (!fault::allow(fault::Operation::Remove))
        return {RemoveStatus::NotRemovable, fault::kRefusedReason};
    if (::DeleteFileW(widePath(*path).c_str()) != 0) return {RemoveStatus::Removed, {}};
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
        return {RemoveStatus::NotThere, {}};
    return {RemoveStatus::NotRemovable, messageText(error)};
}

Outcome openFile(File& file, std::string_view dosName, OpenMode mode, bool* created) {
    closeFile(file);
    if (created != nullptr) *created = false;
    const bool creates = mode == OpenMode::ReadWriteCreate || mode == OpenMode::AppendCreate;
    const auto path = creates ? resolveForCreate(dosName) : resolveExisting(dosName);
    if (!path) return refused(creates ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND);
    // The handle that holds a lock is no file operation of the run.
    if (mode != OpenMode::LockOnly && !fault::allow(fault::Operation::Open))
        return refusedByFault();
    // Shared for reading, writing and deleting, as a POSIX descriptor is:
    // the board and the tosser may hold the same files open.
    const std::wstring wide = widePath(*path);
    // A handle that may only append: Windows puts every write at the end.
    const DWORD access = mode == OpenMode::ReadBinary || mode == OpenMode::LockOnly ? GENERIC_READ
                         : mode == OpenMode::AppendCreate ? FILE_APPEND_DATA | SYNCHRONIZE
                                                          : GENERIC_READ | GENERIC_WRITE;
    constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const auto openAs = [&](DWORD disposition) {
        return ::CreateFileW(wide.c_str(), access, kShare, nullptr, disposition,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (mode == OpenMode::ReadWriteCreate) {
        // Created here, or opened as it stands (never truncated).
        handle = openAs(CREATE_NEW);
        if (handle != INVALID_HANDLE_VALUE) {
            if (created != nullptr) *created = true;
        } else if (::GetLastError() == ERROR_FILE_EXISTS) {
            handle = openAs(OPEN_EXISTING);
        }
    } else if (mode == OpenMode::AppendCreate) {
        handle = openAs(OPEN_ALWAYS);
    } else {
        handle = openAs(OPEN_EXISTING);
    }
    if (handle == INVALID_HANDLE_VALUE) return refused(::GetLastError());
    const int flags = mode == OpenMode::ReadBinary || mode == OpenMode::LockOnly ? _O_RDONLY
                      : mode == OpenMode::AppendCreate                           ? _O_WRONLY
                                                                                 : 0;
    const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_BINARY | flags);
    if (fd < 0) {
        ::CloseHandle(handle);
        return refused(ERROR_TOO_MANY_OPEN_FILES);
    }
    struct _stat64 st {};
    if (::_fstat64(fd, &st) != 0 || (st.st_mode & _S_IFMT) == _S_IFDIR) {
        ::_close(fd);
        return refused(ERROR_ACCESS_DENIED);
    }
    file.fd = fd;
    file.hostPath = *path;
    return done();
}

void closeFile(File& file) {
    if (file.fd >= 0) {
        unflushedFiles().erase(file.fd);
        ::_close(file.fd);
    }
    file.fd = -1;
}

namespace {

// The C runtime has no positioned reads and writes: each transfer seeks
// first. The programs are single-threaded and own their descriptors.
constexpr std::size_t kMaxTransfer = 1u << 30;

bool seekTo(int fd, std::int64_t offset) { return ::_lseeki64(fd, offset, SEEK_SET) == offset; }

}  // namespace

ReadResult readAt(File& file, std::int64_t offset, void* data, std::size_t size) {
    ReadResult result;
    if (file.fd < 0 || offset < 0) {
        result.failed = true;
        result.reason = messageText(file.fd < 0 ? ERROR_INVALID_HANDLE : ERROR_NEGATIVE_SEEK);
        return result;
    }
    if (!fault::allow(fault::Operation::Read)) {
        result.failed = true;
        result.reason = fault::kRefusedReason;
        return result;
    }
    if (!seekTo(file.fd, offset)) {
        result.failed = true;
        result.reason = messageText(runtimeError());
        return result;
    }
    auto* out = static_cast<char*>(data);
    while (result.count < size) {
        const auto want = static_cast<unsigned>(std::min(size - result.count, kMaxTransfer));
        const int got = ::_read(file.fd, out + result.count, want);
        if (got < 0) {
            result.failed = true;
            result.reason = messageText(runtimeError());
            break;
        }
        if (got == 0) break;
        result.count += static_cast<std::size_t>(got);
    }
    return result;
}

Outcome writeAt(File& file, std::int64_t offset, const void* data, std::size_t size) {
    if (file.fd < 0) return refused(ERROR_INVALID_HANDLE);
    if (offset < 0) return refused(ERROR_NEGATIVE_SEEK);
    if (!seekTo(file.fd, offset)) return refused(runtimeError());
    const auto* in = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        std::size_t chunk = std::min(size - done, kMaxTransfer);
        // A torn write: the first chunk bytes reach the file, then the call
        // fails whatever that partial write returned.
        const bool allowed = fault::allowWrite(chunk);
        if (chunk > 0) {
            const int put = ::_write(file.fd, in + done, static_cast<unsigned>(chunk));
            if (put > 0) unflushedFiles().insert(file.fd);
            if (put < 0) return refused(runtimeError());
            if (put == 0) return refused(ERROR_DISK_FULL);
            done += static_cast<std::size_t>(put);
        }
        if (!allowed) return refusedByFault();
    }
    return tw::host::done();
}

bool appendToFile(File& file, const void* data, std::size_t size) {
    // Straight to the handle: its append-only access puts each write at
    // the end, which the C runtime's own position would not know.
    if (file.fd < 0) return false;
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(file.fd));
    if (handle == INVALID_HANDLE_VALUE) return false;
    const auto* in = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        std::size_t chunk = std::min(size - done, kMaxTransfer);
        if (!fault::allowWrite(chunk)) return false;
        DWORD put = 0;
        if (!::WriteFile(handle, in + done, static_cast<DWORD>(chunk), &put, nullptr) || put == 0) {
            return false;
        }
        done += put;
    }
    return true;
}

std::int64_t fileLength(File& file) {
    if (file.fd < 0) return -1;
    return ::_filelengthi64(file.fd);
}

std::optional<std::time_t> modificationTime(File& file) {
    struct _stat64 st {};
    if (file.fd < 0 || ::_fstat64(file.fd, &st) != 0) return std::nullopt;
    return static_cast<std::time_t>(st.st_mtime);
}

Outcome setLength(File& file, std::int64_t length) {
    if (file.fd < 0) return refused(ERROR_INVALID_HANDLE);
    if (length < 0) return refused(ERROR_NEGATIVE_SEEK);
    if (!fault::allow(fault::Operation::Resize)) return refusedByFault();
    if (::_chsize_s(file.fd, length) != 0) return refused(runtimeError());
    unflushedFiles().insert(file.fd);
    return done();
}

Outcome flushFile(File& file) {
    if (file.fd < 0) return refused(ERROR_INVALID_HANDLE);
    if (!fault::allow(fault::Operation::Flush)) return refusedByFault();
    return flushDescriptor(file.fd);
}

Outcome flushFileSystem(File& file) {
    if (file.fd < 0) return refused(ERROR_INVALID_HANDLE);
    if (!fault::allow(fault::Operation::Flush)) return refusedByFault();
    const std::set<int> pending = unflushedFiles();
    Outcome flushed = done();
    for (int fd : pending) {
        Outcome one = flushDescriptor(fd);
        if (!one && flushed) flushed = std::move(one);
    }
    return flushed;
}

bool localTime(std::time_t when, std::tm& local) {
    local = std::tm{};
    return ::localtime_s(&local, &when) == 0;
}

long utcOffsetSeconds(std::time_t when) {
    // The local calendar fields read back as if they were UTC: the
    // difference is the offset, daylight saving time included.
    std::tm local{};
    if (::localtime_s(&local, &when) != 0) return 0;
    const std::time_t asUtc = ::_mkgmtime(&local);
    if (asUtc == static_cast<std::time_t>(-1)) return 0;
    return static_cast<long>(asUtc - when);
}

LockResult tryLockExclusive(File& file) {
    if (file.fd < 0) return LockResult::Unsupported;
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(file.fd));
    if (handle == INVALID_HANDLE_VALUE) return LockResult::Unsupported;
    // One byte at 2^62: far beyond the end of any board file, so the lock
    // bars no read or write of the file itself.
    OVERLAPPED where{};
    where.Offset = 0;
    where.OffsetHigh = 0x40000000;
    if (::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                     &where)) {
        return LockResult::Locked;
    }
    const DWORD error = ::GetLastError();
    return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? LockResult::Taken
                                                                      : LockResult::Unsupported;
}

void pauseMilliseconds(int milliseconds) { ::Sleep(static_cast<DWORD>(milliseconds)); }

long processId() { return static_cast<long>(::GetCurrentProcessId()); }

void killProcess() {
    ::TerminateProcess(::GetCurrentProcess(), kKilledExitStatus);
    std::abort();
}

}  // namespace tw::host
