/*
 * Runs one message through a chain of checks, each of which makes the next one possible, and
 * returns at the first that fails. Only a message that passes them all is converted, and only a
 * converted one that fits gets a mailbox. Nothing is printed here: the wording travels back in the
 * decision.
 */
#include "importer/import_decision.h"

#include "common/format/message_header_record.h"
#include "common/format/stored_message.h"
#include "common/run/console.h"
#include "importer/directory_scan.h"

namespace tw::importer {

namespace {

// The action is left at its default, which is Skip.
MessageDecision skip(std::string warning) {
    MessageDecision decision;
    decision.said = std::move(warning);
    return decision;
}

std::string tooLargeWarning(const std::string& name) {
    return console::format("\nWarning: Fido Message File %s Too Large... Skipped\n", name.c_str());
}

// Both comparisons are exact, letter case included; any other addressee is returned unchanged.
std::string mailboxName(const ImportRules& rules, const std::string& addressee) {
    if (addressee == rules.sysopName || addressee == rbbs::kSysopAlias) return rules.sysopUserName;
    return addressee;
}

}  // namespace

MessageDecision decideStoredMessage(const std::optional<Bytes>& file, const std::string& name,
                                    int number, const ImportRules& rules) {
    // Must stay first, since every later step dereferences file.
    if (!file) return skip(tooLargeWarning(name));
    // Guards the header decoding below, whose result is dereferenced unchecked.
    if (file->size() < fido::kHeaderSize) {
        return skip(console::format("\nWarning: Fido Message File %s Too Short... Skipped\n",
                                    name.c_str()));
    }
    // A file that is no stored message is left where it is, for the sysop
    // to look at; no number goes to it.
    if (const auto fault = fido::storedMessageFault(*fido::decodeStoredMessageHeader(*file))) {
        return skip(notAStoredMessageWarning(name, *fault));
    }
    if (!fitsMessageNumber(number)) {
        MessageDecision decision;
        decision.action = MessageAction::Stop;
        decision.said = console::format(
            number < 1 ? "\nError: Message Number %i Out of Range for RBBS Messages File %s\n"
                       : "\nError: Message Number %i Too Large for RBBS Messages File %s\n",
            number, rules.messagesFile.c_str());
        return decision;
    }
    MessageDecision decision;
    decision.converted = convertStoredMessage(*file, number, rules.text, rules.optionC);
    // The action is still the default Skip here, but the conversion's result stays in the
    // decision.
    if (decision.converted.status == ConversionStatus::TooLarge) {
        decision.said = tooLargeWarning(name);
        return decision;
    }
    decision.action = MessageAction::Import;
    decision.mailbox = mailboxName(rules, decision.converted.addressee);
    return decision;
}

}  // namespace tw::importer
