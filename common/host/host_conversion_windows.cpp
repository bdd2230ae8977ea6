// The host's character set conversion on Windows, whose C runtime has no
// iconv: Windows' own code page converters behind the same seam. The
// callers name the sets as iconv does and convert in two steps, from the
// declared set to code points (UTF-32LE) and from code points to code page
// 437; those are the two conversions opened here.
//
// From UTF-8: MultiByteToWideChar, which fails on a byte sequence that is no
// character; the text is then taken character by character, so that each
// byte that begins no character gives the replacement, as iconv does. From
// a set of one byte per character: its 256 bytes are read once through
// MultiByteToWideChar when the conversion is opened, and the text through
// that table. The sets that Windows lacks or reads otherwise than iconv,
// the 7-bit national sets of ISO 646 and code page 848, are tables of their
// own below: ASCII but for the positions the set redefines (bytes from 0x80
// up are no character), and code page 866 but for its Ukrainian letters.
//
// To code page 437: WideCharToMultiByte, with Windows' best-fit mapping when
// the target is named with "//TRANSLIT" (a character that code page 437
// lacks becomes the nearest one that Windows' tables give, else the
// replacement). A character beyond the 16-bit range has no counterpart in
// code page 437.
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "common/base/bytes.h"
#include "common/host/host_file_iconv.h"

namespace tw::host {

namespace {

constexpr std::string_view kCodePoints = "UTF-32LE";
constexpr std::string_view kTransliterate = "//TRANSLIT";
constexpr std::size_t kCodePointWidth = 4;
constexpr std::size_t kLongestUtf8Character = 4;
constexpr char32_t kNoCharacter = 0xFFFFFFFF;
constexpr char32_t kLast16Bit = 0xFFFF;
constexpr char32_t kSurrogateFirst = 0xD800;
constexpr char32_t kSurrogateLast = 0xDFFF;
constexpr UINT kSevenBit = 0;  // no code page: ASCII and the set's positions
constexpr UINT kCodePage866 = 866;

// A position that a set gives another character than ASCII (or code page
// 866) does.
struct Redefined {
    std::uint8_t byte;
    char32_t codePoint;
};

constexpr Redefined kCanadian[] = {{0x40, 0xE0}, {0x5B, 0xE2}, {0x5C, 0xE7}, {0x5D, 0xEA},
                                   {0x5E, 0xEE}, {0x60, 0xF4}, {0x7B, 0xE9}, {0x7C, 0xF9},
                                   {0x7D, 0xE8}, {0x7E, 0xFB}};
constexpr Redefined kSwedish[] = {{0x24, 0xA4}, {0x5B, 0xC4}, {0x5C, 0xD6}, {0x5D, 0xC5},
                                  {0x7B, 0xE4}, {0x7C, 0xF6}, {0x7D, 0xE5}, {0x7E, 0x203E}};
constexpr Redefined kFrench[] = {{0x23, 0xA3}, {0x40, 0xE0}, {0x5B, 0xB0}, {0x5C, 0xE7},
                                 {0x5D, 0xA7}, {0x60, 0xB5}, {0x7B, 0xE9}, {0x7C, 0xF9},
                                 {0x7D, 0xE8}, {0x7E, 0xA8}};
constexpr Redefined kGerman[] = {{0x40, 0xA7}, {0x5B, 0xC4}, {0x5C, 0xD6}, {0x5D, 0xDC},
                                 {0x7B, 0xE4}, {0x7C, 0xF6}, {0x7D, 0xFC}, {0x7E, 0xDF}};
constexpr Redefined kItalian[] = {{0x23, 0xA3}, {0x40, 0xA7}, {0x5B, 0xB0}, {0x5C, 0xE7},
                                  {0x5D, 0xE9}, {0x60, 0xF9}, {0x7B, 0xE0}, {0x7C, 0xF2},
                                  {0x7D, 0xE8}, {0x7E, 0xEC}};
constexpr Redefined kNorwegian[] = {{0x5B, 0xC6}, {0x5C, 0xD8}, {0x5D, 0xC5},  {0x7B, 0xE6},
                                    {0x7C, 0xF8}, {0x7D, 0xE5}, {0x7E, 0x203E}};
constexpr Redefined kPortuguese[] = {{0x40, 0xA7}, {0x5B, 0xC3}, {0x5C, 0xC7}, {0x5D, 0xD5},
                                     {0x7B, 0xE3}, {0x7C, 0xE7}, {0x7D, 0xF5}, {0x7E, 0xB0}};
constexpr Redefined kSpanish[] = {{0x23, 0xA3}, {0x40, 0xA7}, {0x5B, 0xA1}, {0x5C, 0xD1},
                                  {0x5D, 0xBF}, {0x7B, 0xB0}, {0x7C, 0xF1}, {0x7D, 0xE7}};
constexpr Redefined kBritish[] = {{0x23, 0xA3}, {0x7E, 0x203E}};
constexpr Redefined kCodePage848[] = {{0xF2, 0x490}, {0xF3, 0x491}, {0xF4, 0x404}, {0xF5, 0x454},
                                      {0xF6, 0x406}, {0xF7, 0x456}, {0xF8, 0x407}, {0xF9, 0x457}};

struct NamedSet {
    std::string_view name;  // as iconv names it
    UINT codePage;
    std::span<const Redefined> redefined;
};

constexpr NamedSet kSets[] = {
    {"UTF-8", CP_UTF8, {}},
    {"IBM437", 437, {}},
    {"IBM850", 850, {}},
    {"IBM852", 852, {}},
    {"IBM848", kCodePage866, kCodePage848},
    {"IBM866", kCodePage866, {}},
    {"CP1250", 1250, {}},
    {"CP1251", 1251, {}},
    {"CP1252", 1252, {}},
    {"MACINTOSH", 10000, {}},
    {"ISO-8859-1", 28591, {}},
    {"ISO-8859-2", 28592, {}},
    {"ISO-8859-9", 28599, {}},
    {"ISO-8859-15", 28605, {}},
    {"ISO646-CA", kSevenBit, kCanadian},
    {"ISO646-FI", kSevenBit, kSwedish},
    {"ISO646-FR", kSevenBit, kFrench},
    {"ISO646-DE", kSevenBit, kGerman},
    {"ISO646-IT", kSevenBit, kItalian},
    {"ISO646-NO", kSevenBit, kNorwegian},
    {"ISO646-PT", kSevenBit, kPortuguese},
    {"ISO646-ES", kSevenBit, kSpanish},
    {"ISO646-SE", kSevenBit, kSwedish},
    {"ISO646-GB", kSevenBit, kBritish},
};

bool sameName(std::string_view a, std::string_view b) { return upperAscii(a) == upperAscii(b); }

const NamedSet* findSet(std::string_view name) {
    for (const NamedSet& set : kSets) {
        if (sameName(set.name, name)) return &set;
    }
    return nullptr;
}

// One opened conversion.
struct Converter {
    bool toCodePoints = true;  // from the set to UTF-32LE; else UTF-32LE to the set
    UINT codePage = 0;
    bool bestFit = false;
    bool byTable = false;  // one byte a character: read through table
    std::array<char32_t, 256> table{};
};

const Converter& converterOf(const Conversion& conversion) {
    return *static_cast<const Converter*>(conversion.handle);
}

void appendCodePoint(std::string& out, char32_t c) {
    for (std::size_t i = 0; i < kCodePointWidth; ++i)
        out += static_cast<char>((c >> (8 * i)) & 0xFF);
}

bool toWide(UINT codePage, const char* bytes, std::size_t count, std::wstring& wide) {
    wide.clear();
    if (count == 0) return true;
    const int length = ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes,
                                             static_cast<int>(count), nullptr, 0);
    if (length <= 0) return false;
    wide.resize(static_cast<std::size_t>(length));
    return ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes, static_cast<int>(count),
                                 wide.data(), length) == length;
}

