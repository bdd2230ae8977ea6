// The host's character set conversion: the C library's iconv where the host
// has one (host_file_iconv.cpp), Windows' own code page converters on Windows
// (host_conversion_windows.cpp), whose C runtime has none. A host with
// neither opens no conversion, and the callers take every text as it
// stands. Nothing outside this file and its sources knows which the host has.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tw::host {

// Owns one conversion between two sets named as iconv names them (a target
// with "//TRANSLIT" transliterates); closes it when it goes out of scope.
struct Conversion {
    void* handle = nullptr;  // none: no conversion was opened

    Conversion() = default;
    Conversion(const Conversion&) = delete;
    Conversion& operator=(const Conversion&) = delete;
    ~Conversion();
};

// False when the host cannot convert from that set to that one.
bool openConversion(Conversion& conversion, const char* to, const char* from);
bool isOpen(const Conversion& conversion);

// Runs all of in through the open conversion, from its initial state. Where
// the conversion cannot go on (an invalid or, at the end, incomplete
// sequence; a character the target lacks), replacement is written and skip
// bytes of the input are passed over.
std::string convert(const Conversion& conversion, std::string_view in, std::string_view replacement,
                    std::size_t skip);

}  // namespace tw::host
