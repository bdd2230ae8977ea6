/*
 * Returns message texts as strings: format measures before it writes, and the small helpers add a
 * reason, a count or a plural ending.
 */
#include "common/base/console_text.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace tw::console {

std::string format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    va_list copy;
    va_copy(copy, args);
    // This pass only measures. It uses up its va_list, so it gets the copy and args stays fresh
    // for the second pass.
    const int size = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string out;
    if (size > 0) {
        // One byte more for the NUL that vsnprintf writes; assign leaves it out of the result.
        std::vector<char> buffer(static_cast<std::size_t>(size) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), fmt, args);
        out.assign(buffer.data(), static_cast<std::size_t>(size));
    }
    va_end(args);
    return out;
}

std::string withReason(std::string message, std::string_view reason) {
    if (reason.empty()) return message;
    const std::size_t end = message.ends_with('\n') ? message.size() - 1 : message.size();
    message.insert(end, " (" + std::string(reason) + ")");
    return message;
}

std::string countText(int n) { return n <= 0 ? "No" : std::to_string(n); }

const char* pluralEnding(int n) { return (n == 0 || n > 1) ? "s" : ""; }

}  // namespace tw::console
