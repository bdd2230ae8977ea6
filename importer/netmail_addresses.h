// The whole addresses of a received netmail message. The header holds only
// the net and node of origin and destination for certain; zones and points
// come from control lines of the text where the mail carries them
// (FTS-4001), else from the header's zone and point fields, which many
// mail programs leave 0:
//
//   0x01 "INTL " dest zone:net/node " " orig zone:net/node
//   0x01 "FMPT " origin point
//   0x01 "TOPT " destination point
//
// A control line begins at the start of the text or right behind a CR or
// LF; the first line of each kind counts, and one that does not read
// strictly (fido::parseAddress, digits only) counts as absent.
//
// Everything here works on bytes in memory; nothing touches a file.
#pragma once

#include <string>
#include <string_view>

#include "common/format/fido_address.h"
#include "common/format/stored_message.h"

namespace tw::importer {

// A zone of 0 is not known (no INTL, and a header zone field of 0).
struct NetmailAddresses {
    fido::Address origin;
    fido::Address destination;
    bool intl = false;  // an INTL line gave both zone:net/node
};

// INTL gives zone, net and node of both ends, FMPT and TOPT the points;
// without them the header's fields stand (a zone field of 0 is no zone).
NetmailAddresses netmailAddresses(const fido::StoredMessageHeader& header, std::string_view text);

// "zone:net/node", ".point" behind it when the point is not 0; without the
// zone when it is not known.
std::string addressText(const fido::Address& address);

// Netmail for this node: the destination's net and node are the own, its
// zone (where known) the own and its point the own (0 for a node). A header
// whose destination fields are all 0, in mail without INTL, names no node
// and counts as this node's.
bool isForThisNode(const fido::StoredMessageHeader& header, std::string_view text,
                   const fido::Address& own);

}  // namespace tw::importer
