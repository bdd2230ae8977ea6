// MSGID serials that this node never hands out twice.
//
// The serial file, beside the configuration file, holds the first serial
// not yet reserved, in two slots of 18 bytes: eight hexadecimal digits, a
// blank, the eight digits of its bitwise complement (a check), a line feed.
// A run reserves serials in blocks before it uses any of them: it writes the
// end of the new block into the slot that does not hold the current value
// and makes it durable, and only then hands the block out. A run that dies
// at any point therefore leaves either the old value (its new slot torn or
// unwritten: none of the block was used) or the new one; the next run
// starts behind whatever is valid. A block never starts below the clock's
// seconds since 1970, so that a lost or damaged file does not send serials
// back to 0.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace tw::exporter {

inline constexpr std::string_view kSerialFileName = "TWMSGID.DAT";
inline constexpr std::uint32_t kSerialBlock = 256;

struct SerialFile {
    std::string name;        // DOS form
    bool loaded = false;     // the file has been read in this run
    std::uint32_t next = 0;  // the next serial to hand out
    std::uint32_t end = 0;   // the end of the reserved block: next == end reserves more
    int freeSlot = 0;        // the slot the next reservation is written to
};

// The serial file that sits beside a configuration file named in DOS form.
std::string serialFileName(std::string_view configurationFile);

// The next serial. Reserves a new block when the last one is used up;
// fatal ("Can't Read MSGID Serial File", "Can't Write MSGID Serial File")
// when the file cannot be read or the reservation cannot be made durable,
// since a serial handed out then could come again.
std::uint32_t takeSerial(SerialFile& file, std::time_t now);

}  // namespace tw::exporter
