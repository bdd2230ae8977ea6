// twdump msg: one FidoNet stored message, header and text.
#include <algorithm>

#include "common/format/message_format.h"
#include "common/format/stored_message.h"
#include "inspector/inspect.h"
#include "inspector/render.h"

namespace tw::inspector {

namespace {

using fido::StoredMessageHeader;

// Renders one FidoNet stored message either as aligned plain text or as one JSON object.
// dumpStoredMessage decodes and checks the header first, then hands it with the remaining bytes to
// plainDump or jsonDump. Both writers walk the same constant tables, so a row added to a table
// appears in both forms, in table order. The message text is cut into views that point into the
// caller's image, which therefore has to stay alive until the dump returns.
struct BitName {
    std::uint16_t bit;
    const char* name;
};

// attributeNames walks this table from the top, so the row order is the order of the names in both
// dumps.
constexpr BitName kAttributeNames[] = {
    {fido::kPrivate, "Private"},
    {fido::kCrash, "Crash"},
    {fido::kReceived, "Received"},
    {fido::kSent, "Sent"},
    {fido::kFileAttached, "FileAttached"},
    {fido::kInTransit, "InTransit"},
    {fido::kOrphan, "Orphan"},
    {fido::kKillSent, "KillSent"},
    {fido::kLocal, "Local"},
    {fido::kHoldForPickup, "HoldForPickup"},
    {fido::kReserved, "Reserved"},
    {fido::kFileRequest, "FileRequest"},
    {fido::kReturnReceiptRequest, "ReturnReceiptRequest"},
    {fido::kIsReturnReceipt, "IsReturnReceipt"},
    {fido::kAuditRequest, "AuditRequest"},
    {fido::kFileUpdateRequest, "FileUpdateRequest"},
};

// plainDump pads the label to 18 columns with resize, which would also cut a longer one. The
// longest label now, "destination point", has 17 characters and leaves one blank before the value.
struct WordField {
    std::size_t offset;
    const char* key;    // JSON member
    const char* label;  // plain text
};

constexpr WordField kWordFields[] = {
    {fido::kTimesRead, "timesRead", "times read"},
    {fido::kCost, "cost", "cost"},
    {fido::kOrigZone, "origZone", "origin zone"},
    {fido::kOrigNet, "origNet", "origin net"},
    {fido::kOrigNode, "origNode", "origin node"},
    {fido::kOrigPoint, "origPoint", "origin point"},
    {fido::kDestZone, "destZone", "destination zone"},
    {fido::kDestNet, "destNet", "destination net"},
    {fido::kDestNode, "destNode", "destination node"},
    {fido::kDestPoint, "destPoint", "destination point"},
    {fido::kReplyTo, "replyTo", "reply to"},
    {fido::kNextReply, "nextReply", "next reply"},
};

// Unlike WordField this has no separate label: the key is the JSON member and also the label of
// the plain dump.
struct TextField {
    std::size_t offset;
    std::size_t width;
    const char* key;
};

constexpr TextField kTextFields[] = {
    {fido::kFrom, fido::kFromWidth, "from"},
    {fido::kTo, fido::kToWidth, "to"},
    {fido::kSubject, fido::kSubjectWidth, "subject"},
    {fido::kDate, fido::kDateWidth, "date"},
};

std::string fieldText(const StoredMessageHeader& header, const TextField& field) {
    return fido::headerText(header, field.offset, field.width);
}

// A text that fills its field without a NUL.
bool unterminated(const StoredMessageHeader& header, const TextField& field) {
    // Works because a text cut at a NUL is shorter than its field. One byte less than the width
    // still leaves room for the NUL and gives false.
    return fieldText(header, field).size() == field.width;
}

// A word of 0 gives an empty list, which plainDump shows as "(none)" and jsonDump as an empty
// array.
std::vector<std::string> attributeNames(std::uint16_t word) {
    std::vector<std::string> names;
    for (const BitName& b : kAttributeNames) {
        if ((word & b.bit) != 0) names.emplace_back(b.name);
    }
    return names;
}

// Gives four digits, leading zeros included: 0x0181 is taken apart as 0, 1, 8, 1. The shift has to
// be signed, since the loop ends when it reaches -4.
std::string hex16(std::uint16_t value) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out = "0x";
    for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0x0F];
    return out;
}

int word(const StoredMessageHeader& header, std::size_t offset) {
    return fido::headerWord(header, offset);
}

// The four parameters are header offsets, not values. Words of 1, 250, 10 and 0 give "1:250/10.0";
// a point of 0 is written out too.
std::string address(const StoredMessageHeader& header, std::size_t zone, std::size_t net,
                    std::size_t node, std::size_t point) {
    return std::to_string(word(header, zone)) + ":" + std::to_string(word(header, net)) + "/" +
           std::to_string(word(header, node)) + "." + std::to_string(word(header, point));
}

