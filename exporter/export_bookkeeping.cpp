#include "exporter/export_bookkeeping.h"

#include <algorithm>

#include "common/base/fatal.h"
#include "common/format/stored_message.h"
#include "common/host/host_file.h"
#include "common/run/configuration.h"
#include "common/run/console.h"

namespace tw::exporter {

namespace {

// A tosser that owns 1.MSG keeps its high-water mark there, in the reply-to
// word: it never sends a message numbered at or below it, so new messages
// must be numbered above it. 0 when there is no such mark.
int tosserHighWaterMark(const std::string& directory) {
    const std::string name = fido::storedMessageName(fido::directoryPrefix(directory), 1);
    host::File file;
    if (!host::openFile(file, name, host::OpenMode::ReadBinary)) return 0;
    fido::StoredMessageHeader header;
    const host::ReadResult got = host::readAt(file, 0, header.bytes.data(), fido::kHeaderSize);
    // A mark that cannot be read must not let new messages take its numbers.
    if (got.failed) fail(fido::unreadableMessageText(name, got.reason));
    if (got.count != fido::kHeaderSize) return 0;
    return std::max<int>(0, fido::headerWord(header, fido::kReplyTo));
}

}  // namespace

int findHighestStoredMessage(const std::string& directory, const config::AreaOptions& options) {
    int highest = options.firstIsMessage ? 0 : 1;
    for (const std::string& name : fido::listStoredMessages(directory))
        highest = std::max<int>(highest, fido::storedNumberOfName(name));
    if (options.tosserOwnsFirst) highest = std::max(highest, tosserHighWaterMark(directory));
    return highest;
}

bool hasNewRbbsMessages(rbbs::MessagesFile& messages, bool rescanMode) {
    if (rescanMode) return true;
    return !rbbs::hasMarker(messages, messages.checkpoint.nextFree, rbbs::kHighWaterMark);
}

void finishExportUpdate(rbbs::MessagesFile& messages, bool rescanMode) {
    rbbs::storeCheckpoint(messages, rbbs::CheckpointFields::Chain);
    const rbbs::Checkpoint& c = messages.checkpoint;
    if (!rescanMode) rbbs::writeMarker(messages, c.nextFree, rbbs::kHighWaterMark);
    rbbs::blankRecords(messages, c.nextFree + 1, c.lastRecord);
}

}  // namespace tw::exporter
