// TWIMPORT: FidoNet stored messages into RBBS conferences.
#include <cstdio>
#include <exception>

#include "common/base/fatal.h"
#include "common/run/console.h"
#include "importer/importer_driver.h"

// Runs the import and turns its result into the exit code: the run's own, the one a FatalError
// carries, or 1 for other standard exceptions. An error is printed before closeLog, and stdout is
// flushed last.
int main(int argc, char** argv) {
    try {
        const int code = tw::importer::runImporter(argc, argv);
        tw::console::closeLog();
        std::fflush(stdout);
        return code;
    } catch (const tw::FatalError& error) {
        tw::console::print(error.message);
        tw::console::closeLog();
        std::fflush(stdout);
        return error.exitCode;
    } catch (const std::exception& error) {
        tw::console::print(tw::console::format("\nError: %s\n", error.what()));
        tw::console::closeLog();
        std::fflush(stdout);
        return 1;
    }
}
