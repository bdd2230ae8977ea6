// The original that a caller's post answers, so that the post can carry the
// original's MSGID in a REPLY control line (FTS-0009) and thread with it on
// the network.
//
// The board keeps no link from a reply to what it answers, but a reply on
// the board is addressed to the original's author under the original's
// subject. The original of a post is therefore the newest imported message
// standing before it on the conference's chain whose from name is the
// post's to name and whose subject is the post's subject; names and
// subjects are compared without regard to letter case and blanks at either
// end, a subject also without one leading "Re:" (with or without a blank
// behind it) or "(R)", the board's form of it. The from name is compared in
// the 22 characters of the to field, since the board's reply can hold no
// more of it. A post to "All" answers nothing.
//
// The export walk notes every imported message it passes (noteImported,
// from the header record it has read anyway) and asks for the original of
// each post (findOriginal); only then does it read the original's text, for
// the MSGID that the importer kept there (keptMsgid).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/format/record_format.h"

namespace tw::exporter {

// Where an imported message stands on the chain.
struct OriginalMessage {
    int record = 0;  // its header record
    int count = 1;   // its records, header included
};

// The imported messages that the walk has passed: for each from name and
// subject, the newest.
struct ReplyIndex {
    std::unordered_map<std::string, OriginalMessage> newest;
};

// A name as the comparison sees it: trimmed, letters in capitals.
std::string comparableName(std::string_view name);
// A subject as the comparison sees it: trimmed, letters in capitals, one
// leading "RE:" or "(R)" and the blanks behind it removed.
std::string comparableSubject(std::string_view subject);

// Notes an imported message's header record; a later one of the same from
// name and subject takes the place of an earlier one.
void noteImported(ReplyIndex& index, const rbbs::Record& header, int record, int count);

// The newest noted message that the post of this header record
// answers, or none (no such message, or a post to "All").
std::optional<OriginalMessage> findOriginal(const ReplyIndex& index, const rbbs::Record& post);

// The MSGID that an imported message's text kept, or none: a text without
// the header-copy line (option U drops control lines, the MSGID's among
// them), without a MSGID line, or with one that is not well formed. `text`
// is every byte of the text records and `length` its textLength.
std::optional<std::string> keptMsgid(std::span<const std::uint8_t> text, std::size_t length);

// The longest MSGID that is taken into a REPLY line.
inline constexpr std::size_t kMaxMsgidLength = 128;

// A MSGID value as FTS-0009 writes it: an origin address, one blank and a
// serial of eight hexadecimal digits. The address is printable ASCII
// without blanks or double quotes, or a quoted text of printable ASCII in
// which a double quote is written twice. At most kMaxMsgidLength bytes, so
// nothing of it can end or open a line, or stand for anything but itself.
bool wellFormedMsgid(std::string_view value);

}  // namespace tw::exporter
