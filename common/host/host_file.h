// The host file layer: every file name of both programs goes through here.
// Its interface is the same on every host; common/host/host_file_common.cpp holds
// what all hosts share, and one file per host (host_file_posix.cpp,
// host_file_windows.cpp) the rest. Nothing outside this layer knows which
// host it runs on.
//
// Names arrive in DOS form (an optional drive prefix, backslash separators,
// any letter case).
//
// On POSIX hosts both backslash and slash separate; each component is
// matched against the directory's entries without regard to case (an exact
// match wins, else the first case-blind match in name order); a drive
// prefix ("D:") has no meaning and never resolves; a file whose name begins
// with a dot counts as hidden. A file that is created gets its last
// component in lower case, the form that FidoNet tools on these hosts use.
//
// On Windows the DOS form is the file system's own: drive prefixes, both
// separators and case-blind matching are Windows' own; repeated separators
// count as one, as on the POSIX hosts (so a name never turns into a network
// share). A created file keeps the case in which the program names it. Files
// with the hidden or system attribute, or whose name begins with a dot,
// count as hidden.
//
// Files are plain descriptors read and written at explicit offsets; there is
// no user-space buffering to lose.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw::host {

// What the host said of an operation on a file or directory: done, or
// refused with the host's own text of why ("Permission denied", "Is a
// directory"; on Windows the system's message text). Tests as a bool.
struct Outcome {
    bool done = false;
    std::string reason;  // empty when done

    explicit operator bool() const { return done; }
};

// The host's reason for a name that resolves to nothing (no such file or
// directory).
std::string notFoundReason();

// Where a name relative to the current directory is looked for: the current
// directory's host path. Empty for a name that starts at a root or a drive.
std::string lookedForIn(std::string_view dosName);

// The host matches names in the case in which they are written. Messages
// then show names and quoted configuration texts as the sysop wrote them.
bool caseSensitiveNames();

// The host path of an existing file or directory named in DOS form, or none.
std::optional<std::string> resolveExisting(std::string_view dosName);

// The one name of an existing file, whatever name and working directory a
// program reaches it by: absolute, with links and "." and ".." resolved on
// POSIX hosts, in upper case on Windows. None when the file is not there.
std::optional<std::string> canonicalPath(std::string_view dosName);

// The host path under which a file of that DOS name is opened-or-created: the
// existing entry when one matches case-blind, else the resolved directory
// and the last component (in lower case on POSIX hosts, as written on
// Windows). None when the directory is missing.
std::optional<std::string> resolveForCreate(std::string_view dosName);

// An ordinary file (not a directory) of that name exists.
bool fileExists(std::string_view dosName);
// A directory of that name exists; the empty name is the current directory.
bool directoryExists(std::string_view dosName);

// The names of the ordinary, non-hidden files of a directory whose names
// match a DOS wildcard mask ('*' and '?', case-blind), in name order. The
// directory is a DOS-form prefix as formed by appendDirSeparator ("" for the
// current directory, "D:\FIDO\ECHO\"). A missing directory lists nothing.
// A directory that is there but cannot be read lists nothing either;
// refusal (when given) then holds the host's reason, else it is cleared.
std::vector<std::string> listFiles(std::string_view dosDirectoryPrefix, std::string_view mask,
                                   std::string* refusal = nullptr);

// Case-blind DOS wildcard match of a single name.
bool matchesMask(std::string_view name, std::string_view mask);

enum class RemoveStatus {
    Removed,
    NotThere,      // no file of that name
    NotRemovable,  // the file is there and could not be deleted
};
struct RemoveResult {
    RemoveStatus status = RemoveStatus::NotThere;
    std::string reason;  // the host's, when NotRemovable
};
RemoveResult removeFile(std::string_view dosName);

enum class OpenMode {
    ReadBinary,       // existing file, read only
    ReadWrite,        // existing file, read and write
    ReadWriteCreate,  // read and write, created with read/write permission when missing,
                      // never truncated
    AppendCreate,     // write only, created when missing, written by appendToFile alone
    LockOnly,         // existing file, read only, opened only to hold a lock (tryLockExclusive)
};

