#include "board/board_files.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/base/bytes.h"
#include "common/base/fatal.h"
#include "common/format/address_line.h"
#include "common/format/board_records.h"
#include "common/format/checkpoint_record.h"
#include "common/format/messages_file.h"
#include "common/format/users_record.h"
#include "common/host/host_file.h"
#include "common/run/board_locks.h"
#include "common/run/console.h"

namespace tw::board {

namespace {

bool isPrintableAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// A name as the board keeps it: blanks around it dropped, upper case,
// 1 to width characters of printable ASCII.
std::string boardName(std::string_view given, std::size_t width, std::string_view what) {
    const std::string_view name = trimBlanks(given);
    if (name.empty()) throw BoardError(std::string(what) + " is empty");
    if (!isPrintableAscii(name))
        throw BoardError(std::string(what) + " holds a byte that is not printable ASCII");
    if (name.size() > width) {
        throw BoardError(std::string(what) + " \"" + std::string(name) + "\" is longer than " +
                         std::to_string(width) + " characters");
    }
    return upperAscii(name);
}

// The programs' own fatal errors ("\nError: ...\n"), as one line of this
// tool's.
BoardError asBoardError(const FatalError& error) {
    std::string_view text = error.message;
    while (!text.empty() && text.front() == '\n') text.remove_prefix(1);
    while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    if (text.starts_with("Error: ")) text.remove_prefix(7);
    return BoardError(std::string(text));
}

// The lock that twimport and twexport take on the file, held while this
// tool changes it, as they hold it while they work on it.
rbbs::BoardLocks lockForBoard(const rbbs::LockRequest& request) {
    try {
        return rbbs::lockBoardFiles({request});
    } catch (const FatalError& error) {
        throw asBoardError(error);
    }
}

// The host path of a file made of bytes, created here; refused when a file
// of that name exists. A file that was created but could not be written
// whole is removed again.
std::string createFile(const std::string& name, const Bytes& bytes) {
    host::File file;
    bool created = false;
    if (const host::Outcome opened =
            host::openFile(file, name, host::OpenMode::ReadWriteCreate, &created);
        !opened) {
        if (host::resolveExisting(name))
            throw BoardError(console::withReason(
                name + ": exists already and is no file that can be opened", opened.reason));
        if (!host::resolveForCreate(name))
            throw BoardError(name + ": cannot be created (is its directory there?)");
        throw BoardError(console::withReason(name + ": cannot be created", opened.reason));
    }
    if (!created) throw BoardError(name + ": exists already; nothing was written");
    const std::string path = file.hostPath;
    host::Outcome written = host::writeAt(file, 0, bytes.data(), bytes.size());
    if (written) written = host::flushFile(file);
    if (!written) {
        host::closeFile(file);
        host::removeFile(name);
        throw BoardError(
            console::withReason(name + ": cannot be written; nothing was kept", written.reason));
    }
    return path;
}

std::string plural(int n, std::string_view word) {
    return std::to_string(n) + " " + std::string(word) + (n == 1 ? "" : "s");
}

// Every line of the text: split at LF; a LF at the very end ends the last
// line and starts none.
std::vector<std::string> textLines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// The address line of a netmail message, read as twexport reads it
// (rbbs::readAddressLine): the destination's [zone:]net/node[.point] first,
// after blanks, then a blank and the flag words, or the end of the line.
void checkAddressLine(std::string_view line) {
    if (!isPrintableAscii(line))
        throw BoardError("the address line holds a byte that is not printable ASCII");
    // Whose line it is decides only what its flag words count for.
    if (!rbbs::readAddressLine(line, false)) {
        throw BoardError("the address line \"" + std::string(line) +
                         "\" does not begin with the destination's net/node (as 250/20 or "
                         "2:250/20.1, then the flag words)");
    }
}

// The message's text as the board holds it: no byte that the board reads
// as a line end or as the end of the text.
void checkText(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) throw BoardError("the text holds a NUL byte");
    if (text.find(static_cast<char>(rbbs::kLineEnd)) != std::string_view::npos)
        throw BoardError("the text holds the byte 0xE3, which ends a line on the board");
}

// Record 1 of a messages file: a checkpoint as both programs recognise it,
// whose values describe a chain (first header record 2 or more, next free
// record not before it); the board posts into no damaged chain. The first
// record of a users file, a name or an empty slot, never is one; so a post
// never goes into a users file, nor a user into a conference.
bool isCheckpoint(const rbbs::Record& record) {
    if (rbbs::checkpointFault(record)) return false;
    const rbbs::Checkpoint values = rbbs::decodeCheckpoint(record);
    return values.firstHeader >= 2 && values.nextFree >= values.firstHeader;
}

}  // namespace

