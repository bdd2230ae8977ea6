// An area with its own address (a board in two networks): everything the
// exporter writes that names this node uses the area's address, never the
// node line's.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "common/configuration.h"
#include "common/messages_file.h"
#include "exporter/message_export.h"
#include "exporter/msgid_serial.h"
#include "tests/support/board_builder.h"
#include "tests/support/scratch_dir.h"

namespace tw::exporter {
namespace {

using namespace tw::testing;

// Exports the one message of an area whose own address is 2:250/10, on a
// node whose node line says 1:234/5, and returns the stored message.
std::string exportWithOwnAddress(const std::string& options, const std::string& text) {
    ScratchDir scratch;
    makeDirectory(scratch.at("fido"));
    writeFile(scratch.at("twmsgid.dat"), "f0000000 0fffffff\n");
    RbbsMessage message;
    message.number = 2;
    message.time = "14:22:07";
    message.text = text;
    writeFile(scratch.at("messages"),
              checkpointRecord(2, 2, 4, 22, 20) + messageRecords(message));

    config::Configuration configuration;
    configuration.sysopName = "Jane Doe";
    configuration.zone = 1;
    configuration.net = 234;
    configuration.node = 5;
    configuration.originText = "Our Board";
    config::Area area;
    area.name = "AREA";
    area.messagesFile = scratch.path + "/MESSAGES";
    area.directory = scratch.path + "/FIDO";
    area.options = options;
    area.address = fido::Address{2, 250, 10, 0};

    rbbs::MessagesFile messages;
    EXPECT_TRUE(rbbs::openMessagesFile(messages, area.messagesFile));
    rbbs::loadCheckpoint(messages, false);
    SerialFile serials;
    serials.name = scratch.path + "/TWMSGID.DAT";
    const bool netmail = options.find('M') != std::string::npos;
    EXPECT_EQ(exportNewMessages(messages, configuration, area, false, netmail ? 0 : 1, serials)
                  .written,
              1);
    return readFile(scratch.at(netmail ? "fido/1.msg" : "fido/2.msg"));
}

StoredMessage ownHeader(std::uint16_t attribute) {
    StoredMessage m;
    m.date = "05 Mar 91  14:22:07";
    m.destZone = m.origZone = 2;
    m.destNet = m.origNet = 250;
    m.destNode = m.origNode = 10;
    m.attribute = attribute;
    return m;
}

// TZ for the test's own process, restored afterwards.
struct ScopedTz {
    std::optional<std::string> saved;
    explicit ScopedTz(const char* tz) {
        if (const char* old = std::getenv("TZ")) saved = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ScopedTz() {
        if (saved) {
            setenv("TZ", saved->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
};

const std::string kIdentity =
    "\x01MSGID: 2:250/10 f0000000\r\n\x01TZUTC: 0000\r\n\x01" "CHRS: CP437 2\r\n";
const std::string kNul(1, '\0');

TEST(OwnAddress, EchoMailNamesTheAreasAddress) {
    const ScopedTz utc("UTC0");
    const std::string trailer =
        "\r\n--- Tidewick v0.82b\r\n * Origin: Our Board (2:250/10)\r\nSEEN-BY: 250/10\r\n\r\n";
    EXPECT_EQ(exportWithOwnAddress("", "Hi\xE3"),
              storedHeader(ownHeader(0x0100)) + "Hi\r\n" + trailer + kNul);
    EXPECT_EQ(exportWithOwnAddress("I", "Hi\xE3"),
              storedHeader(ownHeader(0x0100)) + kIdentity + "Hi\r\n" + trailer + kNul);
}

TEST(OwnAddress, NetmailNamesTheAreasAddressAndZone) {
    const ScopedTz utc("UTC0");
    const std::string via = "\r\n---\r\n * Via Tidewick v0.82b\r\n";
    // Without a zone the destination is in the area's own zone.
    StoredMessage sameZone = ownHeader(0);
    sameZone.destNet = 1;
    sameZone.destNode = 2;
    EXPECT_EQ(exportWithOwnAddress("M", "1/2\xE3Hi\xE3"),
              storedHeader(sameZone) + "Hi\r\n" + via + kNul);
    EXPECT_EQ(exportWithOwnAddress("MI", "1/2\xE3Hi\xE3"),
              storedHeader(sameZone) + "\x01INTL 2:1/2 2:250/10\r\n" + kIdentity + "Hi\r\n" + via +
                  kNul);
    // The node line's zone is another zone for this area.
    StoredMessage otherZone = sameZone;
    otherZone.destZone = 1;
    EXPECT_EQ(exportWithOwnAddress("M", "1:1/2\xE3Hi\xE3"),
              storedHeader(otherZone) + "\x01INTL 1:1/2 2:250/10\r\nHi\r\n" + via + kNul);
}

}  // namespace
}  // namespace tw::exporter
