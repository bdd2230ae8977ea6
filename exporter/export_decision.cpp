#include "exporter/export_decision.h"

#include <utility>

#include "common/format/message_header_record.h"
#include "common/run/console.h"

namespace tw::exporter {

namespace {

rbbs::Record revived(rbbs::Record header) {
    rbbs::setActive(header);
    return header;
}

rbbs::Record killed(rbbs::Record header) {
    rbbs::setKilled(header);
    return header;
}

}  // namespace

LinkDecision decideLink(const rbbs::ChainLink& link, const WalkRules& rules) {
    LinkDecision decision;
    decision.header = link.header;
    if (link.broken) {
        decision.action = LinkAction::Pass;
        decision.warning = rbbs::brokenChainWarning(link.record);
        return decision;
    }
    // A negative number is no message: its records stay, counting for nothing.
    if (link.number < 0) return decision;

    const config::AreaOptions& options = rules.options;
    decision.imported = rbbs::isImported(link.header);
    bool active = rbbs::isActive(link.header);
    if (decision.imported && !active) {
        if (!options.killedStayKilled) {
            decision.header = revived(link.header);
            decision.revive = true;
            active = true;
        } else if (options.keepMessages && link.number < rules.highest) {
            // The directory's highest stored message stays: a tosser numbers
            // its next message above the highest it finds, and a message
            // under a number the board has imported before would never be
            // imported.
            decision.removeStored = link.number;
        }
    }
    decision.noteOriginal = options.controlLines && decision.imported;
    decision.keptNumber = link.number;
    if (!active || (decision.imported && !rules.rescanMode)) return decision;

    decision.header = killed(decision.header);
    if (!decision.imported && rbbs::isPrivate(link.header) && options.holdPrivateEcho) {
        // The post leaves the board unsent: the sysop hears of it, as of
        // every other message that does not go out.
        decision.action = LinkAction::KillUnsent;
        decision.warning = console::format(
            "\nWarning: RBBS Message %i Private... Killed, Not Exported\n", link.number);
        return decision;
    }
    decision.action = LinkAction::Leave;
    return decision;
}

BuiltDecision decideBuilt(BuiltMessage built, int number, int next, std::string_view directory) {
    BuiltDecision decision;
    if (built.addressRefused) {
        decision.action = BuiltAction::Keep;
        decision.warnings.push_back(console::format(
            "\nWarning: RBBS Message %i Address Out of Range... Not Exported\n", number));
        return decision;
    }
    if (built.bytes.size() > kOutputBufferSize) {
        decision.action = BuiltAction::Keep;
        decision.warnings.push_back(
            console::format("\nWarning: RBBS Message %i Too Large... Not Exported\n", number));
        return decision;
    }
    if (next >= kMaxStoredNumber) {
        // A higher number would wrap in the next run's search and reuse the
        // name of a message still waiting to be sent.
        decision.action = BuiltAction::Stop;
        decision.error = "\nError: Fido Message Directory " + std::string(directory) +
                         " Would Exceed Message Number 32767\n";
        return decision;
    }
    if (built.attachRefused) {
        decision.warnings.push_back(console::format(
            "\nWarning: RBBS Message %i File Attach Not Allowed... Sent as Netmail\n", number));
    }
    if (built.crashRefused) {
        decision.warnings.push_back(console::format(
            "\nWarning: RBBS Message %i Crash Not Allowed... Sent as Netmail\n", number));
    }
    decision.bytes = std::move(built.bytes);
    return decision;
}

}  // namespace tw::exporter
