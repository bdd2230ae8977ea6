// The importer's side of the RBBS users file (layout, hash and probe
// sequence in common/format/users_record.h): the open file of an area, the lookup
// of an addressee and the mail-waiting mark.
#pragma once

#include <string>

#include "common/host/host_file.h"

namespace tw::importer {

struct UsersFile {
    host::File file;
    std::string name;     // as configured
    int recordCount = 0;  // N, taken when opened
};

// Opens an existing users file for reading and writing and takes its record count.
host::Outcome openUsersFile(UsersFile& users, const std::string& name);

// Refuses a file that is no users file (common/format/users_record.h says what one
// is) with "\nError: RBBS Users File %s Is Not a Users File (%s)\n" and the
// reason, and one that cannot be read with "\nError: Can't Read RBBS Users
// File %s\n". The importer calls it before anything of the area is written.
void requireUsersFile(UsersFile& users);

// The record number of the user, or 0. Upper-cases name once it has passed
// the length check. users may be null (the area names no users file).
int findUser(UsersFile* users, std::string& name);

// Sets the mail-waiting bit of the user's record; nothing when noUserMarks
// is set, when users is null or when the name is not found.
void markMailWaiting(UsersFile* users, std::string name, bool noUserMarks);

}  // namespace tw::importer
