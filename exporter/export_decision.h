// What the export walk does with each link of the chain, decided from the
// link, the area's options and the run alone, so that the walk only carries
// it out.
//
// A link is decided twice. First from its header record (decideLink): a
// broken link is passed with a warning, a killed imported message may be
// revived or have its stored message deleted, a message stays or leaves,
// and a private post under option D is killed unsent. A message that leaves
// is then built, and what was built is decided (decideBuilt): it stays on
// the board with a warning, the run stops at the number limit, or these
// bytes are written.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/bytes.h"
#include "common/format/message_chain.h"
#include "common/format/record_format.h"
#include "common/run/configuration.h"
#include "exporter/native_message.h"

namespace tw::exporter {

// Stored-message numbers are 16-bit signed in every reader of the directory.
inline constexpr int kMaxStoredNumber = 32767;

// The largest stored message (terminating NUL included) that is written.
inline constexpr std::size_t kOutputBufferSize = 32767;

// The run as the walk's decisions see it.
struct WalkRules {
    config::AreaOptions options;
    bool rescanMode = false;
    int highest = 0;  // the directory's highest stored message when the walk began
};

enum class LinkAction {
    Pass,        // a broken link: the warning, and on to the next record
    Keep,        // the message stays where it is
    Leave,       // the message is built and written (decideBuilt)
    KillUnsent,  // the message is marked killed and no stored message is written
};

struct LinkDecision {
    LinkAction action = LinkAction::Keep;
    std::string warning;              // Pass, KillUnsent: what the walk prints
    bool revive = false;              // `header` is written back before anything else
    std::optional<int> removeStored;  // the stored message of this number is deleted
    bool noteOriginal = false;        // an imported message a later post may answer
    bool imported = false;            // Leave: rebuilt from its text, not built as a post
    int keptNumber = 0;               // Keep: the number that counts towards the highest kept
    // The header record as the walk leaves it: revived, or killed for
    // KillUnsent and Leave.
    rbbs::Record header{};
};

LinkDecision decideLink(const rbbs::ChainLink& link, const WalkRules& rules);

enum class BuiltAction {
    Keep,   // the message stays on the board, unsent
    Stop,   // the run ends with `error`
    Write,  // `bytes` become the next numbered stored message
};

struct BuiltDecision {
    BuiltAction action = BuiltAction::Write;
    std::vector<std::string> warnings;  // printed in this order before the action
    std::string error;                  // Stop: the fatal error's text
    Bytes bytes;                        // Write: the whole stored message
};

// `built` is the message as built; `number` is the RBBS message number and
// `next` the directory's highest stored message so far.
BuiltDecision decideBuilt(BuiltMessage built, int number, int next, std::string_view directory);

}  // namespace tw::exporter
