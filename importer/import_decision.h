// What the import does with one listed stored message that comes in
// (import_selection.h), decided from its bytes and the number it would get
// alone: append these records and mark this user's mail waiting, pass it
// over with this warning, or end the run with this error. The import step
// (message_import.h) reads the file, carries out the decision and owns the
// messages file, the users file and the directory.
#pragma once

#include <optional>
#include <string>

#include "common/base/bytes.h"
#include "importer/imported_text.h"
#include "importer/message_conversion.h"

namespace tw::importer {

// What the decision reads of the area and the run.
struct ImportRules {
    TextOptions text;           // options U and M
    bool optionC = false;       // text and header texts converted to code page 437
    std::string sysopName;      // the configuration's: mail to it, or to SYSOP,
    std::string sysopUserName;  // goes to the sysop's mailbox under this name
    std::string messagesFile;   // the messages file as configured, for the errors
};

enum class MessageAction {
    Import,  // append converted.records at the next free record, mark mailbox
    Skip,    // leave the stored message where it is; say the warning
    Stop,    // a number the board cannot hold: the run ends with the error
};

struct MessageDecision {
    MessageAction action = MessageAction::Skip;
    std::string said;  // Skip: the warning; Stop: the error; Import: empty
    // The conversion, once the message has come that far (Import, and a
    // Skip for a message too large once converted): its records and the
    // declared set this host could not convert.
    ConvertedMessage converted;
    std::string mailbox;  // Import: the user whose mail-waiting mark is set
};

// file is the stored message as the import reads it, up to its text's end
// (storedTextEnd), or none when it is too large to import
// (largestImportableSize); name is its file name, number the RBBS number it
// would be imported under. In this order: too large to read, shorter than
// its header, no stored message (storedMessageFault), a number outside 1 to
// 9999 (the one error), too large once converted; else it is imported.
MessageDecision decideStoredMessage(const std::optional<Bytes>& file, const std::string& name,
                                    int number, const ImportRules& rules);

}  // namespace tw::importer
