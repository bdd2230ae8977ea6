/*
 * Converts between numbers and the text of byte fields, and changes letter case and control bytes
 * without changing a text's length. Reading comes in two kinds: readNumber takes what it can and
 * yields 0 where no digits stand, while readDigits refuses anything but digits. Both clamp as they
 * accumulate, so overlong input cannot overflow.
 */
#include "common/base/bytes.h"

#include <algorithm>
#include <cstring>

namespace tw {

namespace {

bool isSpace(std::uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Fits an int with either sign, and ten times it plus 9 fits a long long, so clamping after each
// digit is enough.
constexpr long long kSaturation = 1'000'000'000;

}  // namespace

// Reading stops at the first byte after the digits: " -12ab" gives -12, and a lone "+" gives 0.
int readNumber(std::span<const std::uint8_t> text) {
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        value = std::min(value * 10 + (text[i] - '0'), kSaturation);
        ++i;
    }
    return static_cast<int>(negative ? -value : value);
}

int readNumber(std::string_view text) {
    return readNumber(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::optional<int> readDigits(std::string_view text, int highest) {
    if (text.empty()) return std::nullopt;
    long long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = std::min(value * 10 + (c - '0'), kSaturation);
    }
    // A clamped value is refused here as long as highest is below kSaturation.
    if (value > highest) return std::nullopt;
    return static_cast<int>(value);
}

void blankField(std::uint8_t* field, std::size_t width) { std::memset(field, ' ', width); }

std::string numberText(int value) {
    // Appended, not " " + to_string(): GCC 12 misreads the latter at -O2
    // as an overlapping copy (-Wrestrict).
    std::string text = value >= 0 ? " " : "";
    text += std::to_string(value);
    return text;
}

// Writes as many bytes as numberText gives, at most 11 for an int, and field must have room for
// them; the bytes after them keep what they held. 42 puts " 42", -7 puts "-7".
void putNumber(std::uint8_t* field, int value) {
    const std::string text = numberText(value);
    std::memcpy(field, text.data(), text.size());
}

std::string upperAscii(std::string_view text) {
    std::string out(text);
    for (auto& c : out) c = static_cast<char>(toUpperAscii(static_cast<std::uint8_t>(c)));
    return out;
}

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (auto& c : out) c = static_cast<char>(toLowerAscii(static_cast<std::uint8_t>(c)));
    return out;
}

void blankControlBytes(std::string& text) {
    std::replace_if(
        text.begin(), text.end(),
        [](char c) { return isControlByte(static_cast<std::uint8_t>(c)); }, ' ');
}

}  // namespace tw
