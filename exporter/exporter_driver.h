// The exporter's run: banner, command line and configuration, then each
// selected area once, in the order of the configuration file.
//
// Per area: refuse a rescan of F and U areas, skip the area while its
// high-water-mark record stands, find the highest stored message of the
// directory, export the new messages and update the messages file.
#pragma once

namespace tw::exporter {

// Exit codes of a run that ends normally; every fatal error is 1.
inline constexpr int kExitNothingWritten = 0;
inline constexpr int kExitWritten = 2;

// Runs the whole program and returns its exit code. Fatal errors (usage
// included) leave as tw::FatalError for main to print.
int runExporter(int argc, char** argv);

}  // namespace tw::exporter
