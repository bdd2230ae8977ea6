// Test fixtures for the board's files and the FidoNet stored messages, built
// byte by byte.
//
// Everything here is written independently of the product's writers (no
// putNumber, no writeLe16, no record_format.h constants), so that a test
// that compares product output with these images checks the layout rather
// than restating the code. Offsets are written out as literals on purpose.
//
// All images are std::string byte buffers; record images are exactly 128
// bytes, stored-message headers exactly 190 bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tw::testing {

// ---------------------------------------------------------------------------
// RBBS messages file

inline constexpr std::size_t kBoardRecordSize = 128;
inline constexpr char kTextLineEnd = '\xE3';  // ends every RBBS text line
inline constexpr std::uint8_t kActiveByte = 0xE1;
inline constexpr std::uint8_t kKilledByte = 0xE2;

// 128 blanks.
std::string blankRecord();

// Decimal text as the board's number writer forms it: " 57", " 0", "-3".
std::string boardNumber(int value);

// Record 1: the five numbers written blank-padded at offsets 0 (width 8),
// 67 (7), 74 (7), 81 (7) and 88 (7), each as boardNumber(value); every
// other byte is `filler` (default blank), so tests can see that bytes the
// programs do not own are carried through.
std::string checkpointRecord(int highest, int firstHeader, int nextFree, int lastRecord,
                             int capacity, char filler = ' ');

// One RBBS message as it stands in the messages file.
struct RbbsMessage {
    int number = 1;                       // written at offset 1, left-justified, e.g. "57  "
    char status = ' ';                    // offset 0: ' ' public, '*' private
    std::string from = "JOHN DOE";        // offset 5, blank padded to 31
    std::string to = "ALL";               // offset 36, blank padded to 22
    std::string time = "12:34";           // offset 58, blank padded to 8
    std::string date = "03-05-91";        // offset 67, blank padded to 8
    std::string subject = "HELLO";        // offset 75, blank padded to 25
    std::string password;                 // offset 100, blank padded to 15
    bool imported = false;                // ';' at offset 63 (over the time field)
    std::uint8_t activity = kActiveByte;  // offset 115
    std::string text;                     // text records; lines end with kTextLineEnd
    // Raw text of the record-count field (offset 116, blank padded to 4)
    // instead of the computed count, e.g. "    " or "0" or "99".
    std::optional<std::string> recordCountText;
    // Raw text of the number field (offset 1, blank padded to 4) instead of
    // the number, e.g. "    " for a record that is no header.
    std::optional<std::string> numberText;
};

// Records the message occupies: 1 + ceil(text.size() / 128).
int recordCountOf(const RbbsMessage& message);

// The header record alone (128 bytes). Text fields are cut to their width;
// the number and the record-count text are written in full, so a number of
// five digits runs into the from name (tests of the read rules rely on
// that). Bytes 120-121 are NUL, 122-127 blank.
std::string headerRecord(const RbbsMessage& message);

// Header record plus the text padded with blanks to whole records.
std::string messageRecords(const RbbsMessage& message);

// A marker record: the text, one NUL, blanks to 128 bytes.
std::string markerRecord(std::string_view text);
// "* Tidewick High Water Mark" and "* Start Importing At %i" as marker records.
std::string highWaterMarkRecord();
std::string startImportingRecord(int number);

// A whole messages file: record 1, then `chain` (any concatenation of
// messageRecords / raw records) from record 2 on, then `atNextFree` (one
// record, or empty for none), then blank records up to and including
// lastRecord. Record 1 says first header 2, next free 2 + chain records,
// the given highest, lastRecord and capacity.
// REQUIRES: chain and atNextFree are whole records; lastRecord covers them
// (a smaller lastRecord is written into record 1 but the records still are).
std::string messagesFileImage(std::string_view chain, int highest, int lastRecord,
                              std::string_view atNextFree = {}, int capacity = 0);

