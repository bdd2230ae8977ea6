#include "exporter/name_subject.h"

#include <algorithm>
#include <cstdint>

#include "common/base/bytes.h"
#include "common/base/text_fields.h"

namespace tw::exporter {

namespace {

// The texts of the from, to and subject fields of a stored-message header
// (36 and 72 bytes with their NUL). A result that would not fit (a long
// sysop name, or the reply marker's growth of a full subject) is cut here,
// so the header field is never overrun.
constexpr std::size_t kNameLimit = 35;
constexpr std::size_t kSubjectLimit = 71;

constexpr std::string_view kSysopPrefix = "sysop";
constexpr std::string_view kReplyMarker = "(R)";
constexpr std::string_view kReplyText = "Re: ";

bool isSmall(std::uint8_t c) { return c >= 'a' && c <= 'z'; }
bool isDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }
bool isVowel(std::uint8_t c) {
    return c == 'A' || c == 'E' || c == 'I' || c == 'O' || c == 'U' || c == 'Y';
}

// The characters a subject word is made of: digits, capitals and 23 signs.
// Everything else (blank, comma, hyphen, slash, colon, control bytes, bytes
// from 0x80 up, ...) separates words.
bool inWordSet(std::uint8_t c) {
    constexpr std::string_view kSigns = "$@!.#%^&*()=+[]{}~<>|'`";
    return isDigit(c) || (c >= 'A' && c <= 'Z') || kSigns.find(static_cast<char>(c)) != kSigns.npos;
}

// How a word of the capitalised copy is written: capitals for words with a
// digit, for file names with a three-letter extension and for words without
// a vowel (abbreviations); small letters otherwise.
bool keepsCapitals(std::string_view word) {
    auto has = [&](auto test) {
        return std::any_of(word.begin(), word.end(),
                           [&](char c) { return test(static_cast<std::uint8_t>(c)); });
    };
    if (has(isDigit)) return true;
    if (word.size() >= 4 && word[word.size() - 4] == '.') return true;
    return !has(isVowel);
}

}  // namespace

void normaliseName(std::string& name, std::string_view sysopName, NameField field) {
    name = lowerAscii(name);
    bool sysop = false;
    switch (field) {
        case NameField::From:
            sysop = name.substr(0, name.find_last_not_of(' ') + 1) == kSysopPrefix;
            break;
        case NameField::To:
            sysop = name.starts_with(kSysopPrefix);
            break;
        case NameField::ToOtherNode:
            break;
    }
    if (sysop) name = lowerAscii(sysopName);
    blankControlBytes(name);

    bool startsWord = true;
    for (auto& c : name) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (startsWord) {
            c = static_cast<char>(toUpperAscii(byte));
            startsWord = false;
        }
        if (byte == ' ' || byte == '.' || byte == ',') startsWord = true;
    }
    text::trimText(name);

    if (name.size() > kNameLimit) {
        name.resize(kNameLimit);
        text::trimText(name);  // the cut may leave a blank at the end
    }
}

void normaliseSubject(std::string& subject) {
    std::size_t examined = 0;
    if (subject.starts_with(kReplyMarker)) {
        subject.replace(0, kReplyMarker.size(), kReplyText);
        examined = kReplyText.size();
    }

    const std::string_view part = std::string_view(subject).substr(examined);
    const bool hasSmall = std::any_of(part.begin(), part.end(),
                                      [](char c) { return isSmall(static_cast<std::uint8_t>(c)); });
    if (!hasSmall) subject.replace(examined, part.size(), restoreCase(part));

    if (subject.size() > kSubjectLimit) subject.resize(kSubjectLimit);
}

std::string restoreCase(std::string_view text) {
    const std::string copy = upperAscii(text);
    std::string result;
    result.reserve(copy.size());

    std::size_t i = 0;
    while (i < copy.size()) {
        const std::size_t wordStart = i;
        while (i < copy.size() && inWordSet(static_cast<std::uint8_t>(copy[i]))) ++i;
        const std::string_view word = std::string_view(copy).substr(wordStart, i - wordStart);
        result += keepsCapitals(word) ? std::string(word) : lowerAscii(word);

        while (i < copy.size() && !inWordSet(static_cast<std::uint8_t>(copy[i])))
            result += copy[i++];
    }

    if (!result.empty())
        result[0] = static_cast<char>(toUpperAscii(static_cast<std::uint8_t>(result[0])));
    return result;
}

}  // namespace tw::exporter
