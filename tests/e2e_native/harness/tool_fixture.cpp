#include "tool_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

namespace e2e {

void ToolTest::SetUp() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // One folder per test; a parameterised test's slashes joined in.
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    scratch_dir_ = std::string(TAVRIX_E2E_SCRATCH) + "/" + name;
    mkdir(TAVRIX_E2E_SCRATCH, 0755);
    mkdir(scratch_dir_.c_str(), 0755);
}

void ToolTest::TearDown() {
    // The reader goes first, so the port is not free for another test while its simulator still
    // runs.
    reader_.reset();
    slot_.reset();
}

void ToolTest::start_reader(const SimOptions& options) {
    if (!slot_) slot_ = std::make_unique<PortSlot>();
    reader_ = std::make_unique<SimulatedReader>(*slot_, options);
}

Finished ToolTest::tool(std::vector<std::string> args, const RunOptions& options) {
    // A test may run the tool with no reader started; it still gets a port of its own.
    if (!slot_) slot_ = std::make_unique<PortSlot>();
    args.insert(args.begin(), {"--port", std::to_string(slot_->number())});
    return tool_as_is(args, options);
}

Finished ToolTest::tool_as_is(const std::vector<std::string>& args, const RunOptions& options) {
    return run_program(TAVRIX_TOOL_PROGRAM, args, options);
}

std::string ToolTest::scratch(const std::string& name) const { return scratch_dir_ + "/" + name; }

}  // namespace e2e
