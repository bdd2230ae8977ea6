// Test cases that a host cannot have, skipped there with the reason.
#pragma once

#include <gtest/gtest.h>

// Character set conversion is the C library's iconv; the Windows C runtime
// has none, so there option C takes every text as it stands.
#ifdef _WIN32
#define TW_SKIP_WITHOUT_ICONV() GTEST_SKIP() << "no iconv in this host's C library"
#else
#define TW_SKIP_WITHOUT_ICONV() static_cast<void>(0)
#endif
