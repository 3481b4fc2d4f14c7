// The Wine runner: tavrix.exe under Wine against the simulated readers that
// run_wine.sh started. The test's port is COM1, reader A, whose control
// channel the tests drive from the Linux side.
#ifndef TAVRIX_TOOL_WINE_RUNNER_H
#define TAVRIX_TOOL_WINE_RUNNER_H

#include <string>

#include "tool_scenario.h"

namespace e2e {

// Set from the test program's command line before any test runs.
struct WineSetup {
    std::string wine;     // the wine loader
    std::string tool;     // tavrix.exe, with tavrix.dll beside it
    std::string control;  // reader A's control link
    std::string scratch;  // the run's folder: one folder in it per test
};
WineSetup& wine_setup();

// Wine's console ends lines with CR LF; the tests compare LF lines.
std::string unix_lines(const std::string& text);

}  // namespace e2e

#endif
