// A stored message's text and header texts, any bytes, through the
// conversion to code page 437 under every set a control line may declare.
//
// Input: byte 0 chooses the declaration (bits 0-5: the set, counted over
// the known sets, then no line, an unknown set and an empty identifier;
// bit 6: the older CHARSET form; bit 7: the line stands behind the text's
// first line instead of at its start); the next 144 bytes are the from, to
// and subject fields (zero-filled when the input is shorter); the rest is
// the text.
//
// Invariants: unless converted, header and text are left exactly as they
// were. A converted message declares code page 437 and converting it again
// changes nothing; it keeps every CR, LF and 0x01 of the text (no line or
// control line appears or goes); each header text is either as it was or
// ends with a NUL inside its field; the header bytes behind the subject are
// never touched.
#include <algorithm>
#include <cstring>
#include <string>

#include "common/format/message_format.h"
#include "fuzz/fuzz_support.h"
#include "importer/charset_conversion.h"

namespace {

using tw::importer::CharsetOutcome;

constexpr std::uint8_t kSetBits = 0x3F;
constexpr std::uint8_t kCharsetForm = 0x40;
constexpr std::uint8_t kBehindFirstLine = 0x80;

struct Field {
    std::size_t offset;
    std::size_t width;
};
constexpr Field kFields[] = {
    {tw::fido::kFrom, tw::fido::kFromWidth},
    {tw::fido::kTo, tw::fido::kToWidth},
    {tw::fido::kSubject, tw::fido::kSubjectWidth},
};
constexpr std::size_t kFieldBytes = tw::fido::kDate;  // from, to and subject

// The identifier the selector names; none for a text without a line.
const char* identifierOf(std::uint8_t selector, std::string& storage) {
    const auto sets = tw::importer::knownCharsets();
    const std::size_t choice = (selector & kSetBits) % (sets.size() + 3);
    if (choice < sets.size()) {
        storage = std::string(sets[choice].identifier);
        return storage.c_str();
    }
    if (choice == sets.size()) return nullptr;
    return choice == sets.size() + 1 ? "KLINGON" : "";
}

std::size_t countOf(const std::string& text, char c) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), c));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input = tw::fuzz::asText(data, size);
    const std::uint8_t selector = tw::fuzz::takeByte(input);

    tw::fido::StoredMessageHeader header;
    const std::size_t fieldBytes = std::min(input.size(), kFieldBytes);
    std::memcpy(header.bytes.data(), input.data(), fieldBytes);
    input.remove_prefix(fieldBytes);

    std::string text(input);
    std::string identifier;
    if (const char* id = identifierOf(selector, identifier)) {
        const std::string line = std::string("\x01") +
                                 ((selector & kCharsetForm) != 0 ? "CHARSET: " : "CHRS: ") + id +
                                 " 2\r";
        std::size_t at = 0;
        if ((selector & kBehindFirstLine) != 0) {
            at = text.find('\r');
            at = at == std::string::npos ? text.size() : at + 1;
            if (at == text.size()) text += '\r';
            at = std::min(at, text.size());
        }
        text.insert(at, line);
    }

    const tw::fido::StoredMessageHeader headerBefore = header;
    const std::string textBefore = text;
    const tw::importer::CharsetResult result = tw::importer::convertToCodePage437(header, text);
    TW_FUZZ_REQUIRE(result.identifier == tw::importer::declaredCharset(textBefore));

    if (result.outcome != CharsetOutcome::Converted) {
        TW_FUZZ_REQUIRE(text == textBefore);
        TW_FUZZ_REQUIRE(header.bytes == headerBefore.bytes);
        return 0;
    }
    const tw::importer::CharsetName* declared =
        tw::importer::findCharset(tw::importer::declaredCharset(text));
    TW_FUZZ_REQUIRE(declared != nullptr && declared->iconvName == nullptr);
    for (const char c : {'\r', '\n', '\x01'}) {
        TW_FUZZ_REQUIRE(countOf(text, c) == countOf(textBefore, c));
    }
    for (const Field& field : kFields) {
        const auto begin = header.bytes.begin() + static_cast<std::ptrdiff_t>(field.offset);
        const auto end = begin + static_cast<std::ptrdiff_t>(field.width);
        const auto beforeBegin =
            headerBefore.bytes.begin() + static_cast<std::ptrdiff_t>(field.offset);
        TW_FUZZ_REQUIRE(std::equal(begin, end, beforeBegin) ||
                        std::find(begin, end, std::uint8_t{0}) != end);
    }
    TW_FUZZ_REQUIRE(std::equal(header.bytes.begin() + kFieldBytes, header.bytes.end(),
                               headerBefore.bytes.begin() + kFieldBytes));

    // Converted once, the message is code page 437: a second pass keeps it.
    tw::fido::StoredMessageHeader again = header;
    std::string textAgain = text;
    TW_FUZZ_REQUIRE(tw::importer::convertToCodePage437(again, textAgain).outcome ==
                    CharsetOutcome::TakenAsItIs);
    TW_FUZZ_REQUIRE(textAgain == text && again.bytes == header.bytes);
    return 0;
}
