// The export walk of one area: every new post of the RBBS
// messages file becomes the next numbered stored message of the area's
// directory and is marked killed, so that it leaves the chain and never
// leaves twice. In a rescan run imported messages leave too, rebuilt from
// the copy of the received stored message that the importer kept in their
// text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/base/bytes.h"
#include "common/format/messages_file.h"
#include "common/run/configuration.h"
#include "exporter/msgid_serial.h"

namespace tw::exporter {

// Rebuilds the received stored message from the text of an imported
// message (rbbs::decodeImportedText): the 190 header bytes and the text as
// received up to and including the NUL that ended it; a message imported
// before the text's end was kept gets CR LF and a NUL behind its text, as
// it always has. `text` is every byte of the text records and `length` its
// rbbs::importedTextLength. Never reads outside `text`: header bytes
// that the text does not hold come out as 0, and the body never runs past
// `length`.
Bytes rebuildImportedMessage(std::span<const std::uint8_t> text, std::size_t length);

struct ExportResult {
    int written = 0;  // stored messages written
};

// Walks the chain of the open messages file (checkpoint loaded) and exports
// its new messages into area.directory, numbering them from highest + 1.
// Leaves in messages.checkpoint the highest message number of the messages
// that stayed (at least 1) and the next free record behind the last message
// kept; finishExportUpdate writes them. Deletes 1.MSG in echo areas.
// Fatal when a stored message cannot be opened or written; the message
// being handled then stays active and the checkpoint is not written. In an
// area with option I each post takes a MSGID serial from serials.
ExportResult exportNewMessages(rbbs::MessagesFile& messages,
                               const config::Configuration& configuration, const config::Area& area,
                               bool rescanMode, int highest, SerialFile& serials);

}  // namespace tw::exporter
