// TWIMPORT's run: banner, command line and configuration, then every
// selected area in the order of the configuration file, one console line
// per step.
#pragma once

#include "common/run/configuration.h"
#include "importer/directory_scan.h"

namespace tw::importer {

// The whole run; returns the exit code (0). Every error is a FatalError.
int runImporter(int argc, char** argv);

// One area, with the run-wide values; used by runImporter for each area the
// /A switch selects.
void importArea(const config::Configuration& configuration, config::RunSwitches& switches,
                const config::Area& area, NewMessageList& newMessageList);

}  // namespace tw::importer
