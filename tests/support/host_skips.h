// Test cases that a host cannot have, skipped there with the reason.
#pragma once

#include <gtest/gtest.h>

// Character set conversion is the C library's iconv on Linux and Windows'
// own converters on Windows. Both give the same letter for every character
// that code page 437 has; for one that it lacks, iconv transliterates (into
// several letters where it must: "EUR", "...", Cyrillic letters as Latin
// ones) and Windows takes its best-fit tables, one letter at most. Cases
// that show iconv's transliteration run where the conversion is iconv.
#ifdef _WIN32
inline constexpr bool kIconvTransliteration = false;
#define TW_SKIP_WITHOUT_ICONV_TRANSLITERATION() \
    GTEST_SKIP() << "this host transliterates by Windows' best-fit tables"
#else
inline constexpr bool kIconvTransliteration = true;
#define TW_SKIP_WITHOUT_ICONV_TRANSLITERATION() static_cast<void>(0)
#endif
