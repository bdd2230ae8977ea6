// FidoNet-to-RBBS conversion: one stored message becomes one RBBS message,
// a header record and its text records, appended at the next free record of
// the conference's messages file.
//
// The conversion itself is a pure function over bytes (convertStoredMessage);
// importNewMessages wraps it with the directory, the messages file and the
// users file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "common/configuration.h"
#include "common/messages_file.h"
#include "common/record_format.h"
#include "common/stored_message.h"
#include "importer/directory_scan.h"
#include "importer/imported_text.h"
#include "importer/users_file.h"

namespace tw::importer {

// Each RBBS message is assembled in a buffer of this size: its header record
// and text records, the blank padding of the last record included.
inline constexpr std::size_t kOutputBufferSize = 32767;

// The largest stored message the import reads. A file is too large to
// import when its text (up to its first NUL, storedTextEnd) reaches beyond
// this; it is then skipped without being read further. Without options U
// and C every byte of the text gives at least one byte of the RBBS
// message, the header-copy line takes at least 192 bytes and the final
// line-end group, besides the text's own line-end bytes, 4, and a message
// fits in 255 records (32640 bytes, the whole records of the output
// buffer) with its 128-byte header record: so no text ending beyond 190 +
// 32640 - 128 - 192 - 4 = 32506 bytes fits, and the bound is exact. Options U
// and C shrink the text by no fixed ratio (trailing blanks and control
// lines dropped, line ends merged, characters of several bytes converted
// to one): there the bound is 1 MiB, which a message only fits by losing
// more than 31 of every 32 bytes.
std::int64_t largestImportableSize(bool optionU, bool optionC);

// The header record's time, import mark, blank and date: "hh:mm;ss mm-dd-yy".
inline constexpr std::size_t kDateTimeTextWidth = 17;
static_assert(rbbs::kHeaderTime + kDateTimeTextWidth == rbbs::kHeaderSubject);

// Rewrites the 72-byte subject field in place: at most 71 characters, upper
// case, leading blanks gone, any run of "(R)" and "RE:" prefixes folded into
// one "(R)". REQUIRES: field has 72 bytes.
void foldReplySubject(std::uint8_t* field);

// Blanks field[p] to field[width - 1] where " OF " (looked for first) or else
// " @ " begins at p < width. The marker is matched within field.size(), so a
// caller whose field is followed by a blank passes that blank along.
void cutNameAtMarker(std::string& field, std::size_t width);

// The 17 characters written at offset 58 of the header record, parsed from
// the date field of the stored message's header (numbers that begin near the
// end of the field are read on into the header bytes behind it).
std::string importedDateTime(const fido::StoredMessageHeader& header);

// The message number field holds four digits (its leading blank is the
// status byte); numbers outside 1 to 9999 are refused.
bool fitsMessageNumber(int number);

// The header record of an imported message, without the record count.
// addressee receives the to name as the users file knows it.
rbbs::Record buildHeaderRecord(const fido::StoredMessageHeader& header, int number,
                               std::string& addressee);

// Where a stored message's text ends: at its first NUL (the bytes behind
// it, left by an editor or padding, are no text), or at the end of a file
// that holds none. At least 190 unless the file is shorter.
std::size_t storedTextEnd(std::string_view file);

// The text of a stored message file as the import takes it: the bytes from
// offset 190 up to storedTextEnd, as received (empty for a file of no more
// than the header).
std::string storedTextOf(std::string_view file);

enum class ConversionStatus {
    Converted,
    TooShort,        // shorter than the 190-byte header: not imported
    TooLarge,        // would not fit the output buffer: not imported
    NumberTooLarge,  // the number does not fit the header record
};

struct ConvertedMessage {
    ConversionStatus status = ConversionStatus::Converted;
    Bytes records;          // header record and text records, a multiple of 128 bytes
    int recordCount = 0;    // records.size() / 128, also written at offset 116
    std::string addressee;  // upper case, cut at a name marker, trimmed
    // Option C: the declared character set that this host cannot convert;
    // the message was taken as it is. Empty otherwise.
    std::string unconvertedCharset;
};

// Converts the whole stored message file under the RBBS number. Accepts any
// bytes: never reads outside file and never builds more than the output
// buffer holds. With optionC the text and the from, to and subject are
// first converted to code page 437 by the set the text declares, so that
// the names, the subject and the line-wrapping work on the board's
// characters; the header-copy line keeps the header bytes as received.
ConvertedMessage convertStoredMessage(std::string_view file, int number,
                                      const TextOptions& options, bool optionC = false);

// What importNewMessages works with; the driver owns all of it.
struct ImportArea {
    rbbs::MessagesFile& messages;
    UsersFile* users;  // none when the area names no users file
    const config::Configuration& configuration;
    config::RunSwitches& switches;  // noUserMarks may be set here
    std::string directory;
    bool netmail = false;  // option M
    bool optionF = false;  // keep the stored messages, import under their own numbers
    bool optionU = false;
    bool optionC = false;  // text and header texts converted to code page 437
    // Option F: the highest number among the imported messages on the chain
    // when the area was opened (0: none). Imported messages keep their
    // stored messages' numbers and the import takes the directory in
    // ascending order, so every stored message numbered up to it has come
    // onto the board (or could not); the new ones are those above it. The
    // conference's highest number is no such bound: a caller's post raises
    // it, and the tosser may give the next stored message the same number.
    int importedHighest = 0;
};

struct ImportOutcome {
    int imported = 0;
    // Option F: the highest number the selection started from, and the
    // numbers of the stored messages that this run brought onto the board.
    int entryHighest = 0;
    std::vector<int> importedNumbers;
    // The stored messages that are now RBBS messages and leave the directory
    // (none under option F). The driver deletes them only after record 1 on
    // disk reaches their RBBS messages, so that a run that dies in between
    // at worst imports a message twice and never loses one.
    std::vector<std::string> importedFiles;
};

// Imports the listed stored messages of the area, raising messageTally for
// each. Prints only warnings; fatal on a stored message that cannot be
// opened, a number that does not fit, or a file size that cannot be changed.
ImportOutcome importNewMessages(ImportArea& area, const NewMessageList& list, int scanCount,
                                int& messageTally);

// Option F: whether a new message of the list (numbered above the
// importedHighest, not waiting behind outgoing mail) passes the import's
// own tests, so that this run brings at least one message onto the board.
// Reads the new messages in ascending order up to the first that does.
// Fatal like the import on a stored message that cannot be read.
bool anyNewMessageImports(const ImportArea& area, const NewMessageList& list, int scanCount);

// Option F, before the trim (eliminateOldMessages): clears the flag of
// every listed message that is not on the board, so that the trim neither
// counts nor deletes it. Above the entry highest that is each one this run
// did not import (skipped, or waiting behind outgoing mail); at or below it
// each one the import cannot take (too large, or refused otherwise by
// convertStoredMessage), which was skipped when it was new. Those are read
// and converted again only when the trim has anything to delete. Fatal like
// the import on a stored message that cannot be read.
void unflagMessagesOffTheBoard(const ImportArea& area, NewMessageList& list, int scanCount,
                               int maxMessages, const ImportOutcome& outcome);

// Deletes the imported stored messages and, when firstIsNoMessage (an echo
// area whose 1.MSG the tosser does not own), the file 1.MSG.
void removeImportedFiles(const std::string& directory, const std::vector<std::string>& files,
                         bool firstIsNoMessage);

}  // namespace tw::importer
