// Format: docs/formats.md, section "The FidoNet stored message (`*.MSG`)", "Header".
// A FidoNet address: zone:net/node.point. The node's own address comes from
// the node line of the configuration (or an area's own address field); the
// destination of a netmail message from its address line.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tw::fido {

struct Address {
    std::int16_t zone = 1;
    std::int16_t net = 0;
    std::int16_t node = 0;
    std::int16_t point = 0;
};

inline bool operator==(const Address& a, const Address& b) {
    return a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point;
}

// The largest number a part of an address may hold.
inline constexpr int kHighestAddressPart = 32767;

// An address as it was written: which of the optional parts were there.
struct WrittenAddress {
    Address address;  // zone 1 and point 0 where they were not written
    bool zoneWritten = false;
    bool pointWritten = false;
};

// Reads [zone:]net/node[.point], strictly: every part decimal digits only,
// with blanks (spaces or tabs) allowed around it; zone and net 1 to 32767,
// node and point 0 to 32767. None for anything else: a missing or empty
// part, a sign, any other character, a second separator, a number out of
// range. The caller removes line ends and decides which parts it needs.
std::optional<WrittenAddress> parseAddress(std::string_view text);

}  // namespace tw::fido
