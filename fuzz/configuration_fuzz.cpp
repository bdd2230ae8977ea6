// The configuration reader over any text, as either program reads it, and
// the FidoNet address parser that it shares with the rest of the programs.
//
// Input: the first byte picks what runs. Bit 1 set: the rest is one address
// text for fido::parseAddress. Otherwise bit 0 picks the program (set: the
// exporter) and the rest is the file's text-mode content. The reader, and
// then the check of the files the areas name, run in a scratch directory
// that holds a messages file MSGS, a users file USERS and the directories
// ECHO and NET\MAIL, so that area lines can name things that exist.
//
// Invariants of the reader: at most 200 areas; the node address and every
// area's own address within FidoNet's ranges, with no point; every message
// limit from 1 to 32767; no "*.MSG" mask is left in a directory; a warning
// for exactly the areas whose options hold an unknown letter; every error
// is a FatalError with exit code 1 and a message ending in a line feed;
// nothing else is thrown.
// Invariants of the parser: an address it accepts is within the ranges, and
// written back in digits it reads as the same address.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/base/fatal.h"
#include "common/format/fido_address.h"
#include "common/run/configuration.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr std::uint8_t kExporterBit = 0x01;
constexpr std::uint8_t kAddressBit = 0x02;

void prepareBoard() {
    static const bool ready = [] {
        const std::filesystem::path dir = tw::fuzz::scratchDirectory("configuration");
        std::ofstream(dir / "MSGS") << std::string(128, ' ');
        std::ofstream(dir / "USERS") << std::string(128, ' ');
        std::filesystem::create_directories(dir / "ECHO");
        std::filesystem::create_directories(dir / "NET" / "MAIL");
        // Every relative name of the configuration is taken from here; the
        // fuzzer and the replay get absolute corpus paths.
        std::error_code failed;
        std::filesystem::current_path(dir, failed);
        if (failed) std::abort();
        return true;
    }();
    (void)ready;
}

bool inRanges(const tw::fido::Address& a) {
    constexpr int kHighest = tw::fido::kHighestAddressPart;
    return a.zone >= 1 && a.zone <= kHighest && a.net >= 1 && a.net <= kHighest && a.node >= 0 &&
           a.node <= kHighest && a.point >= 0 && a.point <= kHighest;
}

void fuzzAddress(std::string_view text) {
    const auto written = tw::fido::parseAddress(text);
    if (!written) return;
    const tw::fido::Address& a = written->address;
    TW_FUZZ_REQUIRE(inRanges(a));
    TW_FUZZ_REQUIRE(written->zoneWritten || a.zone == 1);
    TW_FUZZ_REQUIRE(written->pointWritten || a.point == 0);
    const std::string again = std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" +
                              std::to_string(a.node) + "." + std::to_string(a.point);
    const auto reread = tw::fido::parseAddress(again);
    TW_FUZZ_REQUIRE(reread && reread->address == a);
}

void fuzzConfiguration(std::string_view input, tw::config::Program program) {
    prepareBoard();
    try {
        const tw::config::Configuration configuration =
            tw::config::readConfiguration(input, program);
        TW_FUZZ_REQUIRE(configuration.areas.size() <= tw::config::kMaxAreas);
        if (configuration.net != 0) {  // 0: the file ended before its node line
            TW_FUZZ_REQUIRE(
                inRanges({configuration.zone, configuration.net, configuration.node, 0}));
        }
        std::size_t unknownOptions = 0;
        for (const tw::config::Area& area : configuration.areas) {
            const std::string& directory = area.directory;
            if (std::getenv("TW_FUZZ_VERBOSE"))
                std::fprintf(stderr, "area %s directory '%s'\n", area.name.c_str(),
                             directory.c_str());
            // One trailing backslash goes (a field written with two keeps
            // one, which still names the directory): nothing to check here
            // beyond the mask.
            TW_FUZZ_REQUIRE(directory.find("*.MSG") == std::string::npos);
            TW_FUZZ_REQUIRE(area.maxMessages >= 1);
            if (area.address) TW_FUZZ_REQUIRE(inRanges(*area.address) && area.address->point == 0);
            if (area.options.find_first_not_of(" MFUADKLIC") != std::string::npos) ++unknownOptions;
        }
        TW_FUZZ_REQUIRE(configuration.warnings.size() == unknownOptions);
        tw::config::requireAreaFiles(configuration);
    } catch (const tw::FatalError& error) {
        tw::fuzz::requireSoundFatal(error);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input = tw::fuzz::asText(data, size);
    const std::uint8_t control = tw::fuzz::takeByte(input);
    if ((control & kAddressBit) != 0) {
        fuzzAddress(input);
    } else {
        fuzzConfiguration(input, (control & kExporterBit) != 0 ? tw::config::Program::Exporter
                                                               : tw::config::Program::Importer);
    }
    return 0;
}
