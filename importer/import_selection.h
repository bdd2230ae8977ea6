// Which of the scan's listed stored messages an area's import takes in, and
// what the run says about them, decided over the scan's list and the
// chain's survey alone; the driver prints what these return and opens and
// closes the files.
//
// Without option F every flagged message is new. Under option F the
// stored messages stay in the directory and the board carries them under
// their own numbers: the new ones are those numbered above the highest
// imported message on the chain (the bound), and the import stops before
// this node's first outgoing message that waits for the tosser
// (firstHeldNumber), so that the bound never passes a message that is yet
// to come in.
#pragma once

#include <ctime>
#include <string>

#include "common/run/configuration.h"
#include "importer/directory_scan.h"
#include "importer/messages_maintenance.h"

namespace tw::importer {

struct ImportSelection {
    bool keepMessages = false;  // option F; without it every flagged message comes in
    int highest = 0;            // option F: the bound
    int held = kNoneHeld;       // option F: the first message waiting for the tosser above it
};

// The selection over the first count entries of list, under option F from
// the bound highest.
ImportSelection importSelection(bool keepMessages, const NewMessageList& list, int count,
                                int highest);

// Whether the import takes the listed message in.
bool comesIn(const ImportSelection& selection, const NewMessageEntry& entry);

// "%i New Message%s\n": here the ending is "s" only above 1.
std::string newMessagesLine(int count);

// What the scan gives before the messages file is opened: how many listed
// messages count (without option F the flagged ones; under F every listed
// one, as the directory's trim sees them) and the lines that say so. Under
// F the count of new messages waits for the chain (selectKeptMessages),
// and only an empty directory is named here.
struct ScanCount {
    int listed = 0;
    std::string report;
};

// The area's name names it in the warning of mail that waits unsent; now
// is the time that mail's age is taken against.
ScanCount countScannedMessages(const NewMessageList& list, int count, const config::Area& area,
                               std::time_t now);

// Option F, once the chain has been surveyed: the selection from the
// highest imported number on the chain, how many messages come in, and the
// lines that say so (the count, netmail left for the tosser, the held
// message that later ones wait for, mail that waits unsent), in that order.
struct KeptSelection {
    ImportSelection selection;
    int incoming = 0;
    std::string report;
};

KeptSelection selectKeptMessages(const NewMessageList& list, int count, const ChainCensus& census,
                                 const config::Area& area, std::time_t now);

}  // namespace tw::importer
