// The exporter's rescan decoder over any RBBS text.
//
// Input: the text of an imported message's text records (any bytes). It is
// decoded twice: with its importedTextLength, as the export walk calls it,
// and with a length that reaches past the text, which the decoder must
// clamp.
//
// Invariants: the decoder never reads outside the text (AddressSanitizer
// sees any read past the exact-size buffer); the result holds the 190
// header bytes, then no more body bytes than the length allows, and ends
// with a NUL: the one of a final line-end group, or CR LF NUL behind a text
// of the older form.
#include <memory>
#include <span>

#include "common/format/imported_text_marks.h"
#include "common/format/message_format.h"
#include "exporter/message_export.h"
#include "exporter/native_message.h"
#include "fuzz/fuzz_support.h"

namespace {

void decode(std::span<const std::uint8_t> text, std::size_t length) {
    const tw::Bytes message = tw::exporter::rebuildImportedMessage(text, length);
    const std::size_t bodyLimit = std::min(length, text.size());
    TW_FUZZ_REQUIRE(message.size() >= tw::fido::kHeaderSize + 1);
    TW_FUZZ_REQUIRE(message.size() <= tw::fido::kHeaderSize + bodyLimit + 3);
    TW_FUZZ_REQUIRE(message.ends_with('\0'));
    const tw::rbbs::ReceivedMessage received = tw::rbbs::decodeImportedText(text, length);
    TW_FUZZ_REQUIRE(received.ended || message.ends_with(std::string_view("\r\n\0", 3)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly the input's size: no slack behind the text.
    const std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[size == 0 ? 1 : size]);
    std::copy(data, data + size, copy.get());
    const std::span<const std::uint8_t> text(copy.get(), size);
    decode(text, tw::rbbs::importedTextLength(text));
    decode(text, size + 190);
    return 0;
}
