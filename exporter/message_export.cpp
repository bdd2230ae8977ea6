#include "exporter/message_export.h"

#include <algorithm>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/fatal.h"
#include "common/format/imported_text_marks.h"
#include "common/format/message_format.h"
#include "common/format/message_header_record.h"
#include "common/format/stored_message.h"
#include "common/host/host_file.h"
#include "common/run/console.h"
#include "exporter/control_lines.h"
#include "exporter/export_decision.h"
#include "exporter/native_message.h"
#include "exporter/pending_batch.h"
#include "exporter/reply_link.h"
#include "exporter/trailer.h"

namespace tw::exporter {

namespace {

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

// A message that left the chain, sent or killed unsent: the first of them
// is where the chain is cut back.
void noteRemoved(WalkState& state, int record, int number, const rbbs::Record& killedHeader) {
    if (state.firstRemoved != 0) return;
    state.firstRemoved = record;
    state.firstRemovedNumber = number;
    state.firstRemovedHeader = killedHeader;
}

// Writes, at record n, a killed message of count records: the header of
// the first message the walk removed with its record count changed. The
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
            console::print(
                console::format("\nWarning: RBBS Message %i Attached File %s Not Found\n", number,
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
    return keptMsgid(textBytes, rbbs::textLength(textBytes)).value_or(std::string());
}

// What every post of the area is built with, read once for the area.
struct AreaPosts {
    PostSettings settings;
    TrailerSettings trailer;
    std::string directory;
    std::string configuredOrigin;
    bool originRead = false;  // the trailer's origin: read for the first echo post
};

AreaPosts areaPosts(const config::Configuration& configuration, const config::Area& area) {
    AreaPosts posts;
    PostSettings& settings = posts.settings;
    settings.netmail = area.set.netmail;
    settings.keepPrivate = area.set.keepPrivate;
    settings.localNetmail = area.set.localNetmail;
    settings.controlLines = area.set.controlLines;
    // Everything that names this node in the area: the origin fields, the
    // origin and SEEN-BY lines, MSGID and INTL.
    settings.own = config::ownAddress(configuration, area);
    settings.sysopName = configuration.sysopName;
    settings.sysopUserName = configuration.sysopUserName;

    TrailerSettings& trailer = posts.trailer;
    trailer.netmail = area.set.netmail;
    trailer.zone = settings.own.zone;
    trailer.net = settings.own.net;
    trailer.node = settings.own.node;
    trailer.fitOriginLine = area.set.controlLines;
    trailer.viaControlLine = area.set.controlLines;

    posts.directory = area.directory;
    posts.configuredOrigin = configuration.originText;
    return posts;
}

// The walk of one area: what it has found, written and holds unsettled.
struct AreaWalk {
    rbbs::MessagesFile& messages;
    SerialFile& serials;
    WalkRules rules;
    std::string prefix;  // of the directory's file names
    AreaPosts posts;
    // Under option I: the imported messages passed so far, the originals
    // that a post may answer.
    ReplyIndex replies;
    WalkState state;
    PendingBatch batch;
    int next = 0;  // the directory's highest stored message so far
    int written = 0;
};

// The stored message of a post. Reads what the post needs beyond its own
// records: the area's origin text, a MSGID serial and the original it
// answers under option I, the files it attaches.
BuiltMessage buildPost(AreaWalk& run, const rbbs::Record& post, std::span<const std::uint8_t> text,
                       int number) {
    AreaPosts& posts = run.posts;
    if (!posts.settings.netmail && !posts.originRead) {
        posts.trailer.origin = areaOrigin(posts.directory, posts.configuredOrigin);
        posts.originRead = true;
    }
    std::string identity;
    const std::time_t now = std::time(nullptr);
    if (posts.settings.controlLines) {
        identity = identityLines(posts.settings.own, takeSerial(run.serials, now),
                                 utcOffsetSeconds(postMoment(post, now)),
                                 originalMsgid(run.messages, run.replies, post));
        posts.trailer.viaTime = now;
    }
    std::optional<std::string> attachNames;
    if (auto files = attachedFiles(post, text, posts.settings)) {
        attachNames = findAttachedFiles(*files, number);
    }
    return buildNativeMessage(post, text, rbbs::textLength(text), posts.settings, identity,
                              buildTrailer(posts.trailer), attachNames);
}

// The stored message of a message that leaves: an imported one rebuilt as
// it was received, a post built.
BuiltMessage buildLeaving(AreaWalk& run, const rbbs::ChainLink& link, bool imported,
                          std::span<const std::uint8_t> text) {
    if (imported) return {rebuildImportedMessage(text, rbbs::importedTextLength(text))};
    return buildPost(run, link.header, text, link.number);
}

// Carries out, link by link, what decideLink and decideBuilt decide. The
// walk writes only at and behind the record it reads, never ahead of the
// window.
void walkChain(AreaWalk& run) {
    rbbs::ChainWalk walk = rbbs::chainWalk(run.messages);
    const int nextFree = walk.end;
    // A small window: the walk holds a batch of stored messages besides.
    rbbs::RecordWindow window;
    window.capacity = 64;
    while (rbbs::walking(walk)) {
        const rbbs::ChainLink link =
            rbbs::takeLink(walk, rbbs::windowRecord(run.messages, window, walk.next, walk.end));
        const int r = link.record;
        const LinkDecision decision = decideLink(link, run.rules);
        if (decision.action == LinkAction::Pass) {
            console::print(decision.warning);
            continue;
        }
        if (decision.revive) rbbs::writeRecord(run.messages, r, decision.header);
        if (decision.removeStored) {
            host::removeFile(fido::storedMessageName(run.prefix, *decision.removeStored));
        }
        if (decision.noteOriginal) {
            noteImported(run.replies, link.header, r, std::min(link.count, nextFree - r));
        }
        if (decision.action == LinkAction::Keep) {
            keep(run.state, r, link.count, decision.keptNumber, nextFree);
            continue;
        }

        const Bytes text = rbbs::readRecords(run.messages, r + 1, link.count - 1);
        const auto textBytes = asBytes(text);
        if (decision.action == LinkAction::KillUnsent) {
            console::print(decision.warning);
            rbbs::writeRecord(run.messages, r, decision.header);
        } else {
            const BuiltDecision built =
                decideBuilt(buildLeaving(run, link, decision.imported, textBytes), link.number,
                            run.next, run.posts.directory);
            for (const std::string& warning : built.warnings) console::print(warning);
            if (built.action == BuiltAction::Keep) {
                keep(run.state, r, link.count, link.number, nextFree);
                continue;
            }
            if (built.action == BuiltAction::Stop) fail(built.error);
            ++run.next;
            writeStoredMessage(run.messages, run.batch,
                               fido::storedMessageName(run.prefix, run.next), built.bytes, r,
                               decision.header);
            ++run.written;
        }
        noteRemoved(run.state, r, link.number, decision.header);
    }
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
                               const config::Configuration& configuration, const config::Area& area,
                               bool rescanMode, int highest, SerialFile& serials) {
    AreaWalk run{messages,
                 serials,
                 {area.set, rescanMode, highest},
                 fido::directoryPrefix(area.directory),
                 areaPosts(configuration, area),
                 {},
                 {},
                 {},
                 highest,
                 0};
    try {
        walkChain(run);
    } catch (const FatalError&) {
        settleAfterFailure(messages, run.batch);
        throw;
    }
    settlePending(messages, run.batch);

    const WalkState& state = run.state;
    messages.checkpoint.highestMessage = wrap16(state.highestKept == 0 ? 1 : state.highestKept);
    if (state.firstRemoved != 0) {
        const int newNextFree = closeGaps(messages, state);
        messages.checkpoint.nextFree = wrap16(newNextFree);
        if (rescanMode) {
            rbbs::writeMarker(messages, newNextFree,
                              rbbs::startImportingText(state.firstRemovedNumber));
        }
    }

    if (area.set.firstIsDeleted) host::removeFile(fido::storedMessageName(run.prefix, 1));
    return {run.written};
}

}  // namespace tw::exporter
