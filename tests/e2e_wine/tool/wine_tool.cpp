/*
 * Gives each test its own control channel with reader A in a known state, and runs the tool under
 * Wine with a time limit. Both output streams come back with their line ends normalised, so tests
 * can compare them as whole strings.
 */
#include "wine_tool.h"

namespace e2e {

namespace {

constexpr int TOOL_TIMEOUT_MS = 30000;

}  // namespace

WineToolSetup& wine_tool_setup() {
    static WineToolSetup setup;
    return setup;
}

void WineToolTest::SetUp() {
    reader_ = std::make_unique<ControlChannel>(wine_tool_setup().control);
    reader_->control("fault none");
    reader_->control("card insert 4442");
    reader_->control("clear");
}

void WineToolTest::TearDown() { reader_.reset(); }

Finished WineToolTest::tool(std::vector<std::string> args) {
    args.insert(args.begin(), {"--port", "1"});
    return tool_as_is(args);
}

Finished WineToolTest::tool_as_is(const std::vector<std::string>& args) {
    std::vector<std::string> command = {wine_tool_setup().tool};
    command.insert(command.end(), args.begin(), args.end());
    RunOptions options;
    options.timeout_ms = TOOL_TIMEOUT_MS;
    Finished run = run_program(wine_tool_setup().wine, command, options);
    run.out = unix_lines(run.out);
    run.err = unix_lines(run.err);
    return run;
}

std::string unix_lines(const std::string& text) {
    std::string lines;
    // Drops a CR only when an LF follows: "a\r\nb\rc" becomes "a\nb\rc", so a stray CR still fails
    // a comparison.
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lines += text[i];
    return lines;
}

}  // namespace e2e
