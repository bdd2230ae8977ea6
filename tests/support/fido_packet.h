// FTS-0001 type-2 packets for tests that exchange mail with a FidoNet tosser.
//
// A packet is a 58-byte packet header, packed messages one after another and
// a closing 16-bit zero. A packed message is a 14-byte message header (type
// 2, origin and destination node and net, attribute, cost), the 20-byte date
// field, then the NUL-terminated to name, from name, subject and text. An
// echomail text begins with the line "AREA:<tag>".
//
// The writer produces a plain type-2 packet with the zones in the places
// that type-2+ readers use (offsets 34 and 36). The reader also understands
// the type-2+ header that tossers write (capability word, zones at 46 and
// 48). Offsets are written out here, independently of the product's code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tw::testing {

struct FidoAddress {
    int zone = 0;
    int net = 0;
    int node = 0;
    int point = 0;
};

struct PacketHeader {
    FidoAddress origin;
    FidoAddress destination;
    int year = 1991;
    int month = 2;  // 0 = January, as the packet stores it
    int day = 5;
    int hour = 14;
    int minute = 22;
    int second = 7;
    std::string password;              // at most 8 bytes
    std::uint16_t capabilityWord = 0;  // reader: 0 for a plain type-2 packet
};

struct PackedMessage {
    int origNode = 0;
    int destNode = 0;
    int origNet = 0;
    int destNet = 0;
    std::uint16_t attribute = 0;
    std::uint16_t cost = 0;
    std::string date = "05 Mar 91  14:22:07";  // at most 19 characters
    std::string to;
    std::string from;
    std::string subject;
    std::string area;  // echomail tag; empty for netmail
    std::string text;  // the text after the AREA line, as carried (CR line ends)
};

struct Packet {
    PacketHeader header;
    std::vector<PackedMessage> messages;
};

// The packet's bytes: header, every message (with "AREA:<tag>\r" in front of
// the text of an echo message), closing zero word.
std::string writePacket(const Packet& packet);

// Decodes a whole packet. Throws std::runtime_error when the bytes are not a
// well-formed packet (short header, unknown message type, a field or the
// text without its NUL, no closing zero word).
Packet readPacket(std::string_view bytes);

// The lines of a text: split at CR, every LF dropped, no empty last line for
// a text that ends with CR.
std::vector<std::string> textLines(std::string_view text);

}  // namespace tw::testing
