// A test with a simulated reader on its own port and the tavrix tool built
// against the e2e library, whose COMn are the e2e ports.
#ifndef TAVRIX_E2E_NATIVE_TOOL_FIXTURE_H
#define TAVRIX_E2E_NATIVE_TOOL_FIXTURE_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "processes.h"
#include "reader.h"
#include "text_helpers.h"

namespace e2e {

class ToolTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Takes a port and starts a reader with this card on it.
    void start_reader(const SimOptions& options = {});
    void start_reader(const std::string& card) {
        SimOptions options;
        options.card = card;
        start_reader(options);
    }
    SimulatedReader& reader() { return *reader_; }
    const PortSlot& slot() { return *slot_; }

    // The tool with --port set to this test's port.
    Finished tool(std::vector<std::string> args, const RunOptions& options = {});
    // The tool exactly as given.
    Finished tool_as_is(const std::vector<std::string>& args, const RunOptions& options = {});

    // A path in this test's own scratch folder.
    std::string scratch(const std::string& name) const;

    std::unique_ptr<PortSlot> slot_;
    std::unique_ptr<SimulatedReader> reader_;
    std::string scratch_dir_;
};

}  // namespace e2e

#endif
