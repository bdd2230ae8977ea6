/*
 * Turns the bytes of one stored message file into the blank-padded records of one RBBS message,
 * all in memory. convertStoredMessage drives the work: it refuses short files and unfit numbers,
 * cuts out the text, settles the line-end rule and any character set conversion, builds the header
 * record and has the text appended behind it. Names, date and subject of that record come from
 * helpers that cut, parse and fold the stored header's fields. The record count is filled in last,
 * as it is known only once the text is complete.
 */
#include "importer/message_conversion.h"

#include <algorithm>
#include <cstring>

#include "common/base/text_fields.h"
#include "common/format/message_format.h"
#include "common/format/message_header_record.h"
#include "common/run/console.h"
#include "importer/charset_conversion.h"

namespace tw::importer {

namespace {

constexpr std::size_t kSubjectLimit = 71;  // the subject's last byte is forced to NUL
constexpr std::string_view kReplyMark = "(R)";
constexpr std::string_view kReplyPrefix = "RE:";
constexpr std::size_t kReplyPrefixLength = 3;

// Header record texts are cut to their field; the from and to names are
// searched for a name marker as though followed by the blank behind them.
constexpr std::size_t kMarkerLookahead = 1;

// Date field tokens in their order, and where the month token is looked up.
enum Token { kDay, kMonth, kYear, kHour, kMinute, kSecond, kTokenCount };
constexpr std::size_t kMonthKeyLength = 3;
constexpr std::size_t kMonthNameLength = 3;
constexpr int kYearDefault = 91;  // a field without a year token
constexpr int kCentury = 100;

// Plain ASCII ranges: a byte above 0x7F counts as a separator between date tokens, whatever the
// locale.
bool isLetterOrDigit(std::uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}
bool isDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// A header text up to its first NUL, at most limit bytes, upper-cased.
std::string upperFieldText(const fido::StoredMessageHeader& header, std::size_t offset,
                           std::size_t width, std::size_t limit) {
    std::string text;
    for (std::size_t i = 0; i < width && text.size() < limit; ++i) {
        const std::uint8_t c = header.bytes[offset + i];
        if (c == 0) break;
        text += static_cast<char>(toUpperAscii(c));
    }
    return text;
}

// A name as its field holds it: the text blank padded to width and cut at a
// name marker, the blank behind the field taking part in the search.
std::string markedName(const std::string& text, std::size_t width) {
    std::string field = text;
    // With a text that fills the width and ends in " @", this extra blank completes the marker.
    // The second resize takes it off again, so the result is exactly width characters.
    field.resize(width + kMarkerLookahead, ' ');
    cutNameAtMarker(field, width);
    field.resize(width);
    return field;
}

}  // namespace

void foldReplySubject(std::uint8_t* field) {
    // Bounds everything below: the copy holds at most 71 characters, and the closing NUL lands at
    // index 71 or before.
    field[kSubjectLimit] = 0;
    std::string copy;
    for (std::size_t i = 0; i < kSubjectLimit && field[i] != 0; ++i) {
        copy += static_cast<char>(toUpperAscii(field[i]));
    }
    std::size_t pos = copy.find_first_not_of(' ');
    // An empty or all-blank subject: pos must be a valid index, since compare and substr throw on
    // npos.
    if (pos == std::string::npos) pos = copy.size();
    bool reply = false;
    while (copy.compare(pos, kReplyPrefixLength, kReplyMark) == 0 ||
           copy.compare(pos, kReplyPrefixLength, kReplyPrefix) == 0) {
        reply = true;
        pos += kReplyPrefixLength;
        while (pos < copy.size() && copy[pos] == ' ') ++pos;
    }
    // "Re: RE: (R) Test" becomes "(R)TEST"; a subject without a prefix only loses its leading
    // blanks and its lower case.
    std::string folded = reply ? std::string(kReplyMark) : std::string();
    folded += copy.substr(pos);
    // A reply mark takes the place of at least one prefix, so this fits.
    std::memcpy(field, folded.data(), folded.size());
    // Bytes of the old subject may remain behind this NUL, so readers of the field have to stop at
    // it.
    field[folded.size()] = 0;
}

void cutNameAtMarker(std::string& field, std::size_t width) {
    width = std::min(width, field.size());
    // The order decides, not the position: "ANN @ HOME OF X" is cut at " OF " and keeps "ANN @
    // HOME".
    for (const std::string_view marker : {std::string_view(" OF "), std::string_view(" @ ")}) {
        const std::size_t p = field.find(marker);
        if (p != std::string::npos && p < width) {
            std::fill(field.begin() + static_cast<std::ptrdiff_t>(p),
                      field.begin() + static_cast<std::ptrdiff_t>(width), ' ');
            return;
        }
    }
}

std::string importedDateTime(const fido::StoredMessageHeader& header) {
    const auto& bytes = header.bytes;
    // Defaults for missing tokens: a field without any token gives "00:00;00 01-01-91".
    int values[kTokenCount] = {1, 1, kYearDefault, 0, 0, 0};
    // A digit in the second byte means the field opens with the day, as in "14 Mar 26"; otherwise
    // the first three bytes are passed over as a weekday, as in "Sat 14 Mar 26".
    std::size_t pos = isDigit(bytes[fido::kDate + 1]) ? 0 : 3;
    int token = 0;
    while (pos < fido::kDateWidth) {
        if (!isLetterOrDigit(bytes[fido::kDate + pos])) {
            ++pos;
            continue;
        }
        const std::size_t start = fido::kDate + pos;
        if (token == kMonth) {
            values[kMonth] = 1;
            // The month key is always three bytes, however short the token, so it must end within
            // the header.
            if (start + kMonthKeyLength <= fido::kHeaderSize) {
                const std::string_view key(reinterpret_cast<const char*>(&bytes[start]),
                                           kMonthKeyLength);
                const std::size_t q = fido::kMonthNames.find(key);
                if (q != std::string_view::npos) {
                    // The names stand three letters apart, so a match at offset 6 gives 6 / 3 + 1
                    // = 3. Without a match the month stays 1.
                    values[kMonth] = static_cast<int>(q / kMonthNameLength) + 1;
                }
            }
        } else if (token < kTokenCount) {
            values[token] =
                isDigit(bytes[start])
                    ? readNumber(std::span<const std::uint8_t>(&bytes[start], bytes.size() - start))
                    : 0;
        }
        // Counts on past the seconds, so that further tokens are stepped over without being
        // stored.
        ++token;
        // The token may run on behind the field, which then ends the scan.
        while (fido::kDate + pos < fido::kHeaderSize && isLetterOrDigit(bytes[fido::kDate + pos])) {
            ++pos;
        }
        if (fido::kDate + pos >= fido::kHeaderSize) break;
    }
    int& day = values[kDay];
    int& month = values[kMonth];
    int& year = values[kYear];
    int& hour = values[kHour];
    int& minute = values[kMinute];
    int& second = values[kSecond];
    // A value out of range is reset alone and the others stand: 25:10:00 becomes 00:10;00. The
    // checks also keep these fields at two digits, on which the fixed positions in the header
    // record depend.
    if (day < 1 || day > 31) day = 1;
    if (month < 1 || month > 12) month = 1;
    // The board's year has two digits: 26 stands for 2026 as 91 for 1991.
    if (year >= kCentury) year %= kCentury;  // 1991 is written 91, 2026 26
    if (hour < 0 || hour > 23) hour = 0;
    if (minute < 0 || minute > 59) minute = 0;
    if (second < 0 || second > 59) second = 0;
    return console::format("%02i:%02i;%02i %02i-%02i-%02i", hour, minute, second, month, day, year);
}

std::int64_t largestImportableSize(bool optionU, bool optionC) {
    constexpr std::int64_t kMostConverted =
        static_cast<std::int64_t>(kOutputBufferSize / rbbs::kRecordSize * rbbs::kRecordSize);
    constexpr std::int64_t kLeastHeaderCopyLine = 1 + fido::kHeaderSize + 1;
    constexpr std::int64_t kLeastFinalGroup = 4;  // 0xE3 0x01 NUL 0xE3
    constexpr std::int64_t kExact = static_cast<std::int64_t>(fido::kHeaderSize) + kMostConverted -
                                    static_cast<std::int64_t>(rbbs::kRecordSize) -
                                    kLeastHeaderCopyLine - kLeastFinalGroup;
    // Stops the build when a changed size or width moves the bound away from the figure explained
    // in the header.
    static_assert(kExact == 32506);
    constexpr std::int64_t kShrinking = std::int64_t{1} << 20;
    return optionU || optionC ? kShrinking : kExact;
}

bool fitsMessageNumber(int number) { return number >= 1 && number <= rbbs::kMostFourDigits; }

rbbs::Record buildHeaderRecord(const fido::StoredMessageHeader& header, int number,
                               std::string& addressee) {
    const std::string from =
        markedName(upperFieldText(header, fido::kFrom, fido::kFromWidth, rbbs::kHeaderFromWidth),
                   rbbs::kHeaderFromWidth);
    const std::string to = upperFieldText(header, fido::kTo, fido::kToWidth, rbbs::kHeaderToWidth);
    const std::string toField = markedName(to, rbbs::kHeaderToWidth);
    addressee = to;
    // The cut overwrites with blanks and keeps the length; the trim then removes them: "BILL OF X"
    // becomes "BILL".
    cutNameAtMarker(addressee, addressee.size());
    text::trimText(addressee);

    // "hh:mm;ss mm-dd-yy": the time with the import mark, the gap, the date.
    const std::string dateTime = importedDateTime(header);
    static_assert(rbbs::kHeaderTimeWidth + rbbs::kHeaderGapWidth + rbbs::kHeaderDateWidth ==
                  kDateTimeTextWidth);

    std::uint8_t subject[fido::kSubjectWidth];
    // Folding rewrites its argument, so it works on a copy and the stored header stays as it was.
    std::memcpy(subject, header.bytes.data() + fido::kSubject, fido::kSubjectWidth);
    foldReplySubject(subject);
    std::string subjectText;
    // Cut to the record's width only after folding, so that stacked reply prefixes do not use up
    // room for the subject itself.
    for (std::size_t i = 0; i < rbbs::kHeaderSubjectWidth && subject[i] != 0; ++i) {
        subjectText += static_cast<char>(subject[i]);
    }

    rbbs::HeaderFields fields;
    fields.number = number;
    fields.isPrivate = (fido::attributeWord(header) & fido::kPrivate) != 0;
    fields.from = from;
    fields.to = toField;
    fields.time = std::string_view(dateTime).substr(0, rbbs::kHeaderTimeWidth);
    // The distance between the two record offsets is also the date's position within the
    // 17-character text.
    fields.date = std::string_view(dateTime).substr(rbbs::kHeaderDate - rbbs::kHeaderTime,
                                                    rbbs::kHeaderDateWidth);
    fields.subject = subjectText;
    fields.password = fields.isPrivate ? rbbs::kPrivatePassword : rbbs::kPublicPassword;
    return rbbs::encodeHeaderRecord(fields);
}

std::size_t storedTextEnd(std::string_view file) {
    if (file.size() <= fido::kHeaderSize) return file.size();
    // The search starts behind the header, whose fields hold NULs of their own.
    const std::size_t nul = file.find('\0', fido::kHeaderSize);
    return nul == std::string_view::npos ? file.size() : nul;
}

std::string storedTextOf(std::string_view file) {
    const std::size_t end = storedTextEnd(file);
    // Also keeps the subtraction below from wrapping for a file shorter than the header.
    if (end <= fido::kHeaderSize) return {};
    return std::string(file.substr(fido::kHeaderSize, end - fido::kHeaderSize));
}

ConvertedMessage convertStoredMessage(std::string_view file, int number, const TextOptions& options,
                                      bool optionC) {
    ConvertedMessage result;
    if (file.size() < fido::kHeaderSize) {
        result.status = ConversionStatus::TooShort;
        return result;
    }
    if (!fitsMessageNumber(number)) {
        result.status = ConversionStatus::NumberTooLarge;
        return result;
    }
    // The result is dereferenced unchecked, so the length check has to come first.
    const fido::StoredMessageHeader header = *fido::decodeStoredMessageHeader(file);

    std::string text = storedTextOf(file);
    TextOptions textOptions = options;
    // Replaces the caller's setting, and is decided before the conversion: in code page 437 the
    // byte 0x8D is a letter, which must not end a line in converted text.
    textOptions.softCarriageReturns = !namesKnownCharset(text);
    // Two headers from here on: fields may be converted and feeds the header record, while header
    // goes unchanged into the header-copy line.
    fido::StoredMessageHeader fields = header;
    if (optionC) {
        const CharsetResult charset = convertToCodePage437(fields, text);
        if (charset.outcome == CharsetOutcome::Unavailable) {
            result.unconvertedCharset = charset.identifier;
        }
    }

    const rbbs::Record record = buildHeaderRecord(fields, number, result.addressee);
    // The output starts with the header record, so its 128 bytes count toward the limit given to
    // buildImportedText.
    Bytes out(reinterpret_cast<const char*>(record.data()), record.size());
    if (!buildImportedText(out, header, text, textOptions, kOutputBufferSize)) {
        result.status = ConversionStatus::TooLarge;
        return result;
    }
    // Rounds up to whole records: 300 bytes give (300 + 127) / 128 = 3 records.
    const std::size_t count = (out.size() + rbbs::kRecordSize - 1) / rbbs::kRecordSize;
    // A text can pass the byte limit and still fail here: 32700 bytes round up to 256 records,
    // 32768 bytes, one more than the buffer holds.
    if (count * rbbs::kRecordSize > kOutputBufferSize) {
        result.status = ConversionStatus::TooLarge;
        return result;
    }
    out.resize(count * rbbs::kRecordSize, ' ');
    rbbs::setRecordCount(out, static_cast<int>(count));
    // Set only on success: each refusal above returns with records empty and a count of 0, though
    // TooLarge may already carry an addressee.
    result.records = std::move(out);
    result.recordCount = static_cast<int>(count);
    return result;
}

}  // namespace tw::importer
