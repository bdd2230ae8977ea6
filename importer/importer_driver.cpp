#include "importer/importer_driver.h"

#include <algorithm>
#include <ctime>
#include <optional>

#include "common/base/fatal.h"
#include "common/format/messages_file.h"
#include "common/run/board_locks.h"
#include "common/run/console.h"
#include "common/run/program_start.h"
#include "importer/import_selection.h"
#include "importer/message_import.h"
#include "importer/messages_maintenance.h"
#include "importer/users_file.h"

namespace tw::importer {

namespace {

using console::countText;
using console::format;
using console::kRubOut;
using console::pluralEnding;
using console::print;

std::string resultLine(int n, const char* what) {
    return format("%s: %s Message%s %s\n", std::string(kRubOut).c_str(), countText(n).c_str(),
                  pluralEnding(n), what);
}

}  // namespace

void importArea(const config::Configuration& configuration, config::RunSwitches& switches,
                const config::Area& area, NewMessageList& newMessageList) {
    print(format("Scanning Area %s [ %s ]: ", area.name.c_str(),
                 area.directory.empty() ? "Current Directory" : area.directory.c_str()));

    // The area's board files stay locked from before the directory is read
    // until the area is done: a twexport of the same area writes into the
    // same directory.
    std::vector<rbbs::LockRequest> lockRequests{{area.messagesFile, rbbs::BoardFile::Messages}};
    if (!area.usersFile.empty()) {
        lockRequests.push_back({area.usersFile, rbbs::BoardFile::Users});
    }
    const rbbs::BoardLocks locks = rbbs::lockBoardFiles(lockRequests);

    const bool netmail = area.set.netmail;
    const bool optionF = area.set.keepMessages;
    const bool optionU = area.set.noHeaderCopy;
    const bool optionC = area.set.convertCharset;

    const ScanOptions scanOptions{netmail, optionF, area.set.firstIsMessage,
                                  config::ownAddress(configuration, area)};
    const int scanCount = scanDirectory(area.directory, scanOptions, newMessageList);
    const std::time_t now = std::time(nullptr);
    const ScanCount scanned = countScannedMessages(newMessageList, scanCount, area, now);
    print(scanned.report);
    if (scanned.listed == 0 && !switches.conversionMode) return;

    rbbs::MessagesFile messages;
    if (const host::Outcome opened = rbbs::openMessagesFile(messages, area.messagesFile); !opened) {
        fail(console::withReason(
            format("Can't Open RBBS Messages File %s\n", area.messagesFile.c_str()),
            opened.reason));
    }
    rbbs::loadCheckpoint(messages, rbbs::CheckpointReader::Importer);
    // The board writes a caller's post over the high-water mark, and every
    // run that leaves the mark in place has dealt with every post before it
    // (twexport has sent each or refused it for good). A mark missing now
    // means a post may wait; the update then leaves none either, so that
    // the next twexport walks the chain, however many imports come first.
    const bool leaveHighWaterMark =
        rbbs::hasMarker(messages, messages.checkpoint.nextFree, rbbs::kHighWaterMark);

    // Under F the count walk comes first, for the bound of the new messages;
    // its warnings still go with its step.
    std::optional<ChainCensus> census;
    int importedHighest = 0;
    int incoming = scanned.listed;
    if (optionF) {
        census = surveyChain(messages);
        const KeptSelection kept =
            selectKeptMessages(newMessageList, scanCount, *census, area, now);
        print(kept.report);
        if (kept.incoming == 0) return;
        importedHighest = kept.selection.highest;
        incoming = kept.incoming;
    }

    int messageTally = 0;
    UsersFile usersFile;
    UsersFile* users = nullptr;
    if (!area.usersFile.empty()) {
        if (const host::Outcome opened = openUsersFile(usersFile, area.usersFile); !opened) {
            fail(console::withReason(
                format("Can't Open RBBS Users File %s\n", area.usersFile.c_str()), opened.reason));
        }
        requireUsersFile(usersFile);
        users = &usersFile;
    }

    print("  Counting Active RBBS Messages...");
    if (!census) census = surveyChain(messages);
    const int active = countActiveMessages(*census);
    if (active == 0) {
        print(format("%s: No Messages Found\n", std::string(kRubOut).c_str()));
    } else {
        print(format("%s: %i Message%s Found\n", std::string(kRubOut).c_str(), active,
                     active > 1 ? "s" : ""));
    }

    int purgeCount = computePurgeCount(active, incoming, area.maxMessages);

    ImportArea importArea{messages, users,   configuration, switches, area.directory,
                          netmail,  optionF, optionU,       optionC,  importedHighest};
    // Under F the chain's imported messages are the only record of how far
    // the directory has come onto the board. A pack that would take all of
    // them in a run that imports none keeps the newest, or the next run
    // would take the old stored messages for new ones.
    int keepRecord = 0;
    if (optionF && !switches.conversionMode && census->importedMessages > 0 &&
        purgeCount >= census->importedMessages &&
        !anyNewMessageImports(importArea, newMessageList, scanCount)) {
        keepRecord = census->highestImportedRecord;
    }

    print("  Packing RBBS Messages File...");
    const int removed =
        packMessagesFile(messages, purgeCount, messageTally, switches.conversionMode, keepRecord);
    print(resultLine(removed, "Removed"));
    // Under F the chain's numbers need not rise from message to message (a
    // caller's post may stand before a stored message of a lower number);
    // the board numbers its next post above all of them.
    if (optionF) {
        messages.checkpoint.highestMessage =
            wrap16(std::max<int>(messages.checkpoint.highestMessage, census->highestNumber));
    }

    print("  Importing New FidoNet Messages...");
    const ImportOutcome outcome =
        importNewMessages(importArea, newMessageList, scanCount, messageTally);
    print(resultLine(outcome.imported, "Imported"));

    print("  Updating RBBS Messages File... ");
    updateMessagesFile(messages, messageTally, leaveHighWaterMark);
    print("Done\n");
    // Record 1 on disk now reaches every message imported above: only now
    // may their stored messages go.
    removeImportedFiles(area.directory, outcome.importedFiles, area.set.firstIsDeleted);

    if (optionF) {
        print("  Eliminating old *.MSGs...");
        unflagMessagesOffTheBoard(importArea, newMessageList, scanCount, area.maxMessages, outcome);
        const int deleted =
            eliminateOldMessages(area.directory, area.maxMessages, newMessageList, scanCount);
        print(resultLine(deleted, "Deleted"));
    }

    host::closeFile(messages.file);
    if (users != nullptr) host::closeFile(usersFile.file);
    print(format("Processing of Area %s Complete\n", area.name.c_str()));
}

int runImporter(int argc, char** argv) {
    config::ProgramStart start = config::startProgram(config::Program::Importer, argc, argv);
    NewMessageList newMessageList(kNewMessageListCapacity);
    for (const config::Area& area : start.configuration.areas) {
        if (!config::selected(start.switches, area)) continue;
        importArea(start.configuration, start.switches, area, newMessageList);
    }
    print("\n");
    return 0;
}

}  // namespace tw::importer
