#include "importer/users_file.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "common/bytes.h"
#include "common/record_format.h"

namespace tw::importer {

namespace {

// The board's hash works on 16-bit signed numbers and takes character codes
// as signed 8-bit values.
int signedCode(char c) { return static_cast<std::int8_t>(static_cast<std::uint8_t>(c)); }

std::int64_t userOffset(int r) {
    return static_cast<std::int64_t>(r - 1) * static_cast<std::int64_t>(kUserRecordSize);
}

}  // namespace

bool openUsersFile(UsersFile& users, const std::string& name) {
    users.name = name;
    users.recordCount = 0;
    if (!host::openFile(users.file, name, host::OpenMode::ReadWrite)) return false;
    const std::int64_t length = host::fileLength(users.file);
    const std::int64_t records = length > 0 ? length / static_cast<std::int64_t>(kUserRecordSize) : 0;
    // Record numbers are 16-bit signed: records beyond 32767 cannot be reached.
    users.recordCount = static_cast<int>(std::min<std::int64_t>(records, rbbs::kMaxRecordNumber));
    return true;
}

int findUser(UsersFile* users, std::string& name) {
    const std::size_t len = name.size();
    if (len == 0 || len > kUserNameWidth || users == nullptr || !host::isOpen(users->file)) return 0;
    for (char& c : name) c = static_cast<char>(toUpperAscii(static_cast<std::uint8_t>(c)));
    // A file shorter than one record has no slot to hash into.
    const int n = users->recordCount;
    if (n < 1) return 0;

    std::string key = name;
    key.resize(kUserNameWidth, ' ');

    const int second = len > 1 ? signedCode(name[1]) : 0;
    const int step = wrap16(second * 10 + 7) % n;
    const int middle = signedCode(name[(len + 1) / 2 - 1]);
    const int hash = wrap16(100 * signedCode(name[0]) + 10 * middle + signedCode(name[len - 1]));
    // The remainder keeps the sign of the hash, so a negative hash gives a
    // record number below 1 and the lookup ends there. The probe sum is kept
    // in 32 bits: near the top of the 16-bit range it must not wrap.
    int r = hash % n + 1;

    static const std::string kEmptySlot(kUserNameWidth, ' ');
    for (int probe = 0; probe < kMaxProbes; ++probe) {
        if (r < 1) return 0;
        std::string slot(kUserNameWidth, '\0');
        if (host::readAt(users->file, userOffset(r), slot.data(), slot.size()).failed) return 0;
        if (slot == kEmptySlot) return 0;
        if (slot == key) return r;
        r += step;
        if (r > n) r -= n;
    }
    return 0;
}

void markMailWaiting(UsersFile* users, std::string name, bool noUserMarks) {
    if (noUserMarks) return;
    const int r = findUser(users, name);
    if (r == 0) return;
    std::array<std::uint8_t, kUserRecordSize> record{};
    // A record that cannot be read whole is not written back.
    if (host::readAt(users->file, userOffset(r), record.data(), record.size()).count != record.size())
        return;
    record[kUserFlags] = static_cast<std::uint8_t>(record[kUserFlags] | kMailWaiting);
    host::writeAt(users->file, userOffset(r), record.data(), record.size());
}

}  // namespace tw::importer
