// The import step of an area: the listed stored messages converted
// (message_conversion.h) and appended at the next free record of the
// conference's messages file, their addressees marked in the users file;
// under option F the bookkeeping that keeps the directory and the board in
// step.
#pragma once

#include <string>
#include <vector>

#include "common/format/messages_file.h"
#include "common/run/configuration.h"
#include "importer/directory_scan.h"
#include "importer/users_file.h"

namespace tw::importer {

// What importNewMessages works with; the driver owns all of it.
struct ImportArea {
    rbbs::MessagesFile& messages;
    UsersFile* users;  // none when the area names no users file
    const config::Configuration& configuration;
    config::RunSwitches& switches;  // noUserMarks may be set here
    std::string directory;
    bool netmail = false;  // option M
    bool optionF = false;  // keep the stored messages, import under their own numbers
    bool optionU = false;
    bool optionC = false;  // text and header texts converted to code page 437
    // Option F: the highest number among the imported messages on the chain
    // when the area was opened (0: none). Imported messages keep their
    // stored messages' numbers and the import takes the directory in
    // ascending order, so every stored message numbered up to it has come
    // onto the board (or could not); the new ones are those above it. The
    // conference's highest number is no such bound: a caller's post raises
    // it, and the tosser may give the next stored message the same number.
    int importedHighest = 0;
};

struct ImportOutcome {
    int imported = 0;
    // Option F: the highest number the selection started from, and the
    // numbers of the stored messages that this run brought onto the board.
    int entryHighest = 0;
    std::vector<int> importedNumbers;
    // The stored messages that are now RBBS messages and leave the directory
    // (none under option F). The driver deletes them only after record 1 on
    // disk reaches their RBBS messages, so that a run that dies in between
    // at worst imports a message twice and never loses one.
    std::vector<std::string> importedFiles;
};

// Imports the listed stored messages of the area, raising messageTally for
// each. Prints only warnings; fatal on a stored message that cannot be
// opened, a number that does not fit, or a file size that cannot be changed.
ImportOutcome importNewMessages(ImportArea& area, const NewMessageList& list, int scanCount,
                                int& messageTally);

// Option F: whether a new message of the list (numbered above the
// importedHighest, not waiting behind outgoing mail) passes the import's
// own tests, so that this run brings at least one message onto the board.
// Reads the new messages in ascending order up to the first that does.
// Fatal like the import on a stored message that cannot be read.
bool anyNewMessageImports(const ImportArea& area, const NewMessageList& list, int scanCount);

// Option F, before the trim (eliminateOldMessages): clears the flag of
// every listed message that is not on the board, so that the trim neither
// counts nor deletes it. Above the entry highest that is each one this run
// did not import (skipped, or waiting behind outgoing mail); at or below it
// each one the import cannot take (too large, or refused otherwise by
// convertStoredMessage), which was skipped when it was new. Those are read
// and converted again only when the trim has anything to delete. Fatal like
// the import on a stored message that cannot be read.
void unflagMessagesOffTheBoard(const ImportArea& area, NewMessageList& list, int scanCount,
                               int maxMessages, const ImportOutcome& outcome);

// Deletes the imported stored messages and, when firstIsNoMessage (an echo
// area whose 1.MSG the tosser does not own), the file 1.MSG.
void removeImportedFiles(const std::string& directory, const std::vector<std::string>& files,
                         bool firstIsNoMessage);

}  // namespace tw::importer