void appendWide(std::string& out, const std::wstring& wide) {
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const auto unit = static_cast<char32_t>(static_cast<std::uint16_t>(wide[i]));
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < wide.size()) {
            const auto low = static_cast<char32_t>(static_cast<std::uint16_t>(wide[i + 1]));
            if (low >= 0xDC00 && low <= 0xDFFF) {
                appendCodePoint(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        appendCodePoint(out, unit);
    }
}

// The 256 bytes of a set of one byte a character, each read on its own.
void fillTable(Converter& converter, const NamedSet& set) {
    converter.table.fill(kNoCharacter);
    for (int b = 0; b < 256; ++b) {
        if (set.codePage == kSevenBit) {
            if (b < 0x80) converter.table[b] = static_cast<char32_t>(b);
            continue;
        }
        const char byte = static_cast<char>(b);
        std::wstring wide;
        if (toWide(set.codePage, &byte, 1, wide) && wide.size() == 1) {
            converter.table[b] = static_cast<char32_t>(static_cast<std::uint16_t>(wide[0]));
        }
    }
    for (const Redefined& r : set.redefined) converter.table[r.byte] = r.codePoint;
}

std::string fromSet(const Converter& converter, std::string_view in, std::string_view replacement,
                    std::size_t skip) {
    std::string out;
    out.reserve(in.size() * kCodePointWidth);
    const std::size_t step = std::max<std::size_t>(skip, 1);
    if (converter.byTable) {
        for (std::size_t i = 0; i < in.size();) {
            const char32_t c = converter.table[static_cast<std::uint8_t>(in[i])];
            if (c == kNoCharacter) {
                out += replacement;
                i += step;
            } else {
                appendCodePoint(out, c);
                ++i;
            }
        }
        return out;
    }
    std::wstring wide;
    if (toWide(converter.codePage, in.data(), in.size(), wide)) {
        appendWide(out, wide);
        return out;
    }
    // Somewhere a sequence is no character: character by character, each
    // the shortest sequence that reads as one.
    std::size_t i = 0;
    while (i < in.size()) {
        bool read = false;
        for (std::size_t n = 1; n <= kLongestUtf8Character && i + n <= in.size(); ++n) {
            if (toWide(converter.codePage, in.data() + i, n, wide)) {
                appendWide(out, wide);
                i += n;
                read = true;
                break;
            }
        }
        if (!read) {
            out += replacement;
            i += std::min(step, in.size() - i);
        }
    }
    return out;
}

void appendNarrow(std::string& out, const Converter& converter, const std::wstring& wide,
                  std::string_view replacement) {
    if (wide.empty()) return;
    const DWORD flags = converter.bestFit ? 0 : WC_NO_BEST_FIT_CHARS;
    // The code page's own default character ("?" in code page 437) unless
    // the replacement is one byte.
    const char* defaultChar = replacement.size() == 1 ? replacement.data() : nullptr;
    const int length =
        ::WideCharToMultiByte(converter.codePage, flags, wide.data(), static_cast<int>(wide.size()),
                              nullptr, 0, defaultChar, nullptr);
    if (length <= 0) return;
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(length));
    ::WideCharToMultiByte(converter.codePage, flags, wide.data(), static_cast<int>(wide.size()),
                          out.data() + at, length, defaultChar, nullptr);
}

