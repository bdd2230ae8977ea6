// A native RBBS message, any header record and any text, through the
// exporter's build of its stored message, in echo and netmail areas.
//
// Input: the first byte holds the options (bit 0: netmail, bit 1: option K,
// bit 2: option L, bit 3: no sysop name for the users file, bit 4: option I
// with a MSGID serial of 0x01234567), the next six the zone, net and node (low byte first);
// then the 128-byte header record (blank-filled when the input is short);
// the rest is the text of the text records.
//
// Invariants: the from, to and subject fields hold a NUL within their 36,
// 36 and 72 bytes; the date field is a day, a month name, a year and a time
// with a NUL at its end; the message is the header, at most the body the
// text length allows with each line end doubled to CR LF, CR LF, the
// trailer and exactly one NUL; only the sysop's message attaches a file or
// goes out Crash; no 0x01 but at the start of the exporter's own control
// lines (INTL, TOPT, the identity lines), and no line of the text that a
// tosser reads as structure: no first line beginning "AREA:" (letter case
// aside, LF bytes in front skipped) and in echo mail no line, nor piece of
// 198 bytes of a long line, beginning "SEEN-BY:"; an address refused as out
// of range leaves the netmail addressed to the own node, never to what was
// written; the text is never read outside its bytes.
#include <algorithm>
#include <cstring>
#include <memory>
#include <span>

#include "common/base/bytes.h"
#include "common/format/message_format.h"
#include "common/format/record_format.h"
#include "exporter/control_lines.h"
#include "exporter/native_message.h"
#include "exporter/trailer.h"
#include "fuzz/fuzz_support.h"

namespace {

std::int16_t takeWord(std::string_view& input) {
    const std::uint8_t low = tw::fuzz::takeByte(input);
    const std::uint8_t high = tw::fuzz::takeByte(input);
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | high << 8));
}

bool hasNulWithin(const tw::Bytes& message, std::size_t offset, std::size_t width) {
    return std::memchr(message.data() + offset, '\0', width) != nullptr;
}

bool beginsCaseBlind(std::string_view text, std::string_view word) {
    if (text.size() < word.size()) return false;
    for (std::size_t k = 0; k < word.size(); ++k) {
        if (tw::toUpperAscii(static_cast<std::uint8_t>(text[k])) != word[k]) return false;
    }
    return true;
}

