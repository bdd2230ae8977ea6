// FidoNet-to-RBBS conversion: one stored message becomes one RBBS message,
// a header record and its text records, appended at the next free record of
// the conference's messages file.
//
// The conversion itself is a pure function over bytes (convertStoredMessage);
// the import step (message_import.h) wraps it with the directory, the
// messages file and the users file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/base/bytes.h"
#include "common/format/record_format.h"
#include "common/format/stored_message.h"
#include "importer/imported_text.h"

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
ConvertedMessage convertStoredMessage(std::string_view file, int number, const TextOptions& options,
                                      bool optionC = false);

}  // namespace tw::importer
