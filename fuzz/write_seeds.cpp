// Writes the seed corpora of the fuzz targets (fuzz/corpus/NAME/seed-*),
// made from the board builders and the product's own writers, afresh:
//
//     build/tw_write_seeds fuzz/corpus
//
// Each seed begins with the control bytes that its target's comment
// describes. Built with the tests, since it uses their board builders.
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/format/users_record.h"
#include "importer/charset_conversion.h"
#include "importer/message_conversion.h"
#include "inspector/inspect.h"
#include "tests/support/board_builder.h"
#include "tests/support/scratch_dir.h"

namespace tw {
namespace {

using testing::RbbsMessage;
using testing::StoredMessage;

using Seeds = std::vector<std::pair<std::string, std::string>>;  // file name, bytes

// The result is exactly one byte even for 0: byte(0) holds a NUL that the later concatenations
// keep, while a "\0" literal would add nothing. Only the low eight bits of the value survive.
std::string byte(int value) { return std::string(1, static_cast<char>(value)); }

// The first byte picks what the rest is read as: 0 leads the importer's configurations, 1 the
// exporter's and 2 a bare address with no configuration around it.
Seeds configurationSeeds() {
    // A comment line and the four lines that stand before the message areas. Seeds that damage one
    // of those lines spell them out instead of using this.
    const std::string head = "; Tidewick\nJoe Sysop\nJOE SYSOP\n1:234/5\nOur Board\n";
    // Several entries are one character away from valid: "1OO" has two letters O for zeros, and
    // "234-5" a hyphen for the slash. The editor marks are a UTF-8 byte order mark in front and a
    // 0x1A with text behind it.
    return {
        {"seed-importer", byte(0) + head +
                              "ECHO,MSGS,USERS,100,ECHO\\*.MSG,E\n"
                              "NET,MSGS,,50,NET\\MAIL\\,M\n"},
        {"seed-exporter", byte(1) + head +
                              "echo,msgs,users,100,echo\\*.msg,KL\n"
                              "; comment\n"
                              "none,msgs,,10,,\n"
                              "net,msgs,,50,net\\mail,MF\n"},
        {"seed-missing-file", byte(0) + head + "ECHO,NOSUCH,,100,ECHO,\n"},
        {"seed-bad-sysop", byte(1) + "Sysop\n"},
        {"seed-bad-node", byte(0) + "Joe Sysop\nJOE\n234-5\n"},
        {"seed-long-line", byte(0) + "Joe Sysop\nJOE\n234/5\n" + std::string(300, 'x') + "\n"},
        {"seed-editor-marks",
         byte(1) + "\xEF\xBB\xBF" + head + "echo,msgs,users,0100,echo,MXQ\n\x1A" + "junk\n"},
        {"seed-bad-limit", byte(0) + head + "ECHO,MSGS,,1OO,ECHO,\n"},
        {"seed-point-node", byte(1) + "Joe Sysop\nJOE\n 2 : 250 / 10 . 5 \n"},
        {"seed-address", byte(2) + "21:1/101.0"},
        {"seed-address-refused", byte(2) + "2:99999/1O.-1"},
    };
}

// Builds a message whose header and blanks together come to the importer's bound plus beyond, so 0
// lands on the limit and 1 just over it. The bound is asked of the importer, so the seeds follow
// when the limit moves.
std::string atTheBound(std::size_t beyond) {
    StoredMessage m;
    const auto bound = static_cast<std::size_t>(importer::largestImportableSize(false, false));
    // The header counts towards the bound and is therefore taken off the body. The arithmetic is
    // unsigned, and front() below needs at least one byte, so the bound has to exceed the header
    // size.
    m.body = std::string(bound + beyond - testing::kStoredHeaderSize, ' ');
    m.body.front() = 'x';
    // The line end comes on top of the size worked out above, not out of it.
    m.body += "\r\n";
    return testing::storedMessageImage(m);
}

// The first byte is a set of flags: 0x01 is netmail, 0x02 option u and 0x20 option c. So 0x23,
// which is 0x20 + 0x02 + 0x01, is netmail with both options.
Seeds importMessageSeeds() {
    StoredMessage echo;
    echo.body = "\x01MSGID: 1:234/5 1234abcd\rHello there,\r\nsecond line\x8D\rbye\r\n";
    // Appended as a char because a NUL within the literal above would end the string there.
    echo.body += '\0';  // the NUL that ends a stored message
    StoredMessage net;
    net.to = "Jane Roe OF 1:2/3";
    net.subject = "Re: Re: (R) hello";
    net.destNet = 2;
    net.destNode = 3;
    net.origNet = 234;
    net.origNode = 5;
    net.attribute = 0x0183;
    // The 100 w's offer no blank at which to wrap. Behind them stand 0xE3, the line end of the
    // board's own texts, and a 0x01 that does not follow a CR or LF.
    net.body = std::string("A long line ") + std::string(100, 'w') + " end\r\xE3\x01 line\r\n";
    StoredMessage utf8;
    utf8.from = "Jos\xC3\xA9 M\xC3\xBCller";
    utf8.subject = "Re: Caf\xC3\xA9";
    // The 0x01 is a literal of its own because C is a hex digit: written together, the escape
    // would swallow it. The text ends in 0xC3 before "(", a UTF-8 lead byte without its
    // continuation.
    utf8.body =
        "\x01"
        "CHRS: UTF-8 4\r" +
        std::string(90, 'x') + " caf\xC3\xA9 \xE2\x80\x99\xC3(\r";
    // Fields out of the ordinary: a date that starts with the weekday and has no seconds, a
    // garbage byte, and no text at all.
    StoredMessage odd;
    odd.date = "Tue  5 Mar 91 14:22";
    odd.garbage = '\xE3';
    odd.body = "";
    // The short seed keeps 100 bytes of the header, so the input ends before any text begins.
    return {
        {"seed-echo", byte(0x00) + testing::storedMessageImage(echo)},
        {"seed-netmail", byte(0x01) + testing::storedMessageImage(net)},
        {"seed-echo-option-u", byte(0x02) + testing::storedMessageImage(echo)},
        {"seed-netmail-option-u", byte(0x07) + testing::storedMessageImage(net)},
        {"seed-garbage-fields", byte(0x08) + testing::storedMessageImage(odd)},
        {"seed-short", byte(0x00) + testing::storedHeader(echo).substr(0, 100)},
        {"seed-echo-option-c", byte(0x20) + testing::storedMessageImage(utf8)},
        {"seed-netmail-option-cu", byte(0x23) + testing::storedMessageImage(utf8)},
        // The largest text that fits 255 records (blanks are never wrapped),
        // and one byte more.
        {"seed-largest", byte(0x00) + atTheBound(0)},
        {"seed-one-too-large", byte(0x00) + atTheBound(1)},
    };
}

// Byte 0 of a charset seed: the set's place among the known sets, with the
// CHARSET form and the place behind the first line as flags; behind the
// known sets, no line at all, then an unknown set.
std::string charsetSelector(std::string_view identifier, int flags = 0) {
    // The selector is a position in the importer's table, so inserting or reordering sets there
    // changes what existing seed files mean, and they must be written again.
    const auto sets = importer::knownCharsets();
    for (std::size_t i = 0; i < sets.size(); ++i) {
        // UTF-8 is entry 3, so with flag 0x80 the byte is 0x83. Positions must stay below 0x40,
        // where the flags begin. The comparison is exact, unlike findCharset, which ignores case.
        if (sets[i].identifier == identifier) return byte(static_cast<int>(i) | flags);
    }
    // With the 28 sets of the table this gives 28 for an empty identifier and 29 for an unknown
    // one. The flags are not used here.
    return byte(static_cast<int>(sets.size()) + (identifier.empty() ? 0 : 1));
}

// The from, to and subject fields (144 bytes) of a stored message.
std::string charsetFields(const std::string& from, const std::string& to,
                          const std::string& subject) {
    // Going through a whole header leaves the padding of the fields to the header writer; the
    // three texts are its first 144 bytes.
    StoredMessage message;
    message.from = from;
    message.to = to;
    message.subject = subject;
    return testing::storedHeader(message).substr(0, 144);
}

Seeds charsetSeeds() {
    const std::string utf8Fields = charsetFields("Jos\xC3\xA9 M\xC3\xBCller", "Zo\xC3\xAB",
                                                 "Caf\xC3\xA9 \xE2\x80\x99n\xE2\x80\x99");
    // The euro sign, the Cyrillic letters and the Chinese character are not in code page 437, so
    // they exercise the substitution, while the accented e has a direct counterpart.
    const std::string utf8Text =
        "\x01MSGID: 2:250/20 1234abcd\rdon\xE2\x80\x99t caf\xC3\xA9 \xE2\x82\xAC \xD0\x9F\xD1\x80"
        "\xE4\xB8\xAD\r\n\x01PATH: 250/20\r";
    // High bytes that mean different letters in different sets. Some are unassigned in certain
    // sets, such as 0x81 and 0x8D in CP1252, and 0x8D is also the soft carriage return of code
    // page 437.
    const std::string eightBitText = "\x82\x8F\xE0\xA8\xB3\xC4 \xE9\xFC\xDF \x80\x81\x8D\x9F\r";
    // Pure 7-bit text that still needs converting: in the German set "K|ln" reads as Köln. This is
    // why the importer does not skip ASCII text for sets that are not ASCII compatible.
    const std::string sevenBitText = "Gr[~e aus K|ln {}\\]\r";
    // The invalid seed has a lead byte without continuation, bytes that never occur in UTF-8, an
    // overlong form, a surrogate and a lone continuation byte. The truncated one stops after three
    // bytes of a four-byte character.
    Seeds seeds = {
        {"seed-utf8", charsetSelector("UTF-8") + utf8Fields + utf8Text},
        {"seed-utf8-invalid",
         charsetSelector("UTF-8") + utf8Fields + "a\xC3(b \xFF\xFE \xC0\xAF \xED\xA0\x80 \x80\r"},
        {"seed-utf8-truncated", charsetSelector("UTF-8") + utf8Fields + "end\xF0\x9F\x98"},
        {"seed-utf8-behind-first-line", charsetSelector("UTF-8", 0x80) + utf8Fields + utf8Text},
        {"seed-charset-form", charsetSelector("LATIN-1", 0x40) +
                                  charsetFields("Ren\xE9"
                                                "e",
                                                "All", "\xC0 bient\xF4t") +
                                  eightBitText},
        {"seed-no-line", charsetSelector("", 0) + utf8Fields + utf8Text},
        {"seed-unknown-set", charsetSelector("KLINGON") + utf8Fields + utf8Text},
        {"seed-short", charsetSelector("UTF-8") + "Jos\xC3"},
    };
    // Every known set once, with text in its own bytes and in others'.
    for (const importer::CharsetName& set : importer::knownCharsets()) {
        std::string name = "seed-set-" + std::string(set.identifier);
        // tolower is undefined for negative values, hence the step through unsigned char.
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Sets that are not ASCII compatible get the 7-bit text first, then bytes that lie outside
        // a 7-bit set.
        seeds.push_back({name, charsetSelector(set.identifier) +
                                   charsetFields("Jos\xE9", "\x88\xA2\xA0\xAD", "Gr[~e") +
                                   (set.asciiCompatible ? eightBitText + utf8Text
                                                        : sevenBitText + eightBitText)});
    }
    return seeds;
}

std::string packImage(const std::vector<RbbsMessage>& messages, std::string_view atNextFree) {
    testing::MessagesFileLayout layout;
    layout.messages = messages;
    layout.atNextFree = std::string(atNextFree);
    return testing::messagesFileImage(layout);
}

// Two control bytes lead each seed. The second is 2 in the seed that purges two messages and 0 in
// the one that keeps all.
Seeds packSeeds() {
    RbbsMessage a;
    a.number = 1;
    a.imported = true;
    a.text = "First\xE3";
    RbbsMessage post;  // a caller's, not exported yet: never purged
    post.number = 6;
    post.text = "Waiting to leave\xE3";
    RbbsMessage b;
    b.number = 2;
    b.imported = true;
    b.text = std::string(200, 'b') + "\xE3";
    RbbsMessage kept;
    kept.number = -3;
    kept.text = "Never removed\xE3";
    RbbsMessage killed;
    killed.number = 4;
    killed.activity = testing::kKilledByte;
    RbbsMessage noHeader;
    // Blanks where the message number belongs, so this record does not read as a header in the
    // middle of the chain.
    noHeader.numberText = "    ";
    RbbsMessage tooLong;
    tooLong.number = 5;
    // It stands last in the broken file, so a count of 99 records points far beyond the end.
    tooLong.recordCountText = "99";
    // The numbers run 1, 6, 2, -3, 4, so they do not ascend along the chain. The two messages
    // marked as imported here are a and b.
    const std::string sound = packImage({a, post, b, kept, killed}, testing::highWaterMarkRecord());
    const std::string broken = packImage({a, noHeader, kept, b, tooLong}, {});
    // Cutting 200 bytes, not a multiple of the 128-byte record, ends the file inside a record. The
    // run-on seed overwrites eight bytes with eight in a copy, so all later offsets stay put.
    return {
        {"seed-purge-two", byte(0) + byte(2) + sound},
        {"seed-keep-all", byte(0) + byte(0) + sound},
        {"seed-conversion", byte(1) + byte(0) + sound},
        {"seed-broken-chain", byte(0) + byte(1) + broken},
        {"seed-cut-short", byte(0) + byte(1) + sound.substr(0, sound.size() - 200)},
        {"seed-empty-chain", byte(0) + byte(3) + testing::checkpointRecord(0, 2, 2, 20, 20)},
        // Record 1 damaged but a checkpoint, and files that are none.
        {"seed-damaged-checkpoint",
         byte(0) + byte(1) + testing::checkpointRecord(-4, 1, 0, 3, 20, '.') + sound.substr(128)},
        {"seed-users-file",
         byte(0) + byte(1) + testing::usersFileImage(4, {{1, testing::UserRecord{"JOHN DOE"}}})},
        {"seed-field-run-on", byte(0) + byte(1) + std::string(sound).replace(67, 8, "      24")},
    };
}

Seeds usersSeeds() {
    // Names stand where the lookup's hash puts them, one a probe further on.
    constexpr int kRecords = 17;
    // The hash depends on the number of records, so the same kRecords must go into the file image.
    // at() throws on a probe that does not exist, which stops the run instead of misplacing a
    // record.
    auto slot = [](const std::string& upperName, std::size_t probe) {
        return rbbs::userHash(upperName, kRecords).probes.at(probe);
    };
    // BLOCKER occupies the first place of JANE ROE, so she is found only by going on to the second
    // probe.
    const std::string file =
        testing::usersFileImage(kRecords, {{slot("JOHN DOE", 0), {"JOHN DOE", 0x00, '.'}},
                                           {slot("JANE ROE", 0), {"BLOCKER", 0x00, '.'}},
                                           {slot("JANE ROE", 1), {"JANE ROE", 0x02, ' '}},
                                           {slot("JOE SYSOP", 0), {"JOE SYSOP", 0x40, '\0'}}});
    // The length of the name shares its byte with the flags: "joe sysop" with 0x40 gives 9 | 0x40
    // = 0x49. A name must therefore stay shorter than 64 bytes; the longest here has 40.
    auto seed = [&](const std::string& name, int flags) {
        return byte(static_cast<int>(name.size()) | flags) + name + file;
    };
    return {
        {"seed-john", seed("John Doe", 0)},
        {"seed-jane", seed("JANE ROE", 0)},
        {"seed-sysop-no-marks", seed("joe sysop", 0x40)},
        {"seed-unknown", seed("Nobody Here", 0)},
        {"seed-long-name", seed(std::string(40, 'A'), 0)},
        // Files that are no users file: a messages file, a partial record.
        {"seed-messages-file",
         byte(8) + "JOHN DOE" + packImage({RbbsMessage{}}, testing::highWaterMarkRecord())},
        {"seed-partial-record", byte(8) + "JOHN DOE" + file + "JOHN"},
    };
}

Seeds nativeMessageSeeds() {
    // Seven bytes, with the three numbers in 16 bits each, low byte first. Among the flags, 0x01
    // marks netmail and 0x10 option i, so 0x11 is netmail with that option.
    auto settings = [](int flags) {
        // flags, zone 1, net 234, node 5
        return byte(flags) + byte(1) + byte(0) + byte(234) + byte(0) + byte(5) + byte(0);
    };
    RbbsMessage echo;
    echo.from = "SYSOP";
    echo.to = "JANE ROE";
    echo.subject = "(R) HELLO THERE";
    echo.text = "Hello there,\xE3second line\xE3\xE3" + std::string(30, ' ');
    // The variants below are copies of this message as it stands after its last assignment, so a
    // field set later would not reach them.
    RbbsMessage net;
    net.status = '*';
    net.to = "JOHN DOE";
    // Month 13 and day 45, a date in the right form but out of range.
    net.date = "13-45-91";
    net.text = "1/23 crash attach: C:\\FILES\\A.ZIP\xE3Here it is\xE3";
    RbbsMessage sysopNet = net;
    sysopNet.from = "JOE SYSOP";  // the fuzz target's sysop: the attach is honoured
    RbbsMessage underSysop = net;
    underSysop.from = "SYSOP";
    RbbsMessage zonePoint = net;
    zonePoint.text = "2:250/10.3 crash\xE3To a point in another zone\xE3";
    RbbsMessage outOfRange = net;
    // Zone 0, and a node number that does not fit in 16 bits.
    outOfRange.text = "0:250/99999 crash\xE3To no node at all\xE3";
    RbbsMessage bare;
    // An address line without text behind it, and without even a line end.
    bare.text = "2/3 pvt";
    // A caller's forgeries: control lines, an AREA line, a look-alike of the
    // sysop's name; SEEN-BY lines at a line start and a 198-byte piece.
    RbbsMessage forgedNet = net;
    // The length is given because the constructor would otherwise stop at the NUL and leave
    // exactly the sysop's name: 9 letters, the NUL and the X make 11.
    forgedNet.from = std::string("JOE SYSOP\0X", 11);
    forgedNet.text =
        "234/6 crash attach: a.zip\xE3"
        "AREA:OTHERAREA\xE3\x01INTL 2:250/10 1:999/1\r"
        "\x01"
        "FMPT 3\n\x01TOPT 9\xE3";
    RbbsMessage forgedEcho = echo;
    // The second SEEN-BY follows the 198 x's without a line end, so it is in mid-line in the text
    // but at the start of the next piece once 198 bytes are split off.
    forgedEcho.text = "\x01MSGID: 1:234/7 0badf00d\xE3SEEN-BY: 250/30\xE3" + std::string(198, 'x') +
                      "SEEN-BY: 1/1\x01PATH: 9/9\xE3";
    auto image = [](const RbbsMessage& m) { return testing::messageRecords(m); };
    return {
        {"seed-echo", settings(0) + image(echo)},
        {"seed-netmail", settings(1) + image(net)},
        {"seed-netmail-private-local", settings(7) + image(net)},
        {"seed-address-only", settings(1) + image(bare)},
        {"seed-netmail-sysop-attach", settings(1) + image(sysopNet)},
        {"seed-netmail-no-sysop-name", settings(9) + image(underSysop)},
        {"seed-netmail-zone-point", settings(1) + image(zonePoint)},
        {"seed-netmail-address-out-of-range", settings(1) + image(outOfRange)},
        {"seed-netmail-option-i", settings(0x11) + image(zonePoint)},
        {"seed-echo-option-i", settings(0x10) + image(echo)},
        {"seed-header-only", settings(0) + testing::headerRecord(echo)},
        {"seed-netmail-caller-forgeries", settings(1) + image(forgedNet)},
        {"seed-echo-caller-forgeries", settings(0) + image(forgedEcho)},
    };
}

// These texts are made by running the importer, so they hold its real output and not a
// hand-written imitation.
Seeds rescanSeeds() {
    Seeds seeds;
    StoredMessage echo;
    echo.body = "\x01MSGID: 1:234/5 1\rHello\xE3 there\r\n\x01\x01 second\x8D\rline\r\n";
    StoredMessage net = echo;
    net.destNet = 2;
    net.destNode = 3;
    net.attribute = 0x0101;
    const std::pair<const char*, std::pair<StoredMessage, bool>> cases[] = {
        {"seed-echo", {echo, false}},
        {"seed-netmail", {net, true}},
    };
    for (const auto& [name, c] : cases) {
        importer::TextOptions options;
        options.netmail = c.second;
        const importer::ConvertedMessage converted =
            importer::convertStoredMessage(testing::storedMessageImage(c.first), 7, options);
        // A failed conversion stops the program, so that no seed is made from a message that was
        // not converted.
        if (converted.status != importer::ConversionStatus::Converted) {
            throw std::runtime_error(std::string("the importer does not convert the rescan seed ") +
                                     name);
        }
        // The first record is the message header; the seed holds only the text records behind it.
        seeds.emplace_back(name, converted.records.substr(rbbs::kRecordSize));
    }
    // Written by hand, since it is to end right after a 0x01 with nothing following.
    seeds.emplace_back("seed-cut-escape", "\x01" + std::string(100, 'x') + "\x01");
    return seeds;
}

Seeds twdumpSeeds() {
    RbbsMessage a;
    a.text = "Hello\xE3";
    RbbsMessage neg;
    neg.number = -2;
    neg.imported = true;
    const std::string messages = packImage({a, neg}, testing::highWaterMarkRecord());
    // An imported message as the importer writes it: the header copy, a
    // control line, line-end groups.
    StoredMessage received;
    received.body = "\x01MSGID: 1:2/3 4\rHi  \r\n\rBye\r";
    importer::TextOptions options;
    const importer::ConvertedMessage converted =
        importer::convertStoredMessage(testing::storedMessageImage(received), 7, options);
    if (converted.status != importer::ConversionStatus::Converted) {
        throw std::runtime_error("the importer does not convert the twdump seed");
    }
    const std::string withMarks =
        testing::messagesFileImage(converted.records, 7, 30, testing::highWaterMarkRecord(), 20);
    StoredMessage stored;
    stored.attribute = 0x0183;
    // Quotes and a backslash, which JSON output has to escape.
    stored.body = "\x01MSGID: x\rHello \"there\" \\ \xE3\r\n";
    const std::string users = testing::usersFileImage(7, {{3, {"JOHN DOE", 0x02, '.'}}});
    // Bits 0 and 1 choose the kind: 0 messages, 1 stored message, 2 users, 3 messages with text.
    // Adding 4 asks for JSON, so 7 is messages with text as JSON. Users seeds go on with the
    // length of a name and the name. The cut seed ends 40 bytes into the third record.
    return {
        {"seed-messages-text", byte(0) + messages},
        {"seed-messages-json", byte(4) + messages},
        {"seed-messages-with-text", byte(3) + withMarks},
        {"seed-messages-with-text-json", byte(7) + withMarks},
        {"seed-messages-with-text-cut", byte(3) + withMarks.substr(0, 2 * rbbs::kRecordSize + 40)},
        {"seed-stored-text", byte(1) + testing::storedMessageImage(stored)},
        {"seed-stored-json", byte(5) + testing::storedMessageImage(stored)},
        {"seed-users-text", byte(2) + byte(8) + "john doe" + users},
        {"seed-users-json", byte(6) + byte(8) + "JOHN DOE" + users},
        // Each file where another kind is asked for.
        {"seed-messages-given-users", byte(0) + users},
        {"seed-stored-given-messages", byte(1) + messages},
        {"seed-users-given-messages", byte(2) + byte(8) + "JOHN DOE" + messages},
    };
}

void writeSeeds(const std::filesystem::path& root) {
    // Every seed is built before the first directory is made, so a conversion that fails leaves
    // the corpus untouched.
    const std::pair<const char*, Seeds> targets[] = {
        {"configuration", configurationSeeds()},
        {"import_message", importMessageSeeds()},
        {"pack", packSeeds()},
        {"users", usersSeeds()},
        {"native_message", nativeMessageSeeds()},
        {"rescan", rescanSeeds()},
        {"twdump", twdumpSeeds()},
        {"charset", charsetSeeds()},
    };
    for (const auto& [target, seeds] : targets) {
        const std::filesystem::path dir = root / target;
        // Directories that already exist are no error, and nothing in them is deleted: the file of
        // a seed renamed or dropped here stays until removed by hand.
        std::filesystem::create_directories(dir);
        for (const auto& [name, bytes] : seeds) testing::writeFile((dir / name).string(), bytes);
    }
}

}  // namespace
}  // namespace tw

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: tw_write_seeds CORPUS_DIRECTORY\n");
        return 1;
    }
    // Failed conversions, a missing probe and file system errors all arrive here as exceptions and
    // end in exit status 1. Files written before the failure remain.
    try {
        tw::writeSeeds(argv[1]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tw_write_seeds: %s\n", error.what());
        return 1;
    }
    return 0;
}