std::string createConference(const std::string& name, int freeRecords) {
    const std::string path = createFile(name, rbbs::freshConference(freeRecords));
    return "Created conference " + path + ": record 1 and " + plural(freeRecords, "free record") +
           "\n";
}

std::string createUsersFile(const std::string& name, int recordCount) {
    const std::string path = createFile(name, rbbs::freshUsersFile(recordCount));
    return "Created users file " + path + ": " + plural(recordCount, "empty record") + "\n";
}

std::string addUser(const std::string& usersName, std::string_view userName) {
    const std::string name = boardName(userName, rbbs::kUserNameWidth, "the user name");
    const rbbs::BoardLocks locks = lockForBoard({usersName, rbbs::BoardFile::Users});
    host::File file;
    if (const host::Outcome opened = host::openFile(file, usersName, host::OpenMode::ReadWrite);
        !opened)
        throw BoardError(console::withReason(usersName + ": cannot be opened", opened.reason));
    // The file twimport would take as a users file, and no other.
    const std::int64_t length = host::fileLength(file);
    if (const auto fault = rbbs::usersFileLengthFault(length))
        throw BoardError(usersName + ": not a users file (" + *fault + ")");
    const int records = rbbs::userRecordCount(length);
    std::string readReason;
    const rbbs::UsersFileCheck check =
        rbbs::checkUserRecords(records, [&](int first, int count) -> std::optional<Bytes> {
            Bytes block(static_cast<std::size_t>(count) * rbbs::kUserRecordSize, '\0');
            const host::ReadResult got =
                host::readAt(file, rbbs::userRecordOffset(first), block.data(), block.size());
            if (got.failed || got.count != block.size()) {
                readReason = got.reason;
                return std::nullopt;
            }
            return block;
        });
    if (check.unreadable)
        throw BoardError(console::withReason(usersName + ": cannot be read", readReason));
    if (check.fault) throw BoardError(usersName + ": not a users file (" + *check.fault + ")");

    bool unreadable = false;
    std::string unreadableReason;
    const auto readName = [&](int r) {
        Bytes field(rbbs::kUserNameWidth, '\0');
        const host::ReadResult got =
            host::readAt(file, rbbs::userRecordOffset(r), field.data(), field.size());
        if (got.failed || got.count != field.size()) unreadable = true;
        if (got.failed && unreadableReason.empty()) unreadableReason = got.reason;
        field.resize(got.failed ? 0 : got.count);
        return field;
    };
    const rbbs::UserLookup lookup = rbbs::lookUpUser(name, records, readName);
    if (unreadable)
        throw BoardError(console::withReason(usersName + ": cannot be read", unreadableReason));
    if (lookup.found != 0) {
        throw BoardError(name + " is a user already, at record " + std::to_string(lookup.found) +
                         " of " + usersName);
    }
    if (lookup.probes.empty() || lookup.probes.back().verdict != rbbs::SlotVerdict::EmptySlot) {
        if (lookup.hash.stoppedAt) {
            throw BoardError("the board cannot place " + name +
                             ": its probe sequence reaches record " +
                             std::to_string(*lookup.hash.stoppedAt) + ", below record 1");
        }
        throw BoardError("no empty slot for " + name + " among the " +
                         std::to_string(lookup.probes.size()) + " records a lookup probes in " +
                         usersName + "; the users file is too full");
    }
    const int r = lookup.probes.back().record;
    const Bytes record = rbbs::newUserRecord(name);
    host::Outcome written =
        host::writeAt(file, rbbs::userRecordOffset(r), record.data(), record.size());
    if (written) written = host::flushFile(file);
    if (!written)
        throw BoardError(console::withReason(usersName + ": cannot be written", written.reason));
    return "Added user " + name + " to " + file.hostPath + " at record " + std::to_string(r) +
           " (probe " + std::to_string(lookup.probes.size()) + ")\n";
}

