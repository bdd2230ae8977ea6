// A scratch FidoNet node run by the crashmail tosser (Crashmail II), for
// tests that carry mail between the board and a real tosser.
//
// The node lives in one directory: inbound, outbound, a temporary
// directory, the *.MSG directories of one echo area, the netmail area and
// the BAD area, and the tosser's settings file. The node has one link, from
// which it receives the echo area and to which it routes all netmail. The
// tosser is run with that settings file only (no environment, no log
// outside the directory, no network).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/program_run.h"

namespace tw::testing {

// A further echo area of the node, in <root>/<directory>, under one of its
// AKAs and exported to one link.
struct CrashmailArea {
    std::string tag;
    std::string aka;
    std::string directory;
    std::string exportTo;
};

// A ROUTE line: netmail whose destination matches pattern goes to
// destination, packed under aka.
struct CrashmailRoute {
    std::string pattern;
    std::string destination;
    std::string aka;
};

struct CrashmailSettings {
    std::string ourAddress = "2:250/10";
    std::string linkAddress = "2:250/20";
    std::string echoTag = "TIDE.TEST";
    std::string sysop = "Test Sysop";
    bool highWater = false;                  // MSG_HIGHWATER: the mark is kept in 1.msg
    std::vector<std::string> moreAkas;       // further addresses of the node
    std::vector<std::string> moreLinks;      // further NODE lines
    std::vector<std::string> moreEchoLinks;  // further nodes the echo area is exported to
    std::vector<CrashmailRoute> routes;      // tried before the route of everything to the link
    std::vector<CrashmailArea> moreAreas;
};

struct CrashmailNode {
    std::string root;  // host paths, no trailing slash
    std::string inbound;
    std::string outbound;
    std::string echoArea;     // <root>/echo
    std::string netmailArea;  // <root>/netmail
    std::string badArea;
    std::string settingsFile;
};

// The crashmail binary found on PATH, or none when it is not installed.
std::optional<std::string> findCrashmail();

// Creates the directories under root (which must exist) and writes the
// settings file.
CrashmailNode setUpCrashmailNode(const std::string& root, const CrashmailSettings& settings);

// `crashmail SETTINGS <settings file> <command>` in the node's root;
// command is "TOSS" or "SCAN".
ProgramRun runCrashmail(const std::string& crashmail, const CrashmailNode& node,
                        std::string_view command);

// Places packet bytes in the inbound directory under a name the tosser
// picks up ("%08x.pkt"); returns its host path.
std::string dropInboundPacket(const CrashmailNode& node, std::string_view bytes, unsigned serial);

// Moves every packet that `from` left for sending (outboundPacketNames) into
// the inbound of `to`, as a mailer would deliver them, under names from
// serial on; returns the names they had in the outbound.
std::vector<std::string> deliverPackets(const CrashmailNode& from, const CrashmailNode& to,
                                        unsigned& serial);

// The names of the files in a directory, sorted.
std::vector<std::string> directoryNames(const std::string& hostDirectory);

// The packets the tosser left for sending: every *.pkt, *.cut, *.out, *.dut
// and *.hut file of the outbound directory, sorted by name.
std::vector<std::string> outboundPacketNames(const CrashmailNode& node);

// The packets of every zone's outbound: the outbound directory (the node's
// own zone) and its siblings outbound.001 and the like (other zones, the
// zone in three hexadecimal digits), as paths relative to the node's root,
// sorted.
std::vector<std::string> allZonePackets(const CrashmailNode& node);

}  // namespace tw::testing
