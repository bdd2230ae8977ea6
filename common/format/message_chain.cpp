/*
 * Steps through the message chain with the position held in the caller's ChainWalk. The caller
 * must read the record at walk.next before each takeLink, which trusts that the header it gets
 * came from there.
 */
#include "common/format/message_chain.h"

#include "common/base/console_text.h"
#include "common/format/message_header_record.h"

namespace tw::rbbs {

ChainWalk chainWalk(const Checkpoint& inForce, std::int64_t fileBytes) {
    return ChainWalk{inForce.firstHeader, chainEnd(inForce, fileBytes)};
}

ChainLink takeLink(ChainWalk& walk, const Record& header) {
    ChainLink link;
    link.record = walk.next;
    link.header = header;
    link.number = messageNumber(header);
    link.broken = link.number == 0;
    link.count = link.broken ? 1 : recordCount(header);
    walk.next += link.count;
    return link;
}

std::string brokenChainWarning(int r) {
    return console::format("\nWarning: Broken message chain at record %i... Ignored\n", r);
}

}  // namespace tw::rbbs
