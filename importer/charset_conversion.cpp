#include "importer/charset_conversion.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "common/base/bytes.h"
#include "common/format/message_format.h"
#include "common/format/stored_message.h"
#include "common/host/host_file_iconv.h"

namespace tw::importer {

namespace {

// FTS-5003's identifiers whose sets the C library's iconv converts. Level 1
// (7-bit national variants of ASCII): only those of which iconv has the
// ISO 646 variant; level 2 (8-bit sets), the obsolete IBMPC and MAC; level
// 4, UTF-8. ASCII and IBMPC are taken as code page 437: ASCII is part of
// it, and IBMPC is what FTS-5003 calls code page 437 in older mail.
constexpr CharsetName kCharsets[] = {
    {"CP437", nullptr, true},           {"IBMPC", nullptr, true},
    {"ASCII", nullptr, true},           {"UTF-8", "UTF-8", true},
    {"CP850", "IBM850", true},          {"CP852", "IBM852", true},
    {"CP848", "IBM848", true},          {"CP866", "IBM866", true},
    {"CP1250", "CP1250", true},         {"CP1251", "CP1251", true},
    {"CP1252", "CP1252", true},         {"CP10000", "MACINTOSH", true},
    {"MAC", "MACINTOSH", true},         {"LATIN-1", "ISO-8859-1", true},
    {"ISO-8859-1", "ISO-8859-1", true}, {"LATIN-2", "ISO-8859-2", true},
    {"LATIN-5", "ISO-8859-9", true},    {"LATIN-9", "ISO-8859-15", true},
    {"CANADIAN", "ISO646-CA", false},   {"FINNISH", "ISO646-FI", false},
    {"FRENCH", "ISO646-FR", false},     {"GERMAN", "ISO646-DE", false},
    {"ITALIAN", "ISO646-IT", false},    {"NORWEG", "ISO646-NO", false},
    {"PORTU", "ISO646-PT", false},      {"SPANISH", "ISO646-ES", false},
    {"SWEDISH", "ISO646-SE", false},    {"UK", "ISO646-GB", false},
};

constexpr std::string_view kChrsKeyword = "CHRS:";
constexpr std::string_view kCharsetKeyword = "CHARSET:";
// What a converted text's lines declare (code page 437 is a level 2 set).
constexpr std::string_view kChrsDeclaration = "CP437 2";
constexpr std::string_view kCharsetDeclaration = "CP437";

constexpr const char* kCodePage437 = "IBM437//TRANSLIT";
// The conversion goes through the code points, so that a byte sequence that
// is invalid in the declared set (a "?" per byte) is told apart from a
// character that code page 437 lacks (a "?" per character).
constexpr const char* kCodePoints = "UTF-32LE";
constexpr std::size_t kCodePointWidth = 4;
constexpr std::string_view kMissingCodePoint{"?\0\0\0", kCodePointWidth};
constexpr std::string_view kMissingCharacter = "?";

// The header texts that are converted: from, to and subject.
struct HeaderText {
    std::size_t offset;
    std::size_t width;
};
constexpr HeaderText kConvertedFields[] = {
    {fido::kFrom, fido::kFromWidth},
    {fido::kTo, fido::kToWidth},
    {fido::kSubject, fido::kSubjectWidth},
};

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool isAscii(std::string_view bytes) {
    std::uint8_t any = 0;
    for (const char c : bytes) any |= static_cast<std::uint8_t>(c);
    return any < 0x80;
}

bool sameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (toUpperAscii(static_cast<std::uint8_t>(a[i])) !=
            toUpperAscii(static_cast<std::uint8_t>(b[i]))) {
            return false;
        }
    }
    return true;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Identifiers are printable ASCII: one ends at a blank, a control byte, a
// line end or any other byte.
bool isIdentifierByte(char c) { return c > ' ' && c < '\x7F'; }

// A CHRS or CHARSET control line of a text: where its identifier and (CHRS)
// its level stand.
struct CharsetLine {
    bool chrs = false;                // CHRS (else CHARSET)
    std::size_t identifierBegin = 0;  // behind the keyword and its blanks
    std::size_t identifierEnd = 0;
    std::size_t levelEnd = 0;  // CHRS: behind the blanks and digits of the level
    std::string_view identifier(std::string_view text) const {
        return text.substr(identifierBegin, identifierEnd - identifierBegin);
    }
};

// The next CHRS or CHARSET control line at or behind from.
std::optional<CharsetLine> nextCharsetLine(std::string_view text, std::size_t from) {
    // Before the set is known only CR and LF end a line: 0x8D, the soft
    // carriage return of code page 437, is a letter or part of one in most
    // of the sets declared.
    for (std::optional<std::size_t> at = fido::nextControlLine(text, from); at;
         at = fido::nextControlLine(text, *at + 1)) {
        const std::size_t p = *at;
        const std::string_view rest = text.substr(p + 1);
        CharsetLine line;
        std::size_t q;
        if (rest.starts_with(kChrsKeyword)) {
            line.chrs = true;
            q = p + 1 + kChrsKeyword.size();
        } else if (rest.starts_with(kCharsetKeyword)) {
            q = p + 1 + kCharsetKeyword.size();
        } else {
            continue;
        }
        while (q < text.size() && isBlank(text[q])) ++q;
        line.identifierBegin = q;
        while (q < text.size() && isIdentifierByte(text[q])) ++q;
        line.identifierEnd = q;
        line.levelEnd = q;
        if (line.chrs) {
            while (q < text.size() && isBlank(text[q])) ++q;
            if (q < text.size() && isDigit(text[q])) {
                while (q < text.size() && isDigit(text[q])) ++q;
                line.levelEnd = q;
            }
        }
        return line;
    }
    return std::nullopt;
}

// Every CHRS and CHARSET line of the text made to declare code page 437:
// its identifier and level are replaced, whatever else the line holds stays.
void declareCodePage437(std::string& text) {
    std::size_t from = 0;
    while (const std::optional<CharsetLine> line = nextCharsetLine(text, from)) {
        const std::string_view replacement = line->chrs ? kChrsDeclaration : kCharsetDeclaration;
        text.replace(line->identifierBegin, line->levelEnd - line->identifierBegin, replacement);
        from = line->identifierBegin + replacement.size();
    }
}

// The two conversions to code page 437 by way of the code points.
struct CodePage437Converter {
    host::Conversion decode;
    host::Conversion encode;
    explicit CodePage437Converter(const char* from) {
        if (host::openConversion(decode, kCodePoints, from))
            host::openConversion(encode, kCodePage437, kCodePoints);
    }
    bool isOpen() const { return host::isOpen(decode) && host::isOpen(encode); }
    std::string convert(std::string_view bytes) const {
        const std::string codePoints = host::convert(decode, bytes, kMissingCodePoint, 1);
        return host::convert(encode, codePoints, kMissingCharacter, kCodePointWidth);
    }
};

}  // namespace

