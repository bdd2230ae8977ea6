/*
 * Builds a directory tree and settings file for the crashmail program, runs the program there and
 * carries packet files from one such tree to another. setUpCrashmailNode comes first, since the
 * CrashmailNode it returns holds the paths that the other node functions work on. Between calls
 * the state is on disk: packets are dropped into the inbound, runCrashmail works on them, and the
 * outbound is then listed. deliverPackets joins two nodes by emptying the outbound of one into the
 * inbound of the other.
 */
#include "tests/support/crashmail_node.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "tests/support/scratch_dir.h"

namespace tw::testing {
namespace {

std::string quotedSetting(std::string_view text) {
    std::string out = "\"";  // appended: GCC 12 -Wrestrict misreads "\"" + text at -O2
    out += text;
    out += '"';
    return out;
}

// Packets ready to send, of any flavour.
bool isPacketName(const std::string& name) {
    // Only the last extension counts and case matters: "0001.pkt" is a packet, "0001.PKT" and
    // "0001.pkt.tmp" are not.
    const std::string extension = std::filesystem::path(name).extension().string();
    return extension == ".pkt" || extension == ".cut" || extension == ".out" ||
           extension == ".dut" || extension == ".hut";
}

}  // namespace

std::optional<std::string> findCrashmail() {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return std::nullopt;
    std::string_view rest = path;
    // Takes one PATH entry per round. For "/usr/bin::/bin" the entries are "/usr/bin", an empty
    // one that is skipped, and "/bin"; the last has no colon, so rest becomes empty and ends the
    // loop.
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string_view dir = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
        if (dir.empty()) continue;
        const std::string candidate = std::string(dir) + "/crashmail";
        // X_OK also succeeds on a directory that may be searched, so a directory named crashmail
        // has to be ruled out separately.
        if (::access(candidate.c_str(), X_OK) == 0 && !std::filesystem::is_directory(candidate))
            return candidate;
    }
    return std::nullopt;
}

CrashmailNode setUpCrashmailNode(const std::string& root, const CrashmailSettings& settings) {
    CrashmailNode node;
    node.root = root;
    node.inbound = root + "/inbound";
    node.outbound = root + "/outbound";
    node.echoArea = root + "/echo";
    node.netmailArea = root + "/netmail";
    node.badArea = root + "/bad";
    node.settingsFile = root + "/crashmail.prefs";
    const std::string temp = root + "/cmtemp";
    for (const std::string* dir :
         std::initializer_list<const std::string*>{&node.inbound, &node.outbound, &node.echoArea,
                                                   &node.netmailArea, &node.badArea, &temp})
        makeDirectory(*dir);

    // The settings are gathered in memory and written in one go at the end. Line order matters in
    // places, as the notes below tell.
    std::string prefs;
    auto line = [&prefs](const std::string& text) { prefs += text + "\n"; };
    line("SYSOP " + quotedSetting(settings.sysop));
    line("LOGFILE " + quotedSetting(root + "/crashmail.log"));
    line("LOGLEVEL 3");
    line("DUPEFILE " + quotedSetting(root + "/crashmail.dupes") + " 200");
    line("DUPEMODE BAD");
    line("DEFAULTZONE 2");
    line("INBOUND " + quotedSetting(node.inbound));
    line("OUTBOUND " + quotedSetting(node.outbound));
    line("TEMPDIR " + quotedSetting(temp));
    line("CREATEPKTDIR " + quotedSetting(temp));
    line("PACKETDIR " + quotedSetting(node.outbound));
    line("STATSFILE " + quotedSetting(root + "/crashmail.stats"));
    if (settings.highWater) line("MSG_HIGHWATER");
    line("AKA " + settings.ourAddress);
    for (const std::string& aka : settings.moreAkas) line("AKA " + aka);
    // No packer: packets to the link are sent unpacked; no packet password.
    line("NODE " + settings.linkAddress + " \"\" \"\"");
    for (const std::string& link : settings.moreLinks) line("NODE " + link + " \"\" \"\"");
    for (const CrashmailRoute& route : settings.routes) {
        line("ROUTE " + quotedSetting(route.pattern) + " " + quotedSetting(route.destination) +
             " " + route.aka);
    }
    // This pattern matches every address, so it stands after the caller's routes; in front of them
    // it would take their netmail too.
    line("ROUTE \"*:*/*.*\" " + quotedSetting(settings.linkAddress) + " " + settings.ourAddress);
    line("NETMAIL \"NETMAIL\" " + settings.ourAddress + " MSG " + quotedSetting(node.netmailArea));
    line("AREA \"BAD\" " + settings.ourAddress + " MSG " + quotedSetting(node.badArea));
    line("AREA " + quotedSetting(settings.echoTag) + " " + settings.ourAddress + " MSG " +
         quotedSetting(node.echoArea));
    // The EXPORT line names no area and belongs to the AREA line just before it, so nothing may be
    // written between the two. Further links follow the first on the same line, separated by
    // spaces.
    std::string echoLinks = settings.linkAddress;
    for (const std::string& link : settings.moreEchoLinks) echoLinks += " " + link;
    line("EXPORT " + echoLinks);
    for (const CrashmailArea& area : settings.moreAreas) {
        makeDirectory(root + "/" + area.directory);
        line("AREA " + quotedSetting(area.tag) + " " + area.aka + " MSG " +
             quotedSetting(root + "/" + area.directory));
        line("EXPORT " + area.exportTo);
    }
    writeFile(node.settingsFile, prefs);
    return node;
}

