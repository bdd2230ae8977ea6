// twboard: makes and changes the board's own files without the board, as
// the board itself would: an empty conference, an empty users file, a new
// user, a message that a caller enters.
//
//   twboard new-conference FILE [RECORDS]
//   twboard new-users FILE RECORDS
//   twboard add-user FILE NAME
//   twboard post FILE --from NAME --subject TEXT [--to NAME] [--private]
//                [--address LINE] [--text TEXTFILE] [--date MM-DD-YY] [--time HH:MM:SS]
//
// Exit codes: 0 done, 1 not done (the reason on standard error; no file
// created or changed), 2 a command line that cannot be read (usage on
// standard error).
#pragma once

#include <string>
#include <vector>

namespace tw::board {

int runTwboard(const std::vector<std::string>& args, std::string& out, std::string& err);

}  // namespace tw::board
