// The tear line, Via line, origin line and SEEN-BY line of a native message.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/bytes.h"

namespace tw::exporter {

struct TrailerSettings {
    bool netmail = false;
    std::int16_t zone = 1;
    std::int16_t net = 0;
    std::int16_t node = 0;
    std::string directory;   // the area's directory as stored
    std::string originText;  // from the configuration, used without an ORIGIN file
    // Option I: the origin text is cut so that the whole origin line, address
    // included, holds at most kOriginLineLimit characters.
    bool fitOriginLine = false;
};

inline constexpr std::size_t kOriginLineLimit = 79;

// The trailer bytes that follow the body's final CR LF, without the NUL that
// ends the stored message. Reads the area's ORIGIN file afresh on each call.
Bytes buildTrailer(const TrailerSettings& settings);

// The name of an area's ORIGIN file: the directory as appendDirSeparator
// leaves it, then "ORIGIN" ("" -> "ORIGIN", "D:\" -> "D:\ORIGIN"). Never cut.
std::string originFileName(std::string_view directory);

}  // namespace tw::exporter
