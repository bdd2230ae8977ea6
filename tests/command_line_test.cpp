#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/fatal.h"
#include "common/program_start.h"
#include "tests/support/scratch_dir.h"

namespace tw::config {
namespace {

using tw::testing::ScratchDir;

constexpr const char* kImporterBanner =
    "TWIMPORT v0.82b - Spryful Fido to RBBS Message Importer\n\n";
constexpr const char* kExporterBanner =
    "TWEXPORT v0.82b - Spryful RBBS to Fido Message Exporter\n\n";

struct StartResult {
    std::string output;  // everything printed before the run went on or ended
    std::optional<ProgramStart> start;
    std::string error;
    int exitCode = 0;
};

StartResult start(Program program, std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    StartResult result;
    ::testing::internal::CaptureStdout();
    try {
        result.start = startProgram(program, static_cast<int>(arguments.size()), argv.data());
    } catch (const FatalError& error) {
        result.error = error.message;
        result.exitCode = error.exitCode;
    }
    result.output = ::testing::internal::GetCapturedStdout();
    return result;
}

TEST(StartProgram, NoArgumentShowsBannerAndUsage) {
    const StartResult importer = start(Program::Importer, {"twimport"});
    EXPECT_EQ(importer.output, kImporterBanner);
    EXPECT_EQ(importer.error,
              "Usage: TWIMPORT Config_File_Name [/AAreaName] [/OLD]\n"
              "Options:\n"
              "   /AAreaName - Process this area only\n"
              "   /OLD       - Convert Old Tidewick configuration\n"
              "                Use this option ONCE, ever!\n\n");
    EXPECT_EQ(importer.exitCode, 1);

    const StartResult exporter = start(Program::Exporter, {"whatever-it-is-called"});
    EXPECT_EQ(exporter.output, kExporterBanner);
    EXPECT_EQ(exporter.error,
              "Usage: TWEXPORT Config_File_Name [/Rescan] [/AAreaName]\n"
              "Options:\n"
              "   /Rescan    - Generate *.MSGs for processing\n"
              "   /AAreaName - Process this area only\n\n");
    EXPECT_EQ(exporter.exitCode, 1);
}

struct CommandLine : ::testing::Test {
    ScratchDir scratch;
    std::string config = scratch.at("tidewick.cfg");  // lower case on disk
    void SetUp() override { tw::testing::writeFile(config, "Joe Sysop\nuser\n2:250/10\norigin\n"); }
};

TEST_F(CommandLine, MissingFileIsReportedUpperCasedBeforeAnySwitch) {
    const std::string missing = scratch.at("none.cfg");
    for (Program program : {Program::Importer, Program::Exporter}) {
        const StartResult result = start(program, {"prog", missing, "/OLD", "/RESCAN"});
        EXPECT_EQ(result.output, program == Program::Importer ? kImporterBanner : kExporterBanner);
        EXPECT_EQ(result.error, "Can't Find Configuration File " + upperAscii(missing) + "\n");
        EXPECT_EQ(result.exitCode, 1);
    }
    // A directory is no configuration file.
    EXPECT_EQ(start(Program::Importer, {"prog", scratch.path}).error,
              "Can't Find Configuration File " + upperAscii(scratch.path) + "\n");
}

TEST_F(CommandLine, LowerCaseFileIsFoundThroughItsUpperCasedName) {
    const StartResult result = start(Program::Importer, {"prog", config});
    ASSERT_TRUE(result.start) << result.error;
    EXPECT_EQ(result.output, kImporterBanner);
    EXPECT_EQ(result.start->configuration.sysopName, "JOE SYSOP");
    EXPECT_EQ(result.start->configuration.node, 10);
    EXPECT_FALSE(result.start->switches.areaFilter);
}

TEST_F(CommandLine, SwitchesAreRecognisedUpperCasedAndInOrder) {
    const std::string old = "* Updating an Old Tidewick Version *\n\n";
    const std::string rescan = "* Rescanning to FidoNet Messages *\n\n";
    struct Case {
        Program program;
        std::vector<std::string> switches;
        std::optional<std::string> areaFilter;
        bool conversion, rescanMode;
        std::string notices;
    } cases[] = {
        {Program::Importer, {"/amyarea"}, "MYAREA", false, false, ""},
        {Program::Importer, {"/A"}, "", false, false, ""},
        {Program::Importer, {"/AONE", "/aTwo"}, "TWO", false, false, ""},
        {Program::Importer, {"/OLD"}, std::nullopt, true, false, old},
        {Program::Importer, {"/old", "/AX", "/Old"}, "X", true, false, old + old},
        {Program::Importer, {"/OLDX", "OLD", "/RESCAN", "x"}, std::nullopt, false, false, ""},
        {Program::Exporter, {"/Rescan", "/AECHO"}, "ECHO", false, true, rescan},
        {Program::Exporter, {"/rescan", "/RESCAN"}, std::nullopt, false, true, rescan + rescan},
        {Program::Exporter, {"/RESCANNOW", "/OLD", "/"}, std::nullopt, false, false, ""},
        {Program::Exporter, {"/a my area"}, " MY AREA", false, false, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"prog", config};
        arguments.insert(arguments.end(), c.switches.begin(), c.switches.end());
        const StartResult result = start(c.program, arguments);
        ASSERT_TRUE(result.start) << result.error;
        const RunSwitches& switches = result.start->switches;
        EXPECT_EQ(switches.areaFilter, c.areaFilter) << c.switches[0];
        EXPECT_EQ(switches.conversionMode, c.conversion) << c.switches[0];
        EXPECT_EQ(switches.noUserMarks, c.conversion) << c.switches[0];
        EXPECT_EQ(switches.rescanMode, c.rescanMode) << c.switches[0];
        EXPECT_EQ(result.output,
                  (c.program == Program::Importer ? kImporterBanner : kExporterBanner) + c.notices)
            << c.switches[0];
    }
}

TEST_F(CommandLine, ConfigurationIsReadAfterTheSwitches) {
    tw::testing::writeFile(config, ";\nJOHN\n");
    const StartResult result = start(Program::Importer, {"prog", config, "/OLD"});
    EXPECT_EQ(result.output,
              std::string(kImporterBanner) + "* Updating an Old Tidewick Version *\n\n");
    EXPECT_EQ(result.error, "Invalid Sysop Name on Line 2: 'JOHN'\n");
    EXPECT_EQ(result.exitCode, 1);
}

}  // namespace
}  // namespace tw::config
