#include "exporter/message_export.h"

#include <algorithm>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"
#include "common/fatal.h"
#include "common/host_file.h"
#include "common/imported_text_marks.h"
#include "common/message_header_record.h"
#include "common/message_format.h"
#include "common/stored_message.h"
#include "exporter/control_lines.h"
#include "exporter/native_message.h"
#include "exporter/reply_link.h"
#include "exporter/trailer.h"

namespace tw::exporter {

namespace {

// Stored-message numbers are 16-bit signed in every reader of the directory.
constexpr int kMaxStoredNumber = 32767;

std::span<const std::uint8_t> asBytes(std::string_view bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// A message that stays on the chain but stands behind the first removed
// record; it moves down when the walk has finished.
struct KeptMessage {
    int record = 0;
    int count = 0;  // its records on the chain
};

struct WalkState {
    int highestKept = 0;
    int firstRemoved = 0;  // 0: none
    int firstRemovedNumber = 0;
    rbbs::Record firstRemovedHeader{};  // killed by the walk
    std::vector<KeptMessage> keptBehind;
};

// A message that stays where it is: it counts towards the highest message
// number and, behind the first removed record, must be moved down later.
void keep(WalkState& state, int record, int count, int number, int nextFree) {
    if (number > state.highestKept) state.highestKept = number;
    if (state.firstRemoved == 0) return;
    state.keptBehind.push_back({record, std::min(count, nextFree - record)});
}

// A stored message written but not yet known to be on disk, and the RBBS
// message it came from, which is marked killed only once it is.
struct PendingMessage {
    host::File file;
    std::string name;
    bool existed = false;
    int record = 0;
    rbbs::Record killedHeader{};
};

// Stored messages are made durable in batches, one flush of the file system
// for the batch, where a flush after every write would cost a disk round
// trip per message. A run killed midway sends at most a batch again.
constexpr std::size_t kPendingLimit = 32;

// Writes one stored message as a new numbered file. On a failed open nothing
// is left behind; on a failed or short write the file goes again, unless it
// existed before this run opened it.
PendingMessage writeStoredMessage(const std::string& name, const Bytes& message, int record,
                                  const rbbs::Record& killedHeader) {
    PendingMessage pending;
    pending.name = name;
    pending.record = record;
    pending.killedHeader = killedHeader;
    bool created = false;
    if (const host::Outcome opened =
            host::openFile(pending.file, name, host::OpenMode::ReadWriteCreate, &created);
        !opened) {
        fail(console::withReason("\nError: Can't Open Fido Message File " + name + "\n", opened.reason));
    }
    pending.existed = !created;
    if (const host::Outcome written = host::writeAt(pending.file, 0, message.data(), message.size());
        !written) {
        host::closeFile(pending.file);
        if (!pending.existed) host::removeFile(name);
        fail(console::withReason("\nError: Can't Write Fido Message File " + name + "\n", written.reason));
    }
    return pending;
}

// Flushes the pending stored messages and then marks their RBBS messages
// killed. When the flush fails, none of them is known to be on disk: they
// go, unmarked, so that a later run sends them, and the run ends.
void settlePending(rbbs::MessagesFile& messages, std::vector<PendingMessage>& pending) {
    std::size_t durable = 0;
    host::Outcome flushed{true, {}};
    if (!pending.empty()) flushed = host::flushFileSystem(pending.front().file);
    if (flushed) durable = pending.size();
    std::string failedName;
    if (durable < pending.size()) {
        failedName = pending[durable].name;
        for (std::size_t i = durable; i < pending.size(); ++i) {
            host::closeFile(pending[i].file);
            if (!pending[i].existed) host::removeFile(pending[i].name);
        }
        pending.resize(durable);
    }
    std::vector<PendingMessage> settled;
    settled.swap(pending);
    for (PendingMessage& p : settled) {
        host::closeFile(p.file);
        rbbs::writeRecord(messages, p.record, p.killedHeader);
    }
    if (!failedName.empty())
        fail(console::withReason("\nError: Can't Write Fido Message File " + failedName + "\n",
                                 flushed.reason));
}

// Writes, at record n, a killed native message of count records: the
// header of the first message the walk removed with its record count
// changed. The
// records it spans are no message of the chain any more.
void writeFiller(rbbs::MessagesFile& messages, const WalkState& state, int n, int count) {
    rbbs::Record filler = state.firstRemovedHeader;
    // Never an imported message, which a later run would revive.
    rbbs::clearImportMark(filler);
    rbbs::setRecordCount(filler, count);
    rbbs::writeRecord(messages, n, filler);
}

// The largest record count that fits the four characters of its field.
constexpr int kMaxFillerCount = rbbs::kMostFourDigits;

// Moves the messages kept behind the first removed record down over the
// records of those that left, and returns the next free record behind them.
//
// The records from the first removed one to the next free record stay a
// sound chain under the record 1 on disk after every single write, so that
// a run that dies here leaves every kept message on the chain exactly once:
// a message of c records moves over a hole of g > c records in front of it
// as (1) one killed filler message over the hole, (2) its text records into
// the filler, (3) a killed filler over the rest of the hole and the message's
// old place, written inside the first filler, (4) its header, which puts the
// moved message on the chain and takes the old one off in one record write
// (a record never straddles a page or a disk sector, so a dying run writes
// it whole or not at all).
// A message not smaller than the hole in front of it cannot move in such
// steps (a run that died midway would tear it, or leave it twice): it stays
// where it is, and the killed messages in front of it stay on the chain
// until the importer's pack removes them.
int closeGaps(rbbs::MessagesFile& messages, const WalkState& state) {
    int hole = state.firstRemoved;
    for (const KeptMessage& kept : state.keptBehind) {
        const int gap = kept.record - hole;
        if (kept.count < gap && gap <= kMaxFillerCount) {
            Bytes block = rbbs::readRecords(messages, kept.record, kept.count);
            block.resize(static_cast<std::size_t>(kept.count) * rbbs::kRecordSize, ' ');
            writeFiller(messages, state, hole, gap);
            if (kept.count > 1) {
                rbbs::writeRecords(messages, hole + 1, asBytes(block).subspan(rbbs::kRecordSize));
            }
            writeFiller(messages, state, hole + kept.count, gap);
            rbbs::writeRecords(messages, hole, asBytes(block).first(rbbs::kRecordSize));
            hole += kept.count;
        } else {
            hole = kept.record + kept.count;
        }
    }
    return hole;
}

// The moment the board dated a post, in the host's zone: TZUTC names the
// offset in force then (a post of July exported in January had summer
// time). A date the host cannot place is taken as now.
std::time_t postMoment(const rbbs::Record& header, std::time_t now) {
    const std::optional<std::tm> local = postLocalTime(header);
    if (!local) return now;
    return host::fromLocalTime(*local).value_or(now);
}

// The sysop's attach names files of this host as DOS names are named
// everywhere: each blank-separated name of the list becomes the host's name
// of the file found without regard to case. A name that matches no file
// stays as written, and the sysop hears of it: the tosser will send nothing
// for it.
std::string findAttachedFiles(std::string_view written, int number) {
    std::string names;
    std::size_t at = 0;
    while (at < written.size()) {
        const std::size_t start = written.find_first_not_of(' ', at);
        if (start == std::string_view::npos) {
            names.append(written.substr(at));
            break;
        }
        names.append(written.substr(at, start - at));
        const std::size_t end = std::min(written.find(' ', start), written.size());
        const std::string_view name = written.substr(start, end - start);
        const std::optional<std::string> found =
            host::fileExists(name) ? host::resolveExisting(name) : std::nullopt;
        if (found) {
            names += *found;
        } else {
            names += name;
            console::print(console::format(
                "\nWarning: RBBS Message %i Attached File %s Not Found\n", number,
                std::string(name).c_str()));
        }
        at = end;
    }
    return names;
}

// The MSGID of the original a post answers, read from its text; empty when
// the post answers none or the original kept no MSGID.
std::string originalMsgid(rbbs::MessagesFile& messages, const ReplyIndex& replies,
                          const rbbs::Record& post) {
    const std::optional<OriginalMessage> original = findOriginal(replies, post);
    if (!original) return {};
    const Bytes text = rbbs::readRecords(messages, original->record + 1, original->count - 1);
    const auto textBytes = asBytes(text);
    return keptMsgid(textBytes, textLength(textBytes)).value_or(std::string());
}

}  // namespace

Bytes rebuildImportedMessage(std::span<const std::uint8_t> text, std::size_t length) {
    const rbbs::ReceivedMessage received = rbbs::decodeImportedText(text, length);
    Bytes message(received.header.bytes.begin(), received.header.bytes.end());
    message += received.text;
    // An older import kept no end of the text: it rebuilds as it always has.
    if (!received.ended) {
        message += "\r\n";
        message += '\0';
    }
    return message;
}

ExportResult exportNewMessages(rbbs::MessagesFile& messages,
                               const config::Configuration& configuration,
                               const config::Area& area, bool rescanMode, int highest,
                               SerialFile& serials) {
    const std::string prefix = fido::directoryPrefix(area.directory);

    const bool netmail = area.set.netmail;
    const bool optionA = area.set.killedStayKilled;
    const bool optionD = area.set.holdPrivateEcho;
    const bool optionF = area.set.keepMessages;
    const bool optionI = area.set.controlLines;

    NativeSettings native;
    native.netmail = netmail;
    native.keepPrivate = area.set.keepPrivate;
    native.localNetmail = area.set.localNetmail;
    native.controlLines = optionI;
    // Everything that names this node in the area: the origin fields, the
    // origin and SEEN-BY lines, MSGID and INTL.
    native.own = config::ownAddress(configuration, area);
    native.sysopName = configuration.sysopName;
    native.sysopUserName = configuration.sysopUserName;

    TrailerSettings trailer;
    trailer.netmail = netmail;
    trailer.zone = native.own.zone;
    trailer.net = native.own.net;
    trailer.node = native.own.node;
    trailer.fitOriginLine = optionI;
    trailer.viaControlLine = optionI;
    // Read when the first message that needs it is built, once for the area.
    bool originRead = false;

    ExportResult result;
    WalkState state;
    // Under option I: the imported messages passed so far, the originals
    // that a post may answer.
    ReplyIndex replies;
    int next = highest;
    rbbs::ChainWalk walk = rbbs::chainWalk(messages);
    const int nextFree = walk.end;
    // The walk writes only at and behind the record it reads, never ahead of
    // the window. A small window: the walk holds a batch of stored messages
    // besides.
    rbbs::RecordWindow window;
    window.capacity = 64;

    std::vector<PendingMessage> pending;
    try {
        while (rbbs::walking(walk)) {
            const rbbs::ChainLink link =
                rbbs::takeLink(walk, rbbs::windowRecord(messages, window, walk.next, walk.end));
            const int r = link.record;
            const int number = link.number;
            const int count = link.count;
            rbbs::Record header = link.header;

            if (link.broken) {
                console::print(rbbs::brokenChainWarning(r));
                continue;
            }
            if (number < 0) {
                keep(state, r, count, 0, nextFree);
                continue;
            }

            const bool imported = rbbs::isImported(header);
            const bool isPrivate = rbbs::isPrivate(header);
            bool active = rbbs::isActive(header);

            if (imported && !active) {
                if (!optionA) {
                    rbbs::setActive(header);
                    rbbs::writeRecord(messages, r, header);
                    active = true;
                } else if (optionF && number < highest) {
                    // The directory's highest stored message stays: a tosser
                    // numbers its next message above the highest it finds, and
                    // a message under a number the board has imported before
                    // would never be imported.
                    host::removeFile(fido::storedMessageName(prefix, number));
                }
            }

            if (optionI && imported) {
                noteImported(replies, header, r, std::min(count, nextFree - r));
            }

            if (!active || (imported && !rescanMode)) {
                keep(state, r, count, number, nextFree);
                continue;
            }

            const Bytes text = rbbs::readRecords(messages, r + 1, count - 1);
            const auto textBytes = asBytes(text);
            const std::size_t length =
                imported ? rbbs::importedTextLength(textBytes) : textLength(textBytes);

            if (imported || !isPrivate || !optionD) {
                if (!imported && !netmail && !originRead) {
                    trailer.origin = areaOrigin(area.directory, configuration.originText);
                    originRead = true;
                }
                std::string identity;
                std::optional<std::string> attachNames;
                if (!imported) {
                    const std::time_t now = std::time(nullptr);
                    if (optionI) {
                        identity = identityLines(native.own, takeSerial(serials, now),
                                                 utcOffsetSeconds(postMoment(header, now)),
                                                 originalMsgid(messages, replies, header));
                        trailer.viaTime = now;
                    }
                    if (auto files = attachedFiles(header, textBytes, native)) {
                        attachNames = findAttachedFiles(*files, number);
                    }
                }
                NativeMessage built =
                    imported ? NativeMessage{rebuildImportedMessage(textBytes, length)}
                             : buildNativeMessage(header, textBytes, length, native, identity,
                                                  buildTrailer(trailer), attachNames);
                const Bytes& message = built.bytes;
                if (built.addressRefused) {
                    console::print(console::format(
                        "\nWarning: RBBS Message %i Address Out of Range... Not Exported\n",
                        number));
                    keep(state, r, count, number, nextFree);
                    continue;
                }
                if (message.size() > kOutputBufferSize) {
                    console::print(console::format(
                        "\nWarning: RBBS Message %i Too Large... Not Exported\n", number));
                    keep(state, r, count, number, nextFree);
                    continue;
                }
                if (next >= kMaxStoredNumber) {
                    // A higher number would wrap in the next run's search and
                    // reuse the name of a message still waiting to be sent.
                    fail("\nError: Fido Message Directory " + area.directory +
                         " Would Exceed Message Number 32767\n");
                }
                if (built.attachRefused) {
                    console::print(console::format(
                        "\nWarning: RBBS Message %i File Attach Not Allowed... Sent as Netmail\n",
                        number));
                }
                if (built.crashRefused) {
                    console::print(console::format(
                        "\nWarning: RBBS Message %i Crash Not Allowed... Sent as Netmail\n",
                        number));
                }
                ++next;
                rbbs::setKilled(header);
                pending.push_back(
                    writeStoredMessage(fido::storedMessageName(prefix, next), message, r, header));
                ++result.written;
                if (pending.size() >= kPendingLimit) settlePending(messages, pending);
            } else {
                // The post leaves the board unsent: the sysop hears of it, as
                // of every other message that does not go out.
                console::print(console::format(
                    "\nWarning: RBBS Message %i Private... Killed, Not Exported\n", number));
                rbbs::setKilled(header);
                rbbs::writeRecord(messages, r, header);
            }

            if (state.firstRemoved == 0) {
                state.firstRemoved = r;
                state.firstRemovedNumber = number;
                state.firstRemovedHeader = header;
            }
        }
    } catch (const FatalError&) {
        // What was written before the failure is marked, so that it is not sent twice.
        try {
            settlePending(messages, pending);
        } catch (const FatalError&) {
        }
        throw;
    }
    settlePending(messages, pending);

    messages.checkpoint.highestMessage = wrap16(state.highestKept == 0 ? 1 : state.highestKept);
    if (state.firstRemoved != 0) {
        const int newNextFree = closeGaps(messages, state);
        messages.checkpoint.nextFree = wrap16(newNextFree);
        if (rescanMode) {
            rbbs::writeMarker(messages, newNextFree,
                              rbbs::startImportingText(state.firstRemovedNumber));
        }
    }

    if (area.set.firstIsDeleted) host::removeFile(fido::storedMessageName(prefix, 1));
    return result;
}

}  // namespace tw::exporter
