/*
 * Writes stored messages to files and only afterwards overwrites the board records of the posts
 * they came from. writeStoredMessage leaves each written file open in the batch; settlePending
 * flushes once for all of them, then closes each file and writes its killedHeader. A part-filled
 * batch needs a final settlePending call, or its board records stay unchanged.
 */
#include "exporter/pending_batch.h"

#include "common/base/fatal.h"
#include "common/run/console.h"

namespace tw::exporter {

namespace {

PendingMessage openStoredMessage(const std::string& name, const Bytes& message, int record,
                                 const rbbs::Record& killedHeader) {
    PendingMessage pending;
    pending.name = name;
    pending.record = record;
    pending.killedHeader = killedHeader;
    bool created = false;
    if (const host::Outcome opened =
            host::openFile(pending.file, name, host::OpenMode::ReadWriteCreate, &created);
        !opened) {
        fail(console::withReason("\nError: Can't Open Fido Message File " + name + "\n",
                                 opened.reason));
    }
    // Decides cleanup here and in settlePending: only a file this run created is removed after a
    // failure.
    pending.existed = !created;
    if (const host::Outcome written =
            host::writeAt(pending.file, 0, message.data(), message.size());
        !written) {
        host::closeFile(pending.file);
        if (!pending.existed) host::removeFile(name);
        fail(console::withReason("\nError: Can't Write Fido Message File " + name + "\n",
                                 written.reason));
    }
    return pending;
}

}  // namespace

void writeStoredMessage(rbbs::MessagesFile& messages, PendingBatch& batch, const std::string& name,
                        const Bytes& message, int record, const rbbs::Record& killedHeader) {
    // A message joins the batch only once fully written, since openStoredMessage cleans up its own
    // failures.
    batch.messages.push_back(openStoredMessage(name, message, record, killedHeader));
    if (batch.messages.size() >= kPendingLimit) settlePending(messages, batch);
}

void settlePending(rbbs::MessagesFile& messages, PendingBatch& batch) {
    std::vector<PendingMessage> settled;
    // Emptying the batch before anything can fail keeps a later settleAfterFailure from closing or
    // removing the same files again.
    settled.swap(batch.messages);
    if (settled.empty()) return;
    // One flush of the file system makes every file of the batch durable,
    // or none of them: a batch that is not durable leaves no file behind
    // that it made, and its posts stay on the board for the next run.
    if (const host::Outcome flushed = host::flushFileSystem(settled.front().file); !flushed) {
        for (PendingMessage& p : settled) {
            host::closeFile(p.file);
            if (!p.existed) host::removeFile(p.name);
        }
        fail(console::withReason(
            "\nError: Can't Write Fido Message File " + settled.front().name + "\n",
            flushed.reason));
    }
    for (PendingMessage& p : settled) {
        host::closeFile(p.file);
        rbbs::writeRecord(messages, p.record, p.killedHeader);
    }
}

// Settles what was written before another failure; a second FatalError is swallowed so that the
// first can still be reported.
void settleAfterFailure(rbbs::MessagesFile& messages, PendingBatch& batch) {
    try {
        settlePending(messages, batch);
    } catch (const FatalError&) {
    }
}

}  // namespace tw::exporter
