// Tests of the Windows tool: tavrix.exe run under Wine against the
// simulated readers that run_wine.sh started; COM1 is reader A, whose
// control channel the tests drive from the Linux side.
#ifndef TAVRIX_E2E_WINE_TOOL_H
#define TAVRIX_E2E_WINE_TOOL_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "control_channel.h"
#include "processes.h"
#include "text_helpers.h"

namespace e2e {

// Set from the test program's command line before any test runs.
struct WineToolSetup {
    std::string wine;     // the wine loader
    std::string tool;     // tavrix.exe, with tavrix.dll beside it
    std::string control;  // reader A's control link
};
WineToolSetup& wine_tool_setup();

class WineToolTest : public ::testing::Test {
protected:
    // A fresh 4442 card in reader A, no faults, an empty frame record.
    void SetUp() override;
    void TearDown() override;

    // tavrix.exe --port 1 ARGS...
    Finished tool(std::vector<std::string> args);
    // tavrix.exe ARGS... as given.
    Finished tool_as_is(const std::vector<std::string>& args);
    ControlChannel& reader() { return *reader_; }

private:
    std::unique_ptr<ControlChannel> reader_;
};

// Wine's console ends lines with CR LF; the tests compare LF lines.
std::string unix_lines(const std::string& text);

}  // namespace e2e

#endif
