/*
 * Finds where a message text ends by scanning backwards, so blanks and line ends inside it still
 * count.
 */
#include "common/format/message_text.h"

#include "common/format/record_format.h"

namespace tw::rbbs {

std::size_t textLength(std::span<const std::uint8_t> text) {
    std::size_t length = text.size();
    while (length > 0) {
        const std::uint8_t c = text[length - 1];
        if (c != ' ' && c != kLineEnd && c != 0) break;
        --length;
    }
    return length;
}

}  // namespace tw::rbbs
