/*
 * Runs the configured areas one after another and turns the outcome into the exit code. For an
 * area, the lock comes first, then the checkpoint is loaded, the walk exports from it and leaves
 * its new values in memory, and a last step writes them. One serial file state is shared by the
 * whole run, so MSGID serials carry on from area to area. A fatal error in one area ends the run
 * before the areas behind it are reached.
 */
#include "exporter/exporter_driver.h"

#include "common/base/fatal.h"
#include "common/format/messages_file.h"
#include "common/run/board_locks.h"
#include "common/run/configuration.h"
#include "common/run/console.h"
#include "common/run/program_start.h"
#include "exporter/export_bookkeeping.h"
#include "exporter/message_export.h"

namespace tw::exporter {

namespace {

// One area; returns true when it wrote a stored message.
bool exportArea(const config::Configuration& configuration, const config::Area& area,
                bool rescanMode, SerialFile& serials) {
    console::print(
        console::format("Scanning Area %s [ %s ]: ", area.name.c_str(), area.messagesFile.c_str()));
    if (rescanMode && !area.set.rescannable) {
        console::print("Can't Rescan\n");
        return false;
    }

    // Locked until the area is done, the directory's stored messages too:
    // a twimport of the same area reads and deletes them.
    const rbbs::BoardLocks locks =
        rbbs::lockBoardFiles({{area.messagesFile, rbbs::BoardFile::Messages}});

    rbbs::MessagesFile messages;
    if (const host::Outcome opened = rbbs::openMessagesFile(messages, area.messagesFile); !opened) {
        fail(console::withReason("Can't Open RBBS Messages File " + area.messagesFile + "\n",
                                 opened.reason));
    }
    rbbs::loadCheckpoint(messages, rbbs::CheckpointReader::Exporter);
    if (!hasNewRbbsMessages(messages, rescanMode)) {
        console::print("No New Messages\n");
        return false;
    }

    console::print(console::format("New Messages Available\n  Searching Directory %s...",
                                   area.directory.c_str()));
    // The walk numbers on from this value: with 7 the first message written becomes 8.MSG. Where
    // 1.MSG is no message of the area, an empty directory gives 1 and numbering starts at 2.
    const int highest = findHighestStoredMessage(area.directory, area.set);
    // With 1.MSG no message of the area, the search starts above it.
    const int nothingFound = area.set.firstIsMessage ? 0 : 1;
    if (highest == nothingFound) {
        console::print("\b\b\b: No Messages Found\n");
    } else {
        console::print(console::format("\b\b\b: Highest Message is %i\n", highest));
    }

    console::print("  Exporting New RBBS Messages...");
    const ExportResult result =
        exportNewMessages(messages, configuration, area, rescanMode, highest, serials);
    console::print(console::format("\b\b\b: %s Message%s Exported\n",
                                   console::countText(result.written).c_str(),
                                   console::pluralEnding(result.written)));

    console::print("  Updating RBBS Messages File... ");
    // Needed even when nothing was written, because the walk may have killed a message unsent and
    // changed the checkpoint.
    finishExportUpdate(messages, rescanMode);
    console::print("Done\n");
    host::closeFile(messages.file);

    console::print(console::format("Processing of Area %s Complete\n", area.name.c_str()));
    // Messages killed unsent do not count here.
    return result.written > 0;
}

}  // namespace

int runExporter(int argc, char** argv) {
    const config::ProgramStart start = config::startProgram(config::Program::Exporter, argc, argv);
    // Set once and never cleared: areas that write 0, 4 and 0 messages still end the run with
    // kExitWritten.
    bool exported = false;
    SerialFile serials;
    // The serial file sits beside the configuration file; it is first read when a post takes a
    // serial.
    serials.name = serialFileName(start.configurationFile);
    for (const config::Area& area : start.configuration.areas) {
        if (!config::selected(start.switches, area)) continue;
        if (exportArea(start.configuration, area, start.switches.rescanMode, serials)) {
            exported = true;
        }
    }
    console::print("\n");
    return exported ? kExitWritten : kExitNothingWritten;
}

}  // namespace tw::exporter