// Owns one open descriptor; closes it when it goes out of scope.
struct File {
    int fd = -1;
    std::string hostPath;

    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    ~File();
};

bool isOpen(const File& file);
// created (when given) tells whether ReadWriteCreate made a new file.
Outcome openFile(File& file, std::string_view dosName, OpenMode mode, bool* created = nullptr);
void closeFile(File& file);

// What a read did: count bytes are in the buffer; fewer than were asked for
// means the file ended, unless the read failed. A negative offset reads
// nothing and fails.
struct ReadResult {
    std::size_t count = 0;
    bool failed = false;
    std::string reason;  // the host's, when failed
};
ReadResult readAt(File& file, std::int64_t offset, void* data, std::size_t size);
// Writes all size bytes at offset; false on any failure or short write.
Outcome writeAt(File& file, std::int64_t offset, const void* data, std::size_t size);
// Writes all size bytes at the end of a file opened AppendCreate, in one
// write where the host allows: the end as it stands then, whoever else
// appends to the file. False on any failure or short write.
bool appendToFile(File& file, const void* data, std::size_t size);
// The length of the open file in bytes, or -1.
std::int64_t fileLength(File& file);
// When the open file's contents last changed (its modification time), in
// the C library's calendar seconds; none when the host cannot tell.
std::optional<std::time_t> modificationTime(File& file);
// Sets the length of the open file, longer (zero-filled) or shorter.
Outcome setLength(File& file, std::int64_t length);
// Makes what was written durable on disk before the caller goes on.
Outcome flushFile(File& file);
// Makes everything written to the file system that holds the file durable:
// one call for a batch of files, which must all still be open (on Windows,
// where only an administrator may flush a whole volume, it flushes every file
// that this process holds open and has changed since it was last flushed).
Outcome flushFileSystem(File& file);

// Advisory exclusive locks between processes. A lock belongs to the open
// file it was taken on and ends when that file is closed or the process
// ends, however it ends: a killed run leaves no lock behind. Only programs
// that ask for the lock see it; reading and writing the file are not
// hindered (on POSIX hosts flock over the whole file; on Windows, whose
// byte-range locks bar other handles from the range, one byte far beyond
// any end a board file can have is locked).
enum class LockResult {
    Locked,       // the lock is this file's now
    Taken,        // another open file holds it
    Unsupported,  // the file system keeps no locks
};
LockResult tryLockExclusive(File& file);

// Waits about that long (the lock waits' pause).
void pauseMilliseconds(int milliseconds);

// The process's id, as the host's logs show it.
long processId();

// Ends the process at once, as a power cut would end it: nothing buffered is
// written and no exit handler runs. The fault seam's kill.
[[noreturn]] void killProcess();

// The host's local time of a moment, in the C library's calendar fields;
// false when the host cannot tell (the fields are then zero).
bool localTime(std::time_t when, std::tm& local);
// How far the host's local time is ahead of UTC at that moment, in seconds
// (negative west of Greenwich); 0 when the host cannot tell.
long utcOffsetSeconds(std::time_t when);
// The moment of a local date and time of the host's zone (tm_isdst -1: the
// zone's rules decide whether summer time was in force), or none when the
// host cannot tell.
std::optional<std::time_t> fromLocalTime(std::tm local);

// Reads a whole file as it stands. None when the file does not open or
// cannot be read; reason (when given) then holds the host's reason.
std::optional<std::string> readWholeFile(std::string_view dosName, std::string* reason = nullptr);
// Reads a whole file in text mode: each CR LF pair becomes one LF. None
// when the file does not open or cannot be read, as readWholeFile.
std::optional<std::string> readTextFile(std::string_view dosName, std::string* reason = nullptr);
// The text-mode transformation alone.
std::string textModeBytes(std::string_view raw);

}  // namespace tw::host
