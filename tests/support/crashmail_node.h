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

struct CrashmailSettings {
    std::string ourAddress = "2:250/10";
    std::string linkAddress = "2:250/20";
    std::string echoTag = "TIDE.TEST";
    std::string sysop = "Test Sysop";
    bool highWater = false;  // MSG_HIGHWATER: the mark is kept in 1.msg
};

struct CrashmailNode {
    std::string root;      // host paths, no trailing slash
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
std::string dropInboundPacket(const CrashmailNode& node, std::string_view bytes,
                              unsigned serial);

// The names of the files in a directory, sorted.
std::vector<std::string> directoryNames(const std::string& hostDirectory);

// The packets the tosser left for sending: every *.pkt, *.cut, *.out, *.dut
// and *.hut file of the outbound directory, sorted by name.
std::vector<std::string> outboundPacketNames(const CrashmailNode& node);

}  // namespace tw::testing
