// The tear line, Via line, origin line and SEEN-BY line of a post.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "common/base/bytes.h"

namespace tw::exporter {

struct TrailerSettings {
    bool netmail = false;
    std::int16_t zone = 1;
    std::int16_t net = 0;
    std::int16_t node = 0;
    std::string origin;  // an echo area's origin text (areaOrigin)
    // Option I: the origin text is cut so that the whole origin line, address
    // included, holds at most kOriginLineLimit characters.
    bool fitOriginLine = false;
    // Option I in netmail: the Via line is a control line stamped with the
    // moment viaTime, in place of the text line " * Via".
    bool viaControlLine = false;
    std::time_t viaTime = 0;
};

inline constexpr std::size_t kOriginLineLimit = 79;

// The trailer bytes that follow the body's final CR LF, without the NUL that
// ends the stored message.
Bytes buildTrailer(const TrailerSettings& settings);

// The origin text of an echo area, read once for all its messages: the
// first line of the ORIGIN file in its directory, or the configured text
// when there is no such file; trimmed. Fatal when the file opens but cannot
// be read: "\nError: Can't Read Origin File %s\n".
std::string areaOrigin(std::string_view directory, std::string_view configured);

// The name of an area's ORIGIN file: the directory as appendDirSeparator
// leaves it, then "ORIGIN" ("" -> "ORIGIN", "D:\" -> "D:\ORIGIN"). Never cut.
std::string originFileName(std::string_view directory);

}  // namespace tw::exporter
