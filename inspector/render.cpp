/*
 * Turns raw bytes into printable ASCII in two styles: escaped text for the plain dumps and a small
 * JSON writer for the others. The JSON side works bottom-up: callers first render each value to
 * text, with jsonString for strings, and jsonObject or jsonArray then joins these pieces without
 * looking into them. The functions share no state.
 */
#include "inspector/render.h"

#include "inspector/inspect.h"

namespace tw::inspector {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

std::string hexByte(std::uint8_t c, std::string_view prefix) {
    std::string out(prefix);
    out += kHexDigits[c >> 4];
    out += kHexDigits[c & 0x0F];
    return out;
}

// Keys are escaped here but values go in verbatim, so a string value that skipped jsonString would
// break the JSON. No members give "{}".
template <typename Members>
std::string renderObject(const Members& members) {
    std::string out = "{";
    bool first = true;
    for (const auto& [key, value] : members) {
        if (!first) out += ',';
        first = false;
        out += jsonString(key);
        out += ':';
        out += value;
    }
    return out + "}";
}

}  // namespace

// The view owns nothing and is good only as long as the bytes behind it.
std::string_view asChars(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::string visible(std::string_view bytes) {
    std::string out;
    for (char ch : bytes) {
        // Where char is signed, a byte such as 0x8D would be negative and pass as below 0x20, so
        // the range tests need the unsigned value.
        const auto c = static_cast<std::uint8_t>(ch);
        if (c == 0x01)
            out += "^A";
        else if (c == '\r')
            out += "<CR>";
        else if (c == '\n')
            out += "<LF>";
        else if (c == '\\')
            out += "\\\\";
        else if (c == '"')
            out += "\\\"";
        else if (c < 0x20 || c > 0x7E)
            out += hexByte(c, "\\x");
        else
            out += ch;
    }
    return out;
}

std::string quoted(std::string_view bytes) {
    std::string out = "\"";  // appended: GCC 12 -Wrestrict misreads "\"" + text at -O2
    out += visible(bytes);
    out += '"';
    return out;
}

std::string paddedText(std::span<const std::uint8_t> record, std::size_t offset,
                       std::size_t width) {
    // offset + width must lie within the record, since subspan does not check it. A field of
    // blanks gives an empty string.
    std::string_view text = asChars(record.subspan(offset, width));
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return std::string(text);
}

std::string jsonString(std::string_view bytes) {
    std::string out = "\"";
    for (char ch : bytes) {
        const auto c = static_cast<std::uint8_t>(ch);
        if (c == '"')
            out += "\\\"";
        else if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (c < 0x20 || c > 0x7E)
            out += hexByte(c, "\\u00");
        else
            out += ch;
    }
    return out + "\"";
}

std::string jsonBool(bool value) { return value ? "true" : "false"; }

std::string jsonObject(std::initializer_list<std::pair<std::string_view, std::string>> members) {
    return renderObject(members);
}

std::string jsonObject(const std::vector<std::pair<std::string, std::string>>& members) {
    return renderObject(members);
}

std::string jsonArray(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ',';
        out += items[i];
    }
    return out + "]";
}

}  // namespace tw::inspector