std::string toSet(const Converter& converter, std::string_view in, std::string_view replacement) {
    std::string out;
    out.reserve(in.size() / kCodePointWidth);
    std::wstring run;  // code points of 16 bits, converted together
    std::size_t i = 0;
    for (; i + kCodePointWidth <= in.size(); i += kCodePointWidth) {
        char32_t c = 0;
        for (std::size_t k = 0; k < kCodePointWidth; ++k) {
            c |= static_cast<char32_t>(static_cast<std::uint8_t>(in[i + k])) << (8 * k);
        }
        if (c <= kLast16Bit && (c < kSurrogateFirst || c > kSurrogateLast)) {
            run += static_cast<wchar_t>(c);
            continue;
        }
        // Beyond 16 bits, a surrogate or no code point at all.
        appendNarrow(out, converter, run, replacement);
        run.clear();
        out += replacement;
    }
    appendNarrow(out, converter, run, replacement);
    if (i < in.size()) out += replacement;  // an incomplete code point at the end
    return out;
}

}  // namespace

Conversion::~Conversion() { delete static_cast<Converter*>(handle); }

bool openConversion(Conversion& conversion, const char* to, const char* from) {
    delete static_cast<Converter*>(conversion.handle);
    conversion.handle = nullptr;
    auto converter = std::make_unique<Converter>();
    if (sameName(to, kCodePoints)) {
        const NamedSet* set = findSet(from);
        if (set == nullptr) return false;
        if (set->codePage != kSevenBit && !::IsValidCodePage(set->codePage)) return false;
        converter->codePage = set->codePage;
        converter->byTable = set->codePage != CP_UTF8;
        if (converter->byTable) fillTable(*converter, *set);
    } else if (sameName(from, kCodePoints)) {
        std::string_view target = to;
        if (target.size() > kTransliterate.size() &&
            sameName(target.substr(target.size() - kTransliterate.size()), kTransliterate)) {
            target.remove_suffix(kTransliterate.size());
            converter->bestFit = true;
        }
        const NamedSet* set = findSet(target);
        // Only into a set that Windows has as it is.
        if (set == nullptr || set->codePage == kSevenBit || !set->redefined.empty() ||
            !::IsValidCodePage(set->codePage)) {
            return false;
        }
        converter->toCodePoints = false;
        converter->codePage = set->codePage;
    } else {
        return false;
    }
    conversion.handle = converter.release();
    return true;
}

bool isOpen(const Conversion& conversion) { return conversion.handle != nullptr; }

std::string convert(const Conversion& conversion, std::string_view in, std::string_view replacement,
                    std::size_t skip) {
    if (!isOpen(conversion)) return std::string(in);
    const Converter& converter = converterOf(conversion);
    return converter.toCodePoints ? fromSet(converter, in, replacement, skip)
                                  : toSet(converter, in, replacement);
}

}  // namespace tw::host
