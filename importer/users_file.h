// The RBBS users file: 128-byte records placed by a hash of the user's name.
#pragma once

#include <string>

#include "common/host_file.h"

namespace tw::importer {

inline constexpr std::size_t kUserRecordSize = 128;
inline constexpr std::size_t kUserName = 0;
inline constexpr std::size_t kUserNameWidth = 31;
inline constexpr std::size_t kUserFlags = 57;
inline constexpr std::uint8_t kMailWaiting = 0x02;
inline constexpr int kMaxProbes = 25;

struct UsersFile {
    host::File file;
    std::string name;     // as configured
    int recordCount = 0;  // file length / 128, taken when opened
};

// Opens an existing users file for reading and writing and takes its record count.
bool openUsersFile(UsersFile& users, const std::string& name);

// The record number of the user, or 0. Upper-cases name once it has passed
// the length check. users may be null (the area names no users file).
int findUser(UsersFile* users, std::string& name);

// Sets the mail-waiting bit of the user's record; nothing when noUserMarks
// is set, when users is null or when the name is not found.
void markMailWaiting(UsersFile* users, std::string name, bool noUserMarks);

}  // namespace tw::importer
