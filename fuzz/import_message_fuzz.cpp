// One stored message, any bytes of any length, through the importer's whole
// conversion into an RBBS message.
//
// Input: the first byte holds the options (bit 0: netmail area, bit 1:
// option U, bit 5: option C) and, in bits 2 to 4, which message number to
// import under; the rest is the stored message file.
//
// Invariants of a converted message: at most 32,767 bytes, whole records,
// the record count at offset 116 matching, activity 0xE1, the import mark
// ';' at offset 63. Without option U, the exporter's rescan decoder gives
// back from its text exactly the 190 header bytes that were read and the
// text that was converted, every byte of it (unless an echo message's text
// itself begins like a netmail information block, which the decoder passes
// over), up to and including the NUL that ended it; with option C that
// text is the one converted to code page 437, while the header copy keeps
// the bytes read. A file shorter than the header and a number outside 1 to
// 9999 are refused. A file whose text (up to its first NUL) reaches beyond
// importer::largestImportableSize is too large. No byte behind the text's
// NUL reaches the board.
#include <cstring>
#include <span>

#include "common/base/bytes.h"
#include "common/format/imported_text_marks.h"
#include "common/format/message_format.h"
#include "common/format/record_format.h"
#include "exporter/message_export.h"
#include "exporter/native_message.h"
#include "fuzz/fuzz_support.h"
#include "importer/charset_conversion.h"
#include "importer/message_conversion.h"

namespace {

constexpr int kNumbers[] = {1, 57, 9999, 4096, 10000, 0, -1, 32767};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input = tw::fuzz::asText(data, size);
    const std::uint8_t flags = tw::fuzz::takeByte(input);
    tw::importer::TextOptions options;
    options.netmail = (flags & 0x01) != 0;
    options.optionU = (flags & 0x02) != 0;
    const int number = kNumbers[(flags >> 2) & 0x07];
    const bool optionC = (flags & 0x20) != 0;

    // The file in a buffer of its own size, so that a read past it is seen.
    const std::string file(input);
    const tw::importer::ConvertedMessage result =
        tw::importer::convertStoredMessage(file, number, options, optionC);

    using tw::importer::ConversionStatus;
    if (file.size() < tw::fido::kHeaderSize) {
        TW_FUZZ_REQUIRE(result.status == ConversionStatus::TooShort);
        return 0;
    }
    if (!tw::importer::fitsMessageNumber(number)) {
        TW_FUZZ_REQUIRE(result.status == ConversionStatus::NumberTooLarge);
        return 0;
    }
    TW_FUZZ_REQUIRE(result.status == ConversionStatus::Converted ||
                    result.status == ConversionStatus::TooLarge);
    // The size bound the import applies before it reads a file never skips
    // a file that converts.
    const std::size_t textEnd = tw::importer::storedTextEnd(file);
    if (static_cast<std::int64_t>(textEnd) >
        tw::importer::largestImportableSize(options.optionU, optionC)) {
        TW_FUZZ_REQUIRE(result.status == ConversionStatus::TooLarge);
    }
    if (result.status != ConversionStatus::Converted) return 0;
    // The file cut at its text's end converts to the same records.
    if (textEnd < file.size()) {
        const std::string cut = file.substr(0, textEnd);
        TW_FUZZ_REQUIRE(tw::importer::convertStoredMessage(cut, number, options, optionC).records ==
                        result.records);
    }

    const tw::Bytes& records = result.records;
    TW_FUZZ_REQUIRE(records.size() <= tw::importer::kOutputBufferSize);
    TW_FUZZ_REQUIRE(records.size() >= tw::rbbs::kRecordSize);
    TW_FUZZ_REQUIRE(records.size() % tw::rbbs::kRecordSize == 0);
    TW_FUZZ_REQUIRE(result.recordCount == static_cast<int>(records.size() / tw::rbbs::kRecordSize));
    const auto* header = reinterpret_cast<const std::uint8_t*>(records.data());
    TW_FUZZ_REQUIRE(tw::readNumber(std::span<const std::uint8_t>(
                        header + tw::rbbs::kHeaderRecordCount,
                        tw::rbbs::kHeaderRecordCountWidth)) == result.recordCount);
    TW_FUZZ_REQUIRE(tw::readNumber(std::span<const std::uint8_t>(
                        header + tw::rbbs::kHeaderNumber, tw::rbbs::kHeaderNumberWidth)) == number);
    TW_FUZZ_REQUIRE(header[tw::rbbs::kHeaderActivity] == tw::rbbs::kActive);
    TW_FUZZ_REQUIRE(header[tw::rbbs::kHeaderImportMark] == tw::rbbs::kImportMark);

    if (!options.optionU) {
        const std::span<const std::uint8_t> text(header + tw::rbbs::kRecordSize,
                                                 records.size() - tw::rbbs::kRecordSize);
        const tw::Bytes rebuilt =
            tw::exporter::rebuildImportedMessage(text, tw::rbbs::importedTextLength(text));
        TW_FUZZ_REQUIRE(rebuilt.size() >= tw::fido::kHeaderSize);
        TW_FUZZ_REQUIRE(std::memcmp(rebuilt.data(), file.data(), tw::fido::kHeaderSize) == 0);
        std::string storedText = tw::importer::storedTextOf(file);
        if (optionC) {
            tw::fido::StoredMessageHeader fields;
            std::memcpy(fields.bytes.data(), file.data(), tw::fido::kHeaderSize);
            tw::importer::convertToCodePage437(fields, storedText);
        }
        if (options.netmail || !storedText.starts_with(tw::rbbs::kInformationBlockMark)) {
            TW_FUZZ_REQUIRE(rebuilt.substr(tw::fido::kHeaderSize) == storedText + '\0');
        }
    }
    return 0;
}
