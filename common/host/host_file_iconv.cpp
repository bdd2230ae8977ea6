/*
 * Converts text between character sets through iconv when iconv.h is present, and otherwise builds
 * fallbacks that open nothing and hand text back unchanged. openConversion keeps iconv's
 * descriptor in the handle, convert runs on it and the destructor gives it back. A null handle
 * means closed throughout. The descriptor carries conversion state, so one Conversion can serve
 * only one convert at a time.
 */
#include "common/host/host_file_iconv.h"

#include <algorithm>
#include <cerrno>

#if __has_include(<iconv.h>)
#include <iconv.h>
#define TW_HAVE_ICONV 1
#endif

namespace tw::host {

#ifdef TW_HAVE_ICONV

namespace {

iconv_t descriptor(const Conversion& conversion) { return static_cast<iconv_t>(conversion.handle); }

}  // namespace

Conversion::~Conversion() {
    if (isOpen(*this)) ::iconv_close(descriptor(*this));
}

bool openConversion(Conversion& conversion, const char* to, const char* from) {
    // An object can be opened again: the old descriptor is closed and the handle cleared first, so
    // a failed open leaves it closed instead of holding a freed descriptor.
    if (isOpen(conversion)) ::iconv_close(descriptor(conversion));
    conversion.handle = nullptr;
    const iconv_t opened = ::iconv_open(to, from);
    if (opened == reinterpret_cast<iconv_t>(-1)) return false;
    conversion.handle = static_cast<void*>(opened);
    return true;
}

bool isOpen(const Conversion& conversion) { return conversion.handle != nullptr; }

std::string convert(const Conversion& conversion, std::string_view in, std::string_view replacement,
                    std::size_t skip) {
    if (!isOpen(conversion)) return std::string(in);
    const iconv_t handle = descriptor(conversion);
    ::iconv(handle, nullptr, nullptr, nullptr, nullptr);
    // A first guess only: ten input bytes get 36 bytes of room, and the buffer doubles when iconv
    // reports E2BIG.
    std::string out(in.size() * 2 + 16, '\0');
    std::size_t used = 0;
    // iconv's interface takes a non-const input pointer but never writes
    // through it.
    char* inPointer = const_cast<char*>(in.data());
    std::size_t inLeft = in.size();
    bool flushed = false;
    while (!flushed) {
        // Worked out anew each round, since a resize may have moved the buffer.
        char* outPointer = out.data() + used;
        std::size_t outLeft = out.size() - used;
        const std::size_t result = inLeft > 0
                                       ? ::iconv(handle, &inPointer, &inLeft, &outPointer, &outLeft)
                                       : ::iconv(handle, nullptr, nullptr, &outPointer, &outLeft);
        used = out.size() - outLeft;
        if (result != static_cast<std::size_t>(-1)) {
            flushed = inLeft == 0;
            continue;
        }
        // iconv has already moved the input pointer past what it converted, so the next round goes
        // on from there.
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        if (inLeft == 0) break;  // nothing left that could be converted
        if (out.size() - used < replacement.size()) out.resize(out.size() * 2 + replacement.size());
        out.replace(used, replacement.size(), replacement);
        used += replacement.size();
        // Bounded by what is left, or inLeft would wrap around. The loop gets past a bad sequence
        // only by this step, so skip must be at least 1.
        const std::size_t passed = std::min(skip, inLeft);
        inPointer += passed;
        inLeft -= passed;
    }
    out.resize(used);
    return out;
}

#else

Conversion::~Conversion() = default;

bool openConversion(Conversion& conversion, const char*, const char*) {
    conversion.handle = nullptr;
    return false;
}

bool isOpen(const Conversion&) { return false; }

std::string convert(const Conversion&, std::string_view in, std::string_view, std::size_t) {
    return std::string(in);
}

#endif

}  // namespace tw::host
