// A FidoNet address: zone:net/node.point. The node's own address comes from
// the node line of the configuration (or an area's own address field); the
// destination of a netmail message from its address line.
#pragma once

#include <cstdint>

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

}  // namespace tw::fido
