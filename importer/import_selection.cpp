#include "importer/import_selection.h"

#include <algorithm>
#include <span>

#include "common/format/stored_message.h"
#include "common/run/console.h"

namespace tw::importer {

namespace {

// The entries among the first count, the count kept within the list.
std::span<const NewMessageEntry> listedEntries(const NewMessageList& list, int count) {
    return std::span<const NewMessageEntry>(list).first(
        static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(count, 0, std::ssize(list))));
}

std::string otherNodesReport(const NewMessageList& list, int count) {
    const int forOtherNodes = otherNodesCount(list, count);
    return forOtherNodes > 0 ? otherNodesWarning(forOtherNodes) : std::string();
}

// Own mail that the tosser left lying for more than a day is named once,
// behind the line that counts the new messages.
std::string staleReport(const NewMessageList& list, int count, const config::Area& area,
                        std::time_t now) {
    return staleMailWarning(area.name, staleOwnMail(list, count, now));
}

}  // namespace

ImportSelection importSelection(bool keepMessages, const NewMessageList& list, int count,
                                int highest) {
    if (!keepMessages) return {};
    return ImportSelection{true, highest, firstHeldNumber(list, count, highest)};
}

bool comesIn(const ImportSelection& selection, const NewMessageEntry& entry) {
    if (entry.importFlag == 0) return false;
    return !selection.keepMessages ||
           (entry.number > selection.highest && entry.number < selection.held);
}

std::string newMessagesLine(int count) {
    return console::format("%i New Message%s\n", count, count > 1 ? "s" : "");
}

ScanCount countScannedMessages(const NewMessageList& list, int count, const config::Area& area,
                               std::time_t now) {
    ScanCount scan;
    // Outgoing mail waiting for the tosser is no new message.
    scan.listed = area.set.keepMessages ? static_cast<int>(listedEntries(list, count).size())
                                        : flaggedCount(list, count);
    if (scan.listed == 0) {
        scan.report = "No New Messages\n" + staleReport(list, count, area, now);
    } else if (!area.set.keepMessages) {
        scan.report = newMessagesLine(scan.listed) + staleReport(list, count, area, now);
    }
    // Netmail for other nodes stays in the directory, the tosser's to
    // forward: said once per run, behind the area's count of new messages.
    if (!area.set.keepMessages) scan.report += otherNodesReport(list, count);
    return scan;
}

KeptSelection selectKeptMessages(const NewMessageList& list, int count, const ChainCensus& census,
                                 const config::Area& area, std::time_t now) {
    KeptSelection kept;
    kept.selection = importSelection(true, list, count, census.highestImported);
    bool waiting = false;  // new messages behind the held one
    for (const NewMessageEntry& entry : listedEntries(list, count)) {
        if (comesIn(kept.selection, entry)) {
            ++kept.incoming;
        } else if (entry.importFlag != 0 && entry.number > kept.selection.highest) {
            waiting = true;
        }
    }
    kept.report =
        kept.incoming == 0 ? std::string("No New Messages\n") : newMessagesLine(kept.incoming);
    kept.report += otherNodesReport(list, count);
    if (waiting) {
        kept.report += console::format(
            "\nWarning: Fido Message File %s Not Sent Yet... Later Messages Wait\n",
            fido::storedMessageName(fido::directoryPrefix(area.directory), kept.selection.held)
                .c_str());
    }
    kept.report += staleReport(list, count, area, now);
    return kept;
}

}  // namespace tw::importer
