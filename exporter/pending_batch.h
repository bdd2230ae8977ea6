// The stored messages written but not yet known to be on disk, and the RBBS
// messages they came from, which are marked killed only once they are.
//
// Stored messages are made durable in batches, one flush of the file system
// for the batch, where a flush after every write would cost a disk round
// trip per message. A run killed midway sends at most a batch again.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/base/bytes.h"
#include "common/format/messages_file.h"
#include "common/format/record_format.h"
#include "common/host/host_file.h"

namespace tw::exporter {

inline constexpr std::size_t kPendingLimit = 32;

struct PendingMessage {
    host::File file;
    std::string name;
    bool existed = false;
    int record = 0;
    rbbs::Record killedHeader{};  // written at `record` once the file is durable
};

struct PendingBatch {
    std::vector<PendingMessage> messages;
};

// Writes `message` as the new stored message `name` and adds it to the
// batch; a full batch is settled. On a failed open nothing is left behind;
// on a failed or short write the file goes again, unless it existed before
// this run opened it; both are fatal.
void writeStoredMessage(rbbs::MessagesFile& messages, PendingBatch& batch, const std::string& name,
                        const Bytes& message, int record, const rbbs::Record& killedHeader);

// Flushes the batch's stored messages and then marks their RBBS messages
// killed. When the flush fails, none of them is known to be on disk: they
// go, unmarked, so that a later run sends them, and the run ends.
void settlePending(rbbs::MessagesFile& messages, PendingBatch& batch);

// After a fatal error: what was written before it is marked, so that it is
// not sent twice; a second failure here is not reported over the first.
void settleAfterFailure(rbbs::MessagesFile& messages, PendingBatch& batch);

}  // namespace tw::exporter
