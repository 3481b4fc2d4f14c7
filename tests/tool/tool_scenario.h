// The tool's scenarios, written once against a runner: native/ runs the
// Linux tool against libtavrix.so, wine/ runs tavrix.exe under Wine. Each
// test program links one runner, whose make_tool_runner() the fixture uses.
#ifndef TAVRIX_TOOL_SCENARIO_H
#define TAVRIX_TOOL_SCENARIO_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "control_channel.h"
#include "processes.h"
#include "text_helpers.h"

namespace e2e {

// What a scenario needs of the side it runs on, for one test.
class ToolRunner {
public:
    virtual ~ToolRunner() = default;
    // A simulated reader on the test's port with a fresh card of this type
    // ("none": no card), no fault queued and an empty frame record; called
    // again, the card is fresh again.
    virtual void start_reader(const std::string& card) = 0;
    // That reader's control channel.
    virtual ControlChannel& reader() = 0;
    // The test's port is COMn for this n; label() is how the tool names it.
    virtual int port() = 0;
    virtual std::string label() = 0;
    // The device of the test's reader as --device and TAVRIX_COMn take it.
    virtual std::string device() = 0;
    // A device name of that form behind which nothing is.
    virtual std::string absent_device() = 0;
    // The tool with exactly these arguments; its lines end in LF.
    virtual Finished run(const std::vector<std::string>& args, const RunOptions& options) = 0;
    // A file in the test's own folder, named so that the test and the tool
    // both open it by this name.
    virtual std::string scratch(const std::string& name) = 0;
};

// Defined by each runner; a test program links exactly one.
std::unique_ptr<ToolRunner> make_tool_runner();

class ToolScenario : public ::testing::Test {
protected:
    void SetUp() override { runner_ = make_tool_runner(); }
    void TearDown() override { runner_.reset(); }

    ToolRunner& runner() { return *runner_; }
    void start_reader(const std::string& card = "4442") { runner_->start_reader(card); }
    ControlChannel& reader() { return runner_->reader(); }
    std::string label() { return runner_->label(); }
    std::string scratch(const std::string& name) { return runner_->scratch(name); }

    // The tool with --port set to the test's port.
    Finished tool(std::vector<std::string> args, const RunOptions& options = {}) {
        args.insert(args.begin(), {"--port", std::to_string(runner_->port())});
        return runner_->run(args, options);
    }
    // The tool exactly as given.
    Finished tool_as_is(const std::vector<std::string>& args, const RunOptions& options = {}) {
        return runner_->run(args, options);
    }

private:
    std::unique_ptr<ToolRunner> runner_;
};

// One fixture per suite; under Wine each suite is one ctest test
// (e2e.tool.reader runs ToolReader.*). ToolGuest, used by one file only,
// lives in test_guest.cpp.
class ToolReader : public ToolScenario {};
class ToolMemory : public ToolScenario {};

class ToolSecurity : public ToolScenario {
protected:
    // The card's code in these tests: distinctive, so that any echo shows.
    inline static const std::string CODE = "4A7C19";

    // A 4442 card whose code is CODE, every attempt left.
    void start_with_code() {
        start_reader();
        reader().control("setsm 07" + CODE);
    }
};

}  // namespace e2e

#endif
