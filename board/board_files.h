// twboard's operations on the board's files, each done as the board does it.
//
// File names are in DOS form and go through the host file layer, as in the
// configuration: both separators, case-blind lookup, a created file named in
// lower case. A file that is created must not exist yet; a file that is
// changed must exist. Each operation returns the line it reports on
// standard output, or throws BoardError (nothing written, or, for a post,
// nothing put on the chain) with the reason.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tw::board {

struct BoardError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// An empty conference: record 1 and freeRecords blank records.
std::string createConference(const std::string& name, int freeRecords);

// An empty users file of recordCount records. The board places each user
// by a hash over this count, so it must be the board's own.
std::string createUsersFile(const std::string& name, int recordCount);

// The user's record in the first empty slot of the name's probe sequence,
// where the board puts it and where the importer's lookup finds it. The
// name is upper-cased; a name that is there already, or has no empty slot
// within the probes, is refused.
std::string addUser(const std::string& usersName, std::string_view userName);

// A message as a caller enters it.
struct Post {
    std::string from;
    std::string to = "ALL";
    std::string subject;
    bool isPrivate = false;
    std::optional<std::string> addressLine;  // a netmail message: the first text line
    std::string text;                        // lines ended by LF (a last line may lack it)
    std::string date;                        // mm-dd-yy
    std::string time;                        // hh:mm:ss
};

// Puts the message at the next free record of the conference with the
// next number, as the board does: over whatever stands there (the
// high-water-mark record among others), the file lengthened when the
// message reaches past the last record, then record 1 updated.
std::string postMessage(const std::string& messagesName, const Post& post);

}  // namespace tw::board
