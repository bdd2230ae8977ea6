/*
 * Turns a Packet into the bytes of a type-2 packet and back, and splits message text into lines.
 * Both directions use the same low-byte-first word helpers and the same fixed offsets, so a change
 * of layout has to be made in writePacket and readPacket alike. The writer fills a zeroed header
 * in place and then appends the messages; the reader checks the length before each fixed-size part
 * and moves a position through the rest. Malformed input ends in a std::runtime_error, and no
 * partial packet is returned.
 */
#include "tests/support/fido_packet.h"

#include <stdexcept>

namespace tw::testing {
namespace {

constexpr std::size_t kPacketHeaderSize = 58;
constexpr std::size_t kMessageHeaderSize = 14;
constexpr std::size_t kPacketDateSize = 20;
constexpr int kPacketVersion = 2;
constexpr int kPackedMessageType = 2;
constexpr std::string_view kAreaPrefix = "AREA:";

// Overwrites two bytes, low byte first, so out must already reach offset + 2. The value 250 is
// stored as FA 00; bits above the sixteenth are dropped.
void putWord(std::string& out, std::size_t offset, int value) {
    out[offset] = static_cast<char>(value & 0xFF);
    out[offset + 1] = static_cast<char>((value >> 8) & 0xFF);
}

void appendWord(std::string& out, int value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

// The casts keep a byte of 0x80 or more from being sign-extended where char is signed: FA 00 must
// give 250, not -6. The caller makes sure that both bytes exist.
int wordAt(std::string_view bytes, std::size_t offset) {
    return static_cast<std::uint8_t>(bytes[offset]) |
           (static_cast<std::uint8_t>(bytes[offset + 1]) << 8);
}

void appendText(std::string& out, std::string_view text) {
    out.append(text);
    out.push_back('\0');
}

// A NUL-terminated text from position on; position moves behind the NUL.
std::string takeText(std::string_view bytes, std::size_t& position, std::string_view what) {
    // The search also fails when position is already at the end of the bytes, so a packet cut off
    // between two fields is reported here.
    const std::size_t end = bytes.find('\0', position);
    if (end == std::string_view::npos)
        throw std::runtime_error("packet: " + std::string(what) + " has no NUL");
    std::string text(bytes.substr(position, end - position));
    position = end + 1;
    return text;
}

}  // namespace

std::string writePacket(const Packet& packet) {
    const PacketHeader& h = packet.header;
    // Offsets not set below stay zero. With a zero capability word, readPacket takes the zones
    // from 34 and 36; the points of the addresses are not written and read back as 0.
    std::string out(kPacketHeaderSize, '\0');
    putWord(out, 0, h.origin.node);
    putWord(out, 2, h.destination.node);
    putWord(out, 4, h.year);
    putWord(out, 6, h.month);
    putWord(out, 8, h.day);
    putWord(out, 10, h.hour);
    putWord(out, 12, h.minute);
    putWord(out, 14, h.second);
    putWord(out, 18, kPacketVersion);
    putWord(out, 20, h.origin.net);
    putWord(out, 22, h.destination.net);
    // Replaces as many bytes as it inserts, so the header keeps its size and later offsets hold.
    // "abc" fills three bytes and leaves five NULs; a longer password is cut to eight bytes.
    out.replace(26, h.password.size() < 8 ? h.password.size() : 8, h.password.substr(0, 8));
    putWord(out, 34, h.origin.zone);
    putWord(out, 36, h.destination.zone);

    for (const PackedMessage& m : packet.messages) {
        appendWord(out, kPackedMessageType);
        appendWord(out, m.origNode);
        appendWord(out, m.destNode);
        appendWord(out, m.origNet);
        appendWord(out, m.destNet);
        appendWord(out, m.attribute);
        appendWord(out, m.cost);
        // Cutting to 19 characters before padding to 20 leaves at least one NUL at the end of the
        // field.
        std::string date = m.date.substr(0, kPacketDateSize - 1);
        date.resize(kPacketDateSize, '\0');
        out.append(date);
        appendText(out, m.to);
        appendText(out, m.from);
        appendText(out, m.subject);
        std::string text;
        if (!m.area.empty()) text = std::string(kAreaPrefix) + m.area + "\r";
        text += m.text;
        appendText(out, text);
    }
    appendWord(out, 0);
    return out;
}

Packet readPacket(std::string_view bytes) {
    // This one check covers every fixed offset read from the header, the highest being the word at
    // 52.
    if (bytes.size() < kPacketHeaderSize) throw std::runtime_error("packet: short header");
    Packet packet;
    PacketHeader& h = packet.header;
    if (wordAt(bytes, 18) != kPacketVersion) throw std::runtime_error("packet: not type 2");
    h.origin.node = wordAt(bytes, 0);
    h.destination.node = wordAt(bytes, 2);
    h.year = wordAt(bytes, 4);
    h.month = wordAt(bytes, 6);
    h.day = wordAt(bytes, 8);
    h.hour = wordAt(bytes, 10);
    h.minute = wordAt(bytes, 12);
    h.second = wordAt(bytes, 14);
    h.origin.net = wordAt(bytes, 20);
    h.destination.net = wordAt(bytes, 22);
    const std::string_view password = bytes.substr(26, 8);
    // A password that fills all eight bytes has no NUL; find then returns npos and substr keeps
    // the whole field.
    h.password = std::string(password.substr(0, password.find('\0')));
    h.capabilityWord = static_cast<std::uint16_t>(wordAt(bytes, 44));
    const int validation = wordAt(bytes, 40);
    // The word at 40 must be the capability word with its bytes swapped: 0x0001 goes with 0x0100.
    // Without that match the bytes from 46 on are not taken as zones and points.
    const bool typeTwoPlus =
        (h.capabilityWord & 0x0001) != 0 &&
        validation == (((h.capabilityWord & 0xFF) << 8) | (h.capabilityWord >> 8));
    if (typeTwoPlus) {
        h.origin.zone = wordAt(bytes, 46);
        h.destination.zone = wordAt(bytes, 48);
        h.origin.point = wordAt(bytes, 50);
        h.destination.point = wordAt(bytes, 52);
    } else {
        h.origin.zone = wordAt(bytes, 34);
        h.destination.zone = wordAt(bytes, 36);
    }

    std::size_t position = kPacketHeaderSize;
    for (;;) {
        // Checked on each round, since the messages carry no count and only a zero word ends them.
        // Bytes behind that word are ignored.
        if (position + 2 > bytes.size()) throw std::runtime_error("packet: no closing zero word");
        const int type = wordAt(bytes, position);
        if (type == 0) break;
        if (type != kPackedMessageType) throw std::runtime_error("packet: unknown message type");
        // Covers the 34 bytes of message header and date together, so the reads up to the first
        // name need no further check.
        if (position + kMessageHeaderSize + kPacketDateSize > bytes.size())
            throw std::runtime_error("packet: short message header");
        PackedMessage m;
        m.origNode = wordAt(bytes, position + 2);
        m.destNode = wordAt(bytes, position + 4);
        m.origNet = wordAt(bytes, position + 6);
        m.destNet = wordAt(bytes, position + 8);
        m.attribute = static_cast<std::uint16_t>(wordAt(bytes, position + 10));
        m.cost = static_cast<std::uint16_t>(wordAt(bytes, position + 12));
        position += kMessageHeaderSize;
        const std::string_view dateField = bytes.substr(position, kPacketDateSize);
        m.date = std::string(dateField.substr(0, dateField.find('\0')));
        position += kPacketDateSize;
        m.to = takeText(bytes, position, "to name");
        m.from = takeText(bytes, position, "from name");
        m.subject = takeText(bytes, position, "subject");
        std::string text = takeText(bytes, position, "text");
        // In "AREA:TIDE.TEST\rHello" the CR is at index 14, so the tag is the 9 characters from
        // index 5, and erasing 15 leaves "Hello". Without a CR the whole rest is the tag and the
        // text becomes empty.
        if (text.starts_with(kAreaPrefix)) {
            const std::size_t lineEnd = text.find('\r');
            m.area = text.substr(kAreaPrefix.size(), lineEnd == std::string::npos
                                                         ? std::string::npos
                                                         : lineEnd - kAreaPrefix.size());
            text.erase(0, lineEnd == std::string::npos ? text.size() : lineEnd + 1);
        }
        m.text = std::move(text);
        packet.messages.push_back(std::move(m));
    }
    return packet;
}

std::vector<std::string> textLines(std::string_view text) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        // Skipping LF makes CR LF count as one line end. "a\r\n\r\nb" gives "a", an empty line and
        // "b"; the last has no CR and is added after the loop.
        if (c == '\n') continue;
        if (c == '\r') {
            lines.push_back(line);
            line.clear();
        } else {
            line.push_back(c);
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace tw::testing