// Convenience: the chain of the given messages, highest = the largest number
// (0 for none), capacity = messages + 20, lastRecord = next free record when
// 0 is given.
struct MessagesFileLayout {
    std::vector<RbbsMessage> messages;
    int lastRecord = 0;
    std::string atNextFree;  // a marker record, or empty
};
std::string messagesFileImage(const MessagesFileLayout& layout);
// Record number of the next free record of a layout (2 + records of the chain).
int nextFreeOf(const MessagesFileLayout& layout);

// Record n (1-based) of a file image; empty when the image is too short.
std::string recordOf(std::string_view image, int n);

// ---------------------------------------------------------------------------
// Reading a messages file back, and writing to it as the board does

// One message on the chain of a messages file: its header record and the
// text records that the header's record count gives it, cut at the next
// free record and at the end of the file.
struct ChainMessage {
    int record = 0;
    int number = 0;
    std::string bytes;
    bool imported() const { return bytes.size() > 63 && bytes[63] == ';'; }
    bool active() const {
        return bytes.size() > 115 && static_cast<unsigned char>(bytes[115]) == kActiveByte;
    }
};

struct Chain {
    int highest = 0, firstHeader = 0, nextFree = 0, lastRecord = 0;
    int brokenRecords = 0;  // records on the chain whose number reads as 0
    std::vector<ChainMessage> messages;
    std::string atNextFree;  // the record at the next free record, or empty
};

// The board's number rule: blanks skipped, optional sign, digits.
int boardNumberAt(std::string_view bytes, std::size_t offset);
// Walks the chain of a messages file image as both programs do.
Chain readChain(std::string_view image);

// A caller enters a message: it goes to the next free record of the file
// at hostPath with the next number, and the checkpoint's next free record,
// highest number and (when it grows) last record move on.
void enterNativeMessage(const std::string& hostPath, RbbsMessage message);

// ---------------------------------------------------------------------------
// RBBS users file

struct UserRecord {
    std::string name;        // offset 0, blank padded to 31 (upper case by convention)
    std::uint8_t flags = 0;  // offset 57; 0x02 is the mail-waiting bit
    char filler = '.';       // every other byte, to show they are kept
};

// recordCount records of 128 bytes; record n (1-based) holds the user given
// for it, every other record is 128 blanks (an empty slot).
std::string usersFileImage(int recordCount, const std::vector<std::pair<int, UserRecord>>& users);

// ---------------------------------------------------------------------------
// FidoNet stored message

inline constexpr std::size_t kStoredHeaderSize = 190;

struct StoredMessage {
    std::string from = "John Doe";             // offset 0, field 36
    std::string to = "All";                    // offset 36, field 36
    std::string subject = "Hello";             // offset 72, field 72
    std::string date = "05 Mar 91  14:22:07";  // offset 144, field 20
    // The 16-bit fields, written low byte first.
    std::uint16_t timesRead = 0;  // 164
    std::uint16_t destNode = 0;   // 166
    std::uint16_t origNode = 0;   // 168
    std::uint16_t cost = 0;       // 170
    std::uint16_t origNet = 0;    // 172
    std::uint16_t destNet = 0;    // 174
    std::uint16_t destZone = 0;   // 176
    std::uint16_t origZone = 0;   // 178
    std::uint16_t destPoint = 0;  // 180
    std::uint16_t origPoint = 0;  // 182
    std::uint16_t replyTo = 0;    // 184
    std::uint16_t attribute = 0;  // 186
    std::uint16_t nextReply = 0;  // 188
    // Byte written after each text's NUL to the end of its field (NUL keeps
    // the field clean; anything else is garbage the readers must ignore).
    // A text of the field's width or longer is cut to the width and has no NUL.
    char garbage = '\0';
    std::string body;  // the bytes from offset 190 on, written as given
};

// The 190-byte header. A text longer than its field is cut to the field.
std::string storedHeader(const StoredMessage& message);
// Header plus body.
std::string storedMessageImage(const StoredMessage& message);

}  // namespace tw::testing