std::span<const CharsetName> knownCharsets() { return kCharsets; }

const CharsetName* findCharset(std::string_view identifier) {
    for (const CharsetName& set : kCharsets) {
        if (sameLetters(set.identifier, identifier)) return &set;
    }
    return nullptr;
}

std::string declaredCharset(std::string_view text) {
    std::optional<CharsetLine> charsetLine;
    std::size_t from = 0;
    while (const std::optional<CharsetLine> line = nextCharsetLine(text, from)) {
        if (line->chrs) return std::string(line->identifier(text));
        if (!charsetLine) charsetLine = line;
        from = line->levelEnd;
    }
    return charsetLine ? std::string(charsetLine->identifier(text)) : std::string();
}

bool namesKnownCharset(std::string_view text) {
    const std::string identifier = declaredCharset(text);
    return !identifier.empty() && findCharset(identifier) != nullptr;
}

std::optional<std::string> toCodePage437(std::string_view bytes, const char* iconvName) {
    const CodePage437Converter converter(iconvName);
    if (!converter.isOpen()) return std::nullopt;
    return converter.convert(bytes);
}

CharsetResult convertToCodePage437(fido::StoredMessageHeader& header, std::string& text) {
    CharsetResult result;
    result.identifier = declaredCharset(text);
    if (result.identifier.empty()) return result;
    const CharsetName* set = findCharset(result.identifier);
    if (set == nullptr || set->iconvName == nullptr) return result;

    // Plain ASCII in a set that shares it is code page 437 as it stands.
    const bool convertText = !set->asciiCompatible || !isAscii(text);
    bool convertFields[std::size(kConvertedFields)] = {};
    bool any = convertText;
    for (std::size_t i = 0; i < std::size(kConvertedFields); ++i) {
        const HeaderText& field = kConvertedFields[i];
        convertFields[i] =
            !set->asciiCompatible || !isAscii(fido::headerText(header, field.offset, field.width));
        any = any || convertFields[i];
    }
    if (any) {
        const CodePage437Converter converter(set->iconvName);
        if (!converter.isOpen()) {
            result.outcome = CharsetOutcome::Unavailable;
            return result;
        }
        if (convertText) text = converter.convert(text);
        for (std::size_t i = 0; i < std::size(kConvertedFields); ++i) {
            if (!convertFields[i]) continue;
            const HeaderText& field = kConvertedFields[i];
            fido::setHeaderText(
                header, field.offset, field.width,
                converter.convert(fido::headerText(header, field.offset, field.width)));
        }
    }
    declareCodePage437(text);
    result.outcome = CharsetOutcome::Converted;
    return result;
}

}  // namespace tw::importer