ProgramRun runCrashmail(const std::string& crashmail, const CrashmailNode& node,
                        std::string_view command) {
    ProgramRun run =
        runProgram(node.root, crashmail, {"SETTINGS", node.settingsFile, std::string(command)});
    run.output += run.errors;  // its log, wherever it went, for the failure messages
    return run;
}

std::string dropInboundPacket(const CrashmailNode& node, std::string_view bytes, unsigned serial) {
    char name[16];
    // Eight hexadecimal digits, ".pkt" and the NUL take 13 of the 16 bytes. Serial 26 gives
    // "0000001a.pkt".
    std::snprintf(name, sizeof name, "%08x.pkt", serial);
    const std::string path = node.inbound + "/" + name;
    writeFile(path, bytes);
    return path;
}

std::vector<std::string> deliverPackets(const CrashmailNode& from, const CrashmailNode& to,
                                        unsigned& serial) {
    // The names are collected before any file is removed, so the directory is not changed while it
    // is being read.
    const std::vector<std::string> names = outboundPacketNames(from);
    for (const std::string& name : names) {
        const std::string path = from.outbound + "/" + name;
        // The serial is raised before use and belongs to the caller, so later deliveries with the
        // same counter get new names. Starting at 4, two packets become 00000005.pkt and
        // 00000006.pkt and the counter is left at 6. Whatever the extension was in the outbound,
        // the copy ends in .pkt.
        dropInboundPacket(to, readFile(path), ++serial);
        std::remove(path.c_str());
    }
    return names;
}

std::vector<std::string> directoryNames(const std::string& hostDirectory) {
    std::vector<std::string> names;
    // The iterator gives entries in no fixed order, hence the sort. Subdirectories are listed as
    // well, which allZonePackets needs to find the outbounds. A directory that cannot be opened
    // throws.
    for (const auto& entry : std::filesystem::directory_iterator(hostDirectory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> outboundPacketNames(const CrashmailNode& node) {
    std::vector<std::string> packets;
    for (const std::string& name : directoryNames(node.outbound)) {
        if (isPacketName(name)) packets.push_back(name);
    }
    return packets;
}

std::vector<std::string> allZonePackets(const CrashmailNode& node) {
    std::vector<std::string> packets;
    for (const std::string& name : directoryNames(node.root)) {
        // The dot is part of the prefix, so "outbound.001" is taken and "outbound2" is not.
        if (name != "outbound" && !name.starts_with("outbound.")) continue;
        // Listing a plain file as a directory would throw.
        if (!std::filesystem::is_directory(node.root + "/" + name)) continue;
        for (const std::string& file : directoryNames(node.root + "/" + name)) {
            if (isPacketName(file)) packets.push_back(name + "/" + file);
        }
    }
    // Sorting the directory names is not enough once a file name is joined on: "outbound" sorts
    // before "outbound.001", but "outbound/a.pkt" sorts after "outbound.001/a.pkt" because '.' is
    // less than '/'.
    std::sort(packets.begin(), packets.end());
    return packets;
}

}  // namespace tw::testing
