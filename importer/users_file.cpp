/*
 * Finds a user's record in an RBBS users file and sets its mail-waiting flag in place.
 * openUsersFile fills the UsersFile that the other functions share; its recordCount bounds both
 * the check and each lookup, so it has to run first. requireUsersFile then does not return for a
 * file it refuses. markMailWaiting gets the record number from findUser and rewrites that one
 * record.
 */
#include "importer/users_file.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "common/base/bytes.h"
#include "common/base/fatal.h"
#include "common/format/users_record.h"
#include "common/run/console.h"

namespace tw::importer {

host::Outcome openUsersFile(UsersFile& users, const std::string& name) {
    users.name = name;
    // Cleared before the open, so a UsersFile used before keeps no old count when the open fails.
    users.recordCount = 0;
    host::Outcome opened = host::openFile(users.file, name, host::OpenMode::ReadWrite);
    if (opened) users.recordCount = rbbs::userRecordCount(host::fileLength(users.file));
    return opened;
}

namespace {

[[noreturn]] void refuse(const UsersFile& users, const std::string& reason) {
    fail(console::format("\nError: RBBS Users File %s Is Not a Users File (%s)\n",
                         users.name.c_str(), reason.c_str()));
}

}  // namespace

void requireUsersFile(UsersFile& users) {
    if (const auto fault = rbbs::usersFileLengthFault(host::fileLength(users.file))) {
        refuse(users, *fault);
    }
    // The records a lookup can reach; a board's file has no others.
    std::string readReason;
    // The lambda hands over whole blocks only: a short read counts as a failed one, and its reason
    // is kept for the message below.
    const rbbs::UsersFileCheck check = rbbs::checkUserRecords(
        users.recordCount, [&](int first, int count) -> std::optional<Bytes> {
            Bytes block(static_cast<std::size_t>(count) * rbbs::kUserRecordSize, '\0');
            const host::ReadResult got =
                host::readAt(users.file, rbbs::userRecordOffset(first), block.data(), block.size());
            if (got.failed || got.count != block.size()) {
                readReason = got.reason;
                return std::nullopt;
            }
            return block;
        });
    if (check.unreadable) {
        fail(console::withReason(
            console::format("\nError: Can't Read RBBS Users File %s\n", users.name.c_str()),
            readReason));
    }
    if (check.fault) refuse(users, *check.fault);
}

int findUser(UsersFile* users, std::string& name) {
    // These tests come before the upper-casing, so name is unchanged when no lookup takes place.
    if (!rbbs::isLookupName(name) || users == nullptr || !host::isOpen(users->file)) return 0;
    name = upperAscii(name);
    const auto readName = [users](int r) {
        Bytes field(rbbs::kUserNameWidth, '\0');
        const host::ReadResult got =
            host::readAt(users->file, rbbs::userRecordOffset(r), field.data(), field.size());
        // A slot that cannot be read ends the lookup as an empty one does.
        if (got.failed) return Bytes(rbbs::kUserNameWidth, ' ');
        // A read cut short by the end of the file gives a shorter field, not one filled up with
        // NULs.
        field.resize(got.count);
        return field;
    };
    return rbbs::lookUpUser(name, users->recordCount, readName).found;
}

// name is taken by value: findUser upper-cases this copy and the caller's spelling stays.
void markMailWaiting(UsersFile* users, std::string name, bool noUserMarks) {
    if (noUserMarks) return;
    const int r = findUser(users, name);
    if (r == 0) return;
    std::array<std::uint8_t, rbbs::kUserRecordSize> record{};
    const std::int64_t offset = rbbs::userRecordOffset(r);
    // A record that cannot be read whole is not written back.
    if (host::readAt(users->file, offset, record.data(), record.size()).count != record.size())
        return;
    record[rbbs::kUserFlags] = rbbs::withMailWaiting(record[rbbs::kUserFlags]);
    host::writeAt(users->file, offset, record.data(), record.size());
}

}  // namespace tw::importer
