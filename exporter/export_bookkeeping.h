// The exporter's bookkeeping around the walk: whether an area has new
// messages, the highest stored-message number of its directory, and what
// the messages file holds when the walk is done.
#pragma once

#include <string>

#include "common/format/messages_file.h"
#include "common/run/configuration.h"

namespace tw::exporter {

// The highest stored-message number: at least 1 in an echo area (and under
// option L), at least 0 in a netmail area. Under option L the high-water
// mark that the tosser keeps in the reply-to word of 1.MSG counts as well.
// Fatal when 1.MSG cannot be read: "\nError: Can't Read Fido Message File %s\n".
int findHighestStoredMessage(const std::string& directory, const config::AreaOptions& options);

// False when the high-water-mark record stands at the next free record.
bool hasNewRbbsMessages(rbbs::MessagesFile& messages, bool rescanMode);

// Writes highest message number and next free record into record 1, the
// high-water-mark record at the next free record (not in a rescan run), and
// blanks the records behind it up to the last record.
void finishExportUpdate(rbbs::MessagesFile& messages, bool rescanMode);

}  // namespace tw::exporter
