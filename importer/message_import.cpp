#include "importer/message_import.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "common/base/fatal.h"
#include "common/host/host_file.h"
#include "common/run/console.h"
#include "importer/import_decision.h"
#include "importer/import_selection.h"
#include "importer/message_conversion.h"
#include "importer/messages_maintenance.h"

namespace tw::importer {

namespace {

[[noreturn]] void failRead(const std::string& name, std::string_view reason) {
    fail(fido::unreadableMessageText(name, reason));
}

// The stored message as the import takes it, read in one call up to its
// text's end (storedTextEnd): the bytes behind the first NUL are no text.
// None when it is too large to import (largestImportableSize), which is
// told from its length and, for a longer file, from the bytes up to one
// past the bound alone: a NUL among them ends a text that may fit.
std::optional<Bytes> readStoredMessage(const std::string& name, std::int64_t bound) {
    host::File file;
    if (host::Outcome opened = host::openFile(file, name, host::OpenMode::ReadBinary); !opened) {
        fail(console::withReason(
            console::format("\nError: Can't Open Fido Message File %s\n", name.c_str()),
            opened.reason));
    }
    const std::int64_t length = host::fileLength(file);
    if (length < 0) failRead(name, {});
    Bytes bytes(static_cast<std::size_t>(std::min(length, bound + 1)), '\0');
    const host::ReadResult got = host::readAt(file, 0, bytes.data(), bytes.size());
    // A message cut short by a failed read must never be imported (and its
    // file deleted) as if it were whole.
    if (got.failed) failRead(name, got.reason);
    bytes.resize(got.count);
    const std::size_t end = storedTextEnd(bytes);
    if (static_cast<std::int64_t>(end) > bound) return std::nullopt;
    bytes.resize(end);
    return bytes;
}

// With the chain empty, a start-importing record at the next free record
// continues the conference's numbering from its number on.
void takeStartImportingRecord(ImportArea& area, int& entryHighest) {
    rbbs::MessagesFile& messages = area.messages;
    rbbs::Checkpoint& c = messages.checkpoint;
    if (c.firstHeader != c.nextFree) return;
    const rbbs::RecordRead atNextFree = rbbs::readRecord(messages, c.nextFree);
    if (atNextFree.whole && rbbs::beginsWith(atNextFree.record, rbbs::kStartImporting)) {
        const int n = rbbs::startImportingNumber(atNextFree.record);
        c.highestMessage = wrap16(static_cast<long long>(n) - 1);
        area.switches.noUserMarks = true;
    } else {
        c.highestMessage = 0;
        entryHighest = 0;
    }
}

// Option C on a host whose C library cannot convert a declared set: said
// once per set and area; the messages are imported as they are.
void warnUnconverted(std::vector<std::string>& warned, const std::string& identifier) {
    const std::string key = upperAscii(identifier);
    if (std::find(warned.begin(), warned.end(), key) != warned.end()) return;
    warned.push_back(key);
    console::print(console::format(
        "\nWarning: No Conversion from %s to CP437 on This Host... Imported As It Is\n",
        identifier.c_str()));
}

ImportRules importRules(const ImportArea& area) {
    return ImportRules{TextOptions{area.optionU, area.netmail}, area.optionC,
                       area.configuration.sysopName, area.configuration.sysopUserName,
                       area.messages.name};
}

}  // namespace

ImportOutcome importNewMessages(ImportArea& area, const NewMessageList& list, int scanCount,
                                int& messageTally) {
    rbbs::MessagesFile& messages = area.messages;
    rbbs::Checkpoint& c = messages.checkpoint;
    const std::string prefix = fido::directoryPrefix(area.directory);
    const ImportRules rules = importRules(area);
    ImportOutcome outcome;
    std::vector<std::string> unconverted;  // sets already warned about in this area

    const std::int64_t bound = largestImportableSize(area.optionU, area.optionC);

    int entryHighest = c.highestMessage;
    takeStartImportingRecord(area, entryHighest);
    // Under F the bound comes from the chain as it was before the pack: a
    // pack that emptied the conference (as many new messages as the limit)
    // must not make the stored messages of the messages it removed new
    // again, they would stand on the board twice.
    if (area.optionF) entryHighest = area.importedHighest;
    outcome.entryHighest = entryHighest;

    const int listed = std::min<int>(scanCount, static_cast<int>(list.size()));
    const ImportSelection selection = importSelection(area.optionF, list, listed, entryHighest);
    // Each message that comes in is read and decided on (import_decision.h);
    // the loop carries the decision out and alone writes the files.
    for (int i = 0; i < listed; ++i) {
        const NewMessageEntry& entry = list[static_cast<std::size_t>(i)];
        if (!comesIn(selection, entry)) continue;

        const std::string name = fido::storedMessageName(prefix, entry.number);
        const int number = area.optionF ? entry.number : c.highestMessage + 1;
        const MessageDecision decision =
            decideStoredMessage(readStoredMessage(name, bound), name, number, rules);
        const ConvertedMessage& converted = decision.converted;
        if (!converted.unconvertedCharset.empty()) {
            warnUnconverted(unconverted, converted.unconvertedCharset);
        }
        if (decision.action == MessageAction::Stop) fail(decision.said);
        if (decision.action == MessageAction::Skip) {
            console::print(decision.said);
            continue;
        }

        // The new next free record behind the message takes the
        // high-water-mark record. Under F a caller's post may hold a higher
        // number than the stored message: the board's numbering never goes
        // back.
        if (const host::Outcome appended = rbbs::appendMessage(
                messages, number,
                std::span<const std::uint8_t>(
                    reinterpret_cast<const std::uint8_t*>(converted.records.data()),
                    converted.records.size()));
            !appended) {
            fail(console::withReason(kResizeError, appended.reason));
        }
        ++messageTally;
        if (area.optionF) {
            outcome.importedNumbers.push_back(entry.number);
        } else {
            outcome.importedFiles.push_back(name);
        }

        markMailWaiting(area.users, decision.mailbox, area.switches.noUserMarks);
        ++outcome.imported;
    }
    return outcome;
}

namespace {

// The import's own tests, silent: whether the stored message would be
// imported under its own number.
bool importsWhole(const ImportArea& area, const std::string& prefix, int number) {
    const std::string name = fido::storedMessageName(prefix, number);
    const std::int64_t bound = largestImportableSize(area.optionU, area.optionC);
    return decideStoredMessage(readStoredMessage(name, bound), name, number, importRules(area))
               .action == MessageAction::Import;
}

}  // namespace

bool anyNewMessageImports(const ImportArea& area, const NewMessageList& list, int scanCount) {
    const int listed = std::min<int>(scanCount, static_cast<int>(list.size()));
    const ImportSelection selection = importSelection(true, list, listed, area.importedHighest);
    const std::string prefix = fido::directoryPrefix(area.directory);
    for (int i = 0; i < listed; ++i) {
        const NewMessageEntry& entry = list[static_cast<std::size_t>(i)];
        if (comesIn(selection, entry) && importsWhole(area, prefix, entry.number)) return true;
    }
    return false;
}

void unflagMessagesOffTheBoard(const ImportArea& area, NewMessageList& list, int scanCount,
                               int maxMessages, const ImportOutcome& outcome) {
    const int listed = std::min<int>(scanCount, static_cast<int>(list.size()));
    // The trim removes only flagged messages, and fewer when some of them
    // lose their flag: with no more flagged than the limit it removes none.
    if (flaggedCount(list, listed) <= maxMessages) return;
    const std::string prefix = fido::directoryPrefix(area.directory);
    for (int i = 0; i < listed; ++i) {
        NewMessageEntry& entry = list[static_cast<std::size_t>(i)];
        if (entry.importFlag == 0) continue;
        // Above the entry highest: imported in the list's order, so in
        // ascending order.
        const bool onBoard = entry.number > outcome.entryHighest
                                 ? std::binary_search(outcome.importedNumbers.begin(),
                                                      outcome.importedNumbers.end(), entry.number)
                                 : importsWhole(area, prefix, entry.number);
        if (!onBoard) entry.importFlag = 0;
    }
}

void removeImportedFiles(const std::string& directory, const std::vector<std::string>& files,
                         bool firstIsNoMessage) {
    for (const std::string& name : files) removeStoredMessage(name);
    if (firstIsNoMessage)
        host::removeFile(fido::storedMessageName(fido::directoryPrefix(directory), 1));
}

}  // namespace tw::importer