// The text split into lines after each CR (with a LF right behind it), each
// lone LF and the end; the line ends stay in the lines.
std::vector<std::string_view> textLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Steps onto the LF of a CR LF pair so that the pair ends one line instead of two. In
        // "a\r\nb" the index moves from 1 to 2, the first line takes three bytes and the next
        // starts at 3. The size test covers a CR that is the last byte.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        if (text[i] == '\r' || text[i] == '\n') {
            lines.push_back(text.substr(start, i + 1 - start));
            start = i + 1;
        }
    }
    // Keeps a last line that has no line end. A text that ends in a line end gets no extra empty
    // line, and an empty text has no lines.
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

bool isControlLine(std::string_view line) {
    // The empty test has to come before line[0]. The cast compares unsigned bytes whatever the
    // sign of char.
    return !line.empty() && static_cast<std::uint8_t>(line[0]) == fido::kControlByte;
}

// The line must not be empty, because its first byte is dropped unchecked; jsonDump calls this
// only after isControlLine has said yes.
std::string controlLineText(std::string_view line) {
    line.remove_prefix(1);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    return std::string(line);
}

std::string plainDump(const StoredMessageHeader& header, std::string_view text) {
    std::string out;
    for (const TextField& field : kTextFields) {
        std::string label = field.key;
        label.resize(18, ' ');
        out += label + quoted(fieldText(header, field));
        if (unterminated(header, field)) out += " (fills the field, no NUL)";
        out += "\n";
    }
    std::string from = "origin";
    from.resize(18, ' ');
    out += from +
           address(header, fido::kOrigZone, fido::kOrigNet, fido::kOrigNode, fido::kOrigPoint) +
           "\n";
    std::string to = "destination";
    to.resize(18, ' ');
    out += to +
           address(header, fido::kDestZone, fido::kDestNet, fido::kDestNode, fido::kDestPoint) +
           "\n";
    for (const WordField& field : kWordFields) {
        std::string label = field.label;
        label.resize(18, ' ');
        out += label + std::to_string(word(header, field.offset)) + "\n";
    }
    const std::uint16_t attribute = fido::attributeWord(header);
    std::string names;
    // Each name brings its own leading blank, so an empty string means that no bit was named and "
    // (none)" can take its place.
    for (const std::string& name : attributeNames(attribute)) names += " " + name;
    out += "attribute         " + hex16(attribute) + (names.empty() ? " (none)" : names) + "\n";

    const auto lines = textLines(text);
    // The size counts the whole text, line ends and control lines included: "a\r\n" is 3 bytes, 1
    // line, 0 control lines.
    out += "text: " + std::to_string(text.size()) + (text.size() == 1 ? " byte" : " bytes");
    const auto controls = std::count_if(lines.begin(), lines.end(), isControlLine);
    out += ", " + std::to_string(lines.size()) + (lines.size() == 1 ? " line" : " lines");
    out += ", " + std::to_string(controls) + (controls == 1 ? " control line" : " control lines");
    out += "\n";
    for (std::string_view line : lines) out += "  | " + visible(line) + "\n";
    return out;
}

// jsonObject takes values that are already rendered, so texts pass through jsonString here while
// numbers go in as bare digits.
std::string jsonDump(const StoredMessageHeader& header, std::string_view text) {
    std::vector<std::pair<std::string, std::string>> members;
    for (const TextField& field : kTextFields) {
        members.emplace_back(field.key, jsonString(fieldText(header, field)));
    }
    for (const WordField& field : kWordFields) {
        members.emplace_back(field.key, std::to_string(word(header, field.offset)));
    }
    const std::uint16_t attribute = fido::attributeWord(header);
    std::vector<std::string> names;
    for (const std::string& name : attributeNames(attribute)) names.push_back(jsonString(name));
    members.emplace_back("attribute", std::to_string(attribute));
    members.emplace_back("attributeNames", jsonArray(names));
    std::vector<std::string> controls;
    for (std::string_view line : textLines(text)) {
        if (isControlLine(line)) controls.push_back(jsonString(controlLineText(line)));
    }
    // The full text still contains the control lines; "controlLines" repeats them without control
    // byte and line end.
    members.emplace_back("text", jsonString(text));
    members.emplace_back("controlLines", jsonArray(controls));
    return jsonObject(members);
}

}  // namespace

std::string dumpStoredMessage(std::span<const std::uint8_t> image, bool json) {
    const auto header = fido::decodeStoredMessageHeader(asChars(image));
    if (!header) {
        throw InspectError("not a stored message: " + std::to_string(image.size()) +
                           " bytes, shorter than the 190-byte header");
    }
    // What the importer skips as no stored message.
    if (const auto fault = fido::storedMessageFault(*header)) {
        throw InspectError("not a stored message: " + *fault);
    }
    // The header was decoded, so the image is long enough for this subspan. An image that ends
    // with its header gives an empty text and is still dumped.
    const std::string_view text = asChars(image.subspan(fido::kHeaderSize));
    return json ? jsonDump(*header, text) : plainDump(*header, text);
}

}  // namespace tw::inspector
