// What the programs' messages say that depends on the host: the form in
// which they show names and configuration texts, and the host's own reasons
// for a refused file operation.
#pragma once

#include <string>
#include <string_view>
#ifdef _WIN32
#include <windows.h>
#endif

#include "common/base/bytes.h"

namespace tw::testing {

// A name or configuration text as messages show it: as the sysop wrote it
// where the host's names are case-sensitive, upper-cased (as the programs
// take it) on Windows.
inline std::string shownName(std::string_view written) {
#ifdef _WIN32
    return upperAscii(written);
#else
    return std::string(written);
#endif
}

// The host's reasons, as the messages end with them in parentheses. On
// Windows they are the system's message texts of the error codes, which
// differ between Windows and wine, without the full stop and line end.
#ifdef _WIN32
inline std::string systemText(DWORD error) {
    char text[512] = {};
    const DWORD length =
        ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                         0, text, sizeof text, nullptr);
    std::string message(text, length);
    while (!message.empty() && (message.back() == '\r' || message.back() == '\n' ||
                                message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    return message;
}
inline const std::string kNoSuchFileReason = systemText(ERROR_FILE_NOT_FOUND);
// A file created in a directory that is not there.
inline const std::string kNoSuchDirectoryReason = systemText(ERROR_PATH_NOT_FOUND);
inline const std::string kIsADirectoryReason = systemText(ERROR_ACCESS_DENIED);
#else
inline const std::string kNoSuchFileReason = "No such file or directory";
inline const std::string kNoSuchDirectoryReason = "No such file or directory";
inline const std::string kIsADirectoryReason = "Is a directory";
#endif

// A message with the reason in parentheses before its final line end, as
// every message about a refused file operation ends.
inline std::string withReason(std::string message, std::string_view reason) {
    const std::size_t end =
        !message.empty() && message.back() == '\n' ? message.size() - 1 : message.size();
    return message.insert(end, " (" + std::string(reason) + ")");
}

// The reason in parentheses at the end of a message's last line ("" when
// there is none), and the message without it: for refusals whose reason is
// the host's own choice.
inline std::string reasonOf(const std::string& message) {
    const std::size_t end =
        !message.empty() && message.back() == '\n' ? message.size() - 1 : message.size();
    if (end == 0 || message[end - 1] != ')') return "";
    const std::size_t open = message.rfind(" (", end);
    if (open == std::string::npos) return "";
    return message.substr(open + 2, end - 1 - (open + 2));
}
inline std::string withoutReason(const std::string& message) {
    const std::string reason = reasonOf(message);
    if (reason.empty()) return message;
    const std::size_t end = message.back() == '\n' ? message.size() - 1 : message.size();
    return message.substr(0, end - reason.size() - 3) + message.substr(end);
}

}  // namespace tw::testing
