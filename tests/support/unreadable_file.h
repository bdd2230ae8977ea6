// A listed ordinary file that cannot be opened for reading, for as long as
// this lives; made is false when this host cannot have one. On POSIX hosts
// the file has mode 000, or, since root reads those, is a link to a
// write-only attribute of /sys, which refuses even root; on Windows it is
// held open here with sharing denied.
#pragma once

#include <string>
#include <string_view>

#include "tests/support/host_texts.h"

namespace tw::testing {

struct Unreadable {
    bool made = false;
    int lock = -1;
    // Written into the file when it is a file of its own.
    Unreadable(const std::string& hostPath, std::string_view bytes);
    ~Unreadable();
    Unreadable(const Unreadable&) = delete;
    Unreadable& operator=(const Unreadable&) = delete;
};

// The host's reason when a program opens such a file.
#ifdef _WIN32
inline const std::string kUnreadableReason = systemText(ERROR_SHARING_VIOLATION);
#else
inline const std::string kUnreadableReason = "Permission denied";
#endif

}  // namespace tw::testing
