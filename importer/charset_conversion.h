// Incoming mail in the character set that its control line declares,
// converted to code page 437, the set of the DOS machines and terminals the
// board serves.
//
// A stored message names its set in a control line of its text (FTS-5003):
//
//   0x01 "CHRS: " identifier " " level      e.g. "\x01CHRS: UTF-8 4"
//   0x01 "CHARSET: " identifier             the older form
//
// The first CHRS line counts; a CHARSET line only where there is no CHRS
// line. The identifier is matched without regard to case; the level is not
// looked at. The conversion is the C library's iconv: a character that code
// page 437 lacks is transliterated where iconv can (a typographic apostrophe
// becomes "'", a Cyrillic letter a Latin one) and becomes "?" otherwise; a
// byte that begins no valid character of the declared set becomes "?". The
// transliteration is that of the C locale: neither program sets a locale, so
// the result never depends on the environment the program runs in.
//
// Everything here works on bytes in memory; nothing touches a file.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/format/stored_message.h"

namespace tw::importer {

// A set that a control line may declare.
struct CharsetName {
    std::string_view identifier;  // as FTS-5003 writes it
    const char* iconvName;        // none: the text is code page 437 already
    bool asciiCompatible;         // bytes 0x00 to 0x7F mean what they mean in ASCII
};

// Every identifier the conversion knows.
std::span<const CharsetName> knownCharsets();

// The set of an identifier (case-blind), or none when it is unknown.
const CharsetName* findCharset(std::string_view identifier);

// The identifier that the text's control lines declare, as written; empty
// when the text declares none. A control line begins at the start of the
// text or right behind a CR or LF (0x8D, a letter in most of the sets, is
// not taken for a line end here).
std::string declaredCharset(std::string_view text);

// Whether the text's CHRS (or CHARSET) line names a set of knownCharsets.
// In every one of them 0x8D is a character (a letter, or in UTF-8 part of
// one), never the soft carriage return that ends a line.
bool namesKnownCharset(std::string_view text);

// bytes, in the set that iconv knows as iconvName, in code page 437. None
// when this host's C library cannot convert from that set to code page 437.
std::optional<std::string> toCodePage437(std::string_view bytes, const char* iconvName);

enum class CharsetOutcome {
    TakenAsItIs,  // no set declared, an unknown set, or code page 437 already
    Converted,
    Unavailable,  // this host cannot convert the declared set: taken as it is
};

struct CharsetResult {
    CharsetOutcome outcome = CharsetOutcome::TakenAsItIs;
    std::string identifier;  // the declared set as written; empty when none
};

// Converts the text and the header's from, to and subject to code page 437
// by the set the text declares, and makes every CHRS line of the text say
// "CHRS: CP437 2" (every CHARSET line "CHARSET: CP437"): its identifier and
// level are replaced, anything else on the line stays. A header text keeps
// its NUL within its field (cut to the field's width less one). Unless the
// outcome is Converted, header and text are left exactly as they were.
// Text that is plain ASCII in an ASCII-compatible set is not run through
// iconv at all.
CharsetResult convertToCodePage437(fido::StoredMessageHeader& header, std::string& text);

}  // namespace tw::importer
