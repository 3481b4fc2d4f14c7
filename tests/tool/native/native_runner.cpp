#include "native_runner.h"

#include <filesystem>

namespace e2e {

std::unique_ptr<ToolRunner> make_tool_runner() { return std::make_unique<NativeToolRunner>(); }

// Throws std::bad_cast when the runner is of another type.
NativeToolRunner& native(ToolRunner& runner) { return dynamic_cast<NativeToolRunner&>(runner); }

NativeToolRunner::NativeToolRunner() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    scratch_dir_ = std::string(TAVRIX_TOOL_SCRATCH) + "/" + info->test_suite_name() + "." + info->name();
    // A parameterised test's names hold slashes: one folder each.
    std::filesystem::create_directories(scratch_dir_);
}

void NativeToolRunner::start_reader(const std::string& card) {
    SimOptions options;
    options.card = card;
    start_reader(options);
}

void NativeToolRunner::start_reader(const SimOptions& options) {
    reader_.reset();  // its link goes before the next simulator makes it again
    reader_ = std::make_unique<SimulatedReader>(slot(), options);
}

std::string NativeToolRunner::label() {
    return "COM" + std::to_string(slot().number()) + " (" + port_path(slot().index()) + ")";
}

Finished NativeToolRunner::run(const std::vector<std::string>& args, const RunOptions& options) {
    return run_program(TAVRIX_TOOL_PROGRAM, args, options);
}

std::string NativeToolRunner::scratch(const std::string& name) { return scratch_dir_ + "/" + name; }

// Later calls return the same slot, so label, port and simulator agree.
const PortSlot& NativeToolRunner::slot() {
    if (!slot_) slot_ = std::make_unique<PortSlot>();
    return *slot_;
}

}  // namespace e2e