// The body with the exporter's control lines taken off its front.
std::string_view withoutControlLines(std::string_view body, std::string_view identity) {
    for (std::string_view kludge : {"\x01INTL ", "\x01TOPT "}) {
        if (body.starts_with(kludge)) body.remove_prefix(body.find("\r\n") + 2);
    }
    TW_FUZZ_REQUIRE(body.starts_with(identity));
    body.remove_prefix(identity.size());
    return body;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input = tw::fuzz::asText(data, size);
    const std::uint8_t flags = tw::fuzz::takeByte(input);
    tw::exporter::PostSettings settings;
    settings.netmail = (flags & 0x01) != 0;
    settings.keepPrivate = (flags & 0x02) != 0;
    settings.localNetmail = (flags & 0x04) != 0;
    settings.controlLines = (flags & 0x10) != 0;
    settings.own.zone = takeWord(input);
    settings.own.net = takeWord(input);
    settings.own.node = takeWord(input);
    settings.sysopName = "Joe Sysop";
    if ((flags & 0x08) == 0) settings.sysopUserName = "JOE SYSOP";

    tw::rbbs::Record header;
    header.fill(' ');
    const std::size_t headerBytes = std::min(input.size(), header.size());
    std::memcpy(header.data(), input.data(), headerBytes);
    input.remove_prefix(headerBytes);

    // The text in a buffer of exactly its size.
    const std::size_t textSize = input.size();
    const std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[textSize == 0 ? 1 : textSize]);
    std::memcpy(copy.get(), input.data(), textSize);
    const std::span<const std::uint8_t> text(copy.get(), textSize);
    const std::size_t length = tw::rbbs::textLength(text);
    TW_FUZZ_REQUIRE(length <= textSize);

    tw::exporter::TrailerSettings trailerSettings;
    trailerSettings.netmail = settings.netmail;
    trailerSettings.zone = settings.own.zone;
    trailerSettings.net = settings.own.net;
    trailerSettings.node = settings.own.node;
    trailerSettings.fitOriginLine = settings.controlLines;
    trailerSettings.origin = "Tidewick fuzz board";
    const tw::Bytes trailer = tw::exporter::buildTrailer(trailerSettings);
    TW_FUZZ_REQUIRE(!trailer.empty() && trailer.back() != '\0');

    const std::string identity =
        settings.controlLines ? tw::exporter::identityLines(settings.own, 0x01234567, -18000) : "";
    const tw::exporter::BuiltMessage built =
        tw::exporter::buildNativeMessage(header, text, length, settings, identity, trailer);
    const tw::Bytes& message = built.bytes;

    TW_FUZZ_REQUIRE(message.size() >= tw::fido::kHeaderSize + 2 + trailer.size() + 1);
    // At most an INTL and a TOPT line of the longest numbers before the identity.
    constexpr std::size_t kRoutingLinesMax = 64;
    TW_FUZZ_REQUIRE(message.size() <= tw::fido::kHeaderSize + kRoutingLinesMax + identity.size() +
                                          2 * length + 2 + trailer.size() + 1);
    const std::string_view body = std::string_view(message).substr(tw::fido::kHeaderSize);
    if (settings.controlLines) {
        TW_FUZZ_REQUIRE(settings.netmail ? body.starts_with("\x01INTL ")
                                         : body.starts_with(identity));
    }
    const auto word = [&](std::size_t offset) {
        return tw::readLe16(reinterpret_cast<const std::uint8_t*>(message.data()) + offset);
    };
    if (word(tw::fido::kDestPoint) != 0) {
        TW_FUZZ_REQUIRE(body.find("\x01TOPT ") != std::string_view::npos);
    }
    if (word(tw::fido::kDestZone) != settings.own.zone) {
        TW_FUZZ_REQUIRE(body.starts_with("\x01INTL "));
    }
    TW_FUZZ_REQUIRE(message.back() == '\0');
    TW_FUZZ_REQUIRE(
        std::string_view(message).substr(0, message.size() - 1).ends_with("\r\n" + trailer));

    TW_FUZZ_REQUIRE(hasNulWithin(message, tw::fido::kFrom, tw::fido::kFromWidth));
    TW_FUZZ_REQUIRE(hasNulWithin(message, tw::fido::kTo, tw::fido::kToWidth));
    TW_FUZZ_REQUIRE(hasNulWithin(message, tw::fido::kSubject, tw::fido::kSubjectWidth));

    // "dd Mon yy  hh:mm:ss" and its NUL.
    const std::string_view date(message.data() + tw::fido::kDate, tw::fido::kDateWidth);
    const std::string_view month = date.substr(3, 3);
    const std::size_t monthAt = tw::fido::kMonthNames.find(month);
    TW_FUZZ_REQUIRE(monthAt != std::string_view::npos && monthAt % 3 == 0);
    TW_FUZZ_REQUIRE(date[2] == ' ' && date[6] == ' ' && date.substr(9, 2) == "  ");
    TW_FUZZ_REQUIRE(date[16] == ':' && date[19] == '\0');

    const auto attributes = static_cast<std::uint16_t>(word(tw::fido::kAttribute));
    if ((attributes & (tw::fido::kFileAttached | tw::fido::kCrash)) != 0) {
        TW_FUZZ_REQUIRE(tw::exporter::fromSysop(header, settings.sysopUserName));
    }
    TW_FUZZ_REQUIRE(!(built.attachRefused && (attributes & tw::fido::kFileAttached) != 0));
    TW_FUZZ_REQUIRE(!(built.crashRefused && (attributes & tw::fido::kCrash) != 0));

    // The board's text as it went out: between the control lines and the
    // CR LF, trailer and NUL at the end.
    const std::string_view rest = withoutControlLines(body, identity);
    TW_FUZZ_REQUIRE(rest.find('\x01') == std::string_view::npos);
    TW_FUZZ_REQUIRE(rest.find('\0') == rest.size() - 1);
    const std::string_view posted = rest.substr(0, rest.size() - 2 - trailer.size() - 1);
    TW_FUZZ_REQUIRE(!beginsCaseBlind(
        posted.substr(std::min(posted.find_first_not_of('\n'), posted.size())), "AREA:"));
    if (!settings.netmail) {
        constexpr std::size_t kTosserLinePiece = 198;
        std::size_t column = 0;
        for (std::size_t i = 0; i < posted.size(); ++i) {
            if (column % kTosserLinePiece == 0) {
                TW_FUZZ_REQUIRE(!beginsCaseBlind(posted.substr(i), "SEEN-BY:"));
            }
            column = (posted[i] == '\r' || posted[i] == '\n') ? 0 : column + 1;
        }
    }
    // A refused address is a netmail first line that is no address line.
    if (built.addressRefused) {
        TW_FUZZ_REQUIRE(settings.netmail && word(tw::fido::kDestNet) == settings.own.net &&
                        word(tw::fido::kDestNode) == settings.own.node && !built.attachRefused);
    }
    return 0;
}
