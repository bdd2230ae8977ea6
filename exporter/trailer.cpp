#include "exporter/trailer.h"

#include <optional>
#include <string>

#include "common/base/dos_directory.h"
#include "common/base/fatal.h"
#include "common/base/text_fields.h"
#include "common/host/host_file.h"
#include "common/run/configuration.h"
#include "common/run/console.h"
#include "common/run/version.h"
#include "exporter/control_lines.h"

namespace tw::exporter {

namespace {

// The origin text is the first line of the ORIGIN file as a line read with a
// 255-byte buffer holds it: at most 254 characters of the text-mode stream.
constexpr std::size_t kOriginLineMax = 254;
// Raw bytes that always cover those characters: a byte-order mark in front,
// each character at most a CR LF pair, and one more byte that tells whether
// a final CR pairs with a line feed.
constexpr std::size_t kByteOrderMarkSize = 3;
constexpr std::size_t kOriginRawBytes = kByteOrderMarkSize + 2 * kOriginLineMax + 2;

constexpr std::string_view kOriginFileName = "ORIGIN";
constexpr std::string_view kOriginPrefix = " * Origin: ";

// The first line of the ORIGIN file, or none when the file does not open.
// A file that opens but holds nothing gives the empty text: the file, not the
// configuration, is the area's choice of origin.
std::optional<std::string> readOriginLine(const std::string& fileName) {
    host::File file;
    if (!host::openFile(file, fileName, host::OpenMode::ReadBinary)) return std::nullopt;
    std::string raw(kOriginRawBytes, '\0');
    const host::ReadResult got = host::readAt(file, 0, raw.data(), raw.size());
    if (got.failed)
        fail(console::withReason("\nError: Can't Read Origin File " + fileName + "\n", got.reason));
    raw.resize(got.count);
    host::closeFile(file);

    // Sysops edit the file as they edit the configuration file, and it is
    // read the same way: a byte-order mark or a Ctrl-Z is no origin text.
    std::string line(text::editedText(host::textModeBytes(raw)));
    if (line.size() > kOriginLineMax) line.resize(kOriginLineMax);
    // The line feed becomes the text's end; a NUL read from the file ends it too.
    const std::size_t end = line.find_first_of(std::string_view("\n\0", 2));
    if (end != std::string::npos) line.resize(end);
    return line;
}

}  // namespace

std::string originFileName(std::string_view directory) {
    std::string name(directory);
    dos::appendDirSeparator(name);
    name += kOriginFileName;
    return name;
}

std::string areaOrigin(std::string_view directory, std::string_view configured) {
    std::string origin =
        readOriginLine(originFileName(directory)).value_or(std::string(configured));
    text::trimText(origin);
    return origin;
}

Bytes buildTrailer(const TrailerSettings& settings) {
    const std::string version = kVersionText;
    if (settings.netmail && settings.viaControlLine) {
        return "\r\n---\r\n" +
               viaLine({settings.zone, settings.net, settings.node, 0}, settings.viaTime);
    }
    if (settings.netmail) return "\r\n---\r\n * Via Tidewick v" + version + "\r\n";
    std::string origin = settings.origin;
    const std::string net = std::to_string(settings.net);
    const std::string node = std::to_string(settings.node);
    const std::string address = " (" + std::to_string(settings.zone) + ":" + net + "/" + node + ")";
    if (settings.fitOriginLine) {
        const std::size_t room = kOriginLineLimit - kOriginPrefix.size() - address.size();
        if (origin.size() > room) {
            origin.resize(room);
            text::trimText(origin);  // no blank left in front of the address
        }
    }
    return "\r\n--- Tidewick v" + version + "\r\n" + std::string(kOriginPrefix) + origin + address +
           "\r\nSEEN-BY: " + net + "/" + node + "\r\n\r\n";
}

}  // namespace tw::exporter
