#include "importer/users_file.h"

#include <array>
#include <cstdint>

#include "common/bytes.h"
#include "common/users_record.h"

namespace tw::importer {

bool openUsersFile(UsersFile& users, const std::string& name) {
    users.name = name;
    users.recordCount = 0;
    if (!host::openFile(users.file, name, host::OpenMode::ReadWrite)) return false;
    users.recordCount = rbbs::userRecordCount(host::fileLength(users.file));
    return true;
}

int findUser(UsersFile* users, std::string& name) {
    if (!rbbs::isLookupName(name) || users == nullptr || !host::isOpen(users->file)) return 0;
    name = upperAscii(name);
    const auto readName = [users](int r) {
        Bytes field(rbbs::kUserNameWidth, '\0');
        const host::ReadResult got =
            host::readAt(users->file, rbbs::userRecordOffset(r), field.data(), field.size());
        // A slot that cannot be read ends the lookup as an empty one does.
        field.resize(got.failed ? 0 : got.count);
        return field;
    };
    return rbbs::lookUpUser(name, users->recordCount, readName).found;
}

void markMailWaiting(UsersFile* users, std::string name, bool noUserMarks) {
    if (noUserMarks) return;
    const int r = findUser(users, name);
    if (r == 0) return;
    std::array<std::uint8_t, rbbs::kUserRecordSize> record{};
    const std::int64_t offset = rbbs::userRecordOffset(r);
    // A record that cannot be read whole is not written back.
    if (host::readAt(users->file, offset, record.data(), record.size()).count != record.size()) return;
    record[rbbs::kUserFlags] = rbbs::withMailWaiting(record[rbbs::kUserFlags]);
    host::writeAt(users->file, offset, record.data(), record.size());
}

}  // namespace tw::importer