namespace {

// The caller's message that a post makes, as the board would take it from
// the caller: every refusal before any file is opened.
rbbs::CallerMessage callerMessageOf(const Post& post) {
    rbbs::CallerMessage message;
    message.isPrivate = post.isPrivate;
    message.from = boardName(post.from, rbbs::kHeaderFromWidth, "the from name");
    message.to = boardName(post.to, rbbs::kHeaderToWidth, "the to name");
    const std::string_view subject = trimBlanks(post.subject);
    if (subject.empty()) throw BoardError("the subject is empty");
    if (!isPrintableAscii(subject))
        throw BoardError("the subject holds a byte that is not printable ASCII");
    if (subject.size() > rbbs::kHeaderSubjectWidth) {
        throw BoardError("the subject \"" + std::string(subject) + "\" is longer than " +
                         std::to_string(rbbs::kHeaderSubjectWidth) + " characters");
    }
    message.subject = std::string(subject);
    message.date = post.date;
    message.time = post.time;
    if (post.addressLine) {
        checkAddressLine(*post.addressLine);
        message.lines.push_back(*post.addressLine);
    }
    checkText(post.text);
    for (std::string& line : textLines(post.text)) message.lines.push_back(std::move(line));
    const int count = rbbs::callerMessageRecordCount(message);
    if (count > rbbs::kMostMessageRecords) {
        throw BoardError("the message would take " + std::to_string(count) +
                         " records; the board's record count holds " +
                         std::to_string(rbbs::kMostMessageRecords) + " at most");
    }
    return message;
}

// The number the board gives the next post of a conference whose record 1
// reads as checkpoint, in a file of `records` whole records; refused where
// the board could not post.
int nextPostNumber(const std::string& messagesName, const rbbs::Checkpoint& checkpoint,
                   long long records) {
    if (checkpoint.highestMessage < 0) {
        throw BoardError(messagesName + ": record 1 gives the highest message number " +
                         std::to_string(checkpoint.highestMessage) + "; not a sound checkpoint");
    }
    const int number = checkpoint.highestMessage + 1;
    if (number > rbbs::kHighestBoardNumber) {
        throw BoardError(messagesName + ": the next message number " + std::to_string(number) +
                         " does not fit the board's four digits");
    }
    if (checkpoint.nextFree > records + 1) {
        throw BoardError(messagesName + ": record 1 puts the next free record at " +
                         std::to_string(checkpoint.nextFree) + ", past the end of the file (" +
                         plural(static_cast<int>(records), "record") + ")");
    }
    return number;
}

}  // namespace

std::string postMessage(const std::string& messagesName, const Post& post) {
    rbbs::CallerMessage message = callerMessageOf(post);
    const int count = rbbs::callerMessageRecordCount(message);

    const rbbs::BoardLocks locks = lockForBoard({messagesName, rbbs::BoardFile::Messages});
    rbbs::MessagesFile messages;
    if (const host::Outcome opened = rbbs::openMessagesFile(messages, messagesName); !opened)
        throw BoardError(console::withReason(messagesName + ": cannot be opened", opened.reason));
    const std::int64_t length = host::fileLength(messages.file);
    if (length < static_cast<std::int64_t>(rbbs::kRecordSize))
        throw BoardError(messagesName + ": shorter than one record; not a messages file");
    const long long records = length / static_cast<std::int64_t>(rbbs::kRecordSize);
    try {
        const rbbs::Record recordOne = rbbs::readRecord(messages, 1).record;
        if (!isCheckpoint(recordOne))
            throw BoardError(messagesName + ": record 1 is no checkpoint; not a messages file");
        rbbs::loadCheckpoint(messages, rbbs::CheckpointReader::Exporter);
        message.number = nextPostNumber(messagesName, messages.checkpoint, records);
        const int at = messages.checkpoint.nextFree;

        // The message first; record 1 only once the message stands, so an
        // interrupted post leaves the chain as it was.
        const Bytes image = rbbs::callerMessageRecords(message);
        if (const host::Outcome appended = rbbs::appendMessage(
                messages, message.number,
                std::span(reinterpret_cast<const std::uint8_t*>(image.data()), image.size()));
            !appended)
            throw BoardError(console::withReason(
                messagesName + ": cannot be lengthened; nothing was put on the chain",
                appended.reason));
        if (const host::Outcome flushed = host::flushFile(messages.file); !flushed)
            throw BoardError(console::withReason(
                messagesName + ": cannot be made durable; nothing was put on the chain",
                flushed.reason));
        const rbbs::Checkpoint& posted = messages.checkpoint;
        rbbs::writeRecord(messages, 1,
                          rbbs::checkpointAfterPost(recordOne, posted.highestMessage,
                                                    posted.nextFree, posted.lastRecord));
        if (const host::Outcome flushed = host::flushFile(messages.file); !flushed)
            throw BoardError(
                console::withReason(messagesName + ": cannot be made durable", flushed.reason));

        return "Posted message " + std::to_string(message.number) + " in " +
               messages.file.hostPath + " at record " + std::to_string(at) + " (" +
               plural(count, "record") + ", " + (message.isPrivate ? "private" : "public") +
               "; the next free record is " + std::to_string(posted.nextFree) + ")\n";
    } catch (const FatalError& error) {
        throw asBoardError(error);
    }
}

}  // namespace tw::board
