#include "tool_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>

namespace e2e {

void ToolTest::SetUp() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    scratch_dir_ = std::string(TAVRIX_E2E_SCRATCH) + "/" + info->test_suite_name() + "." + info->name();
    mkdir(TAVRIX_E2E_SCRATCH, 0755);
    mkdir(scratch_dir_.c_str(), 0755);
}

void ToolTest::TearDown() {
    reader_.reset();
    slot_.reset();
}

void ToolTest::start_reader(const SimOptions& options) {
    if (!slot_) slot_ = std::make_unique<PortSlot>();
    reader_ = std::make_unique<SimulatedReader>(*slot_, options);
}

Finished ToolTest::tool(std::vector<std::string> args, const RunOptions& options) {
    if (!slot_) slot_ = std::make_unique<PortSlot>();
    args.insert(args.begin(), {"--port", std::to_string(slot_->number())});
    return tool_as_is(args, options);
}

Finished ToolTest::tool_as_is(const std::vector<std::string>& args, const RunOptions& options) {
    return run_program(TAVRIX_TOOL_PROGRAM, args, options);
}

std::string ToolTest::scratch(const std::string& name) const { return scratch_dir_ + "/" + name; }

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void put_file(const std::string& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
}

std::string packed(const std::string& spaced) {
    std::string text;
    for (char c : spaced)
        if (c != ' ') text += c;
    return text;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace e2e
