// TWEXPORT Config_File_Name [/Rescan] [/AAreaName] [--log File]
#include <cstdio>
#include <exception>
#include <string>

#include "common/base/fatal.h"
#include "common/run/console.h"
#include "exporter/exporter_driver.h"

int main(int argc, char** argv) {
    int code = 1;
    try {
        code = tw::exporter::runExporter(argc, argv);
    } catch (const tw::FatalError& error) {
        tw::console::print(error.message);
        code = error.exitCode;
    } catch (const std::exception& error) {
        tw::console::print(std::string("\nError: ") + error.what() + "\n");
        code = 1;
    }
    // Closed only after the handlers have printed, so the log is still open for the text of a
    // failed run. An error code set above is returned unchanged.
    tw::console::closeLog();
    std::fflush(stdout);
    return code;
}
