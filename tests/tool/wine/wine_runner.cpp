#include "wine_runner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

namespace e2e {

namespace {

constexpr int TOOL_TIMEOUT_MS = 30000;

class WineToolRunner : public ToolRunner {
public:
    // The test's folder becomes the working folder of the test and of
    // tavrix.exe, so that both open a file by its plain name.
    WineToolRunner() {
        // GoogleTest gives null here outside a running test, so a runner can only be made inside
        // one.
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string folder =
            wine_setup().scratch + "/" + info->test_suite_name() + "." + info->name();
        // The result goes unchecked because the folder may already exist; chdir fails if it is
        // really missing.
        mkdir(folder.c_str(), 0755);
        if (chdir(folder.c_str()) != 0) throw std::runtime_error("cannot enter " + folder);
        reader_ = std::make_unique<ControlChannel>(wine_setup().control);
    }

    void start_reader(const std::string& card) override {
        reader_->control("fault none");
        reader_->control(card == "none" ? "card remove" : "card insert " + card);
        reader_->control("clear");
    }
    ControlChannel& reader() override { return *reader_; }
    int port() override { return 1; }
    std::string label() override { return "COM1"; }
    std::string device() override { return "COM1"; }
    std::string absent_device() override { return "COM77"; }  // the prefix maps COM1 to COM10

    Finished run(const std::vector<std::string>& args, const RunOptions& options) override {
        std::vector<std::string> command = {wine_setup().tool};
        command.insert(command.end(), args.begin(), args.end());
        RunOptions wine_options = options;
        // Replaces whatever timeout the scenario asked for.
        wine_options.timeout_ms = TOOL_TIMEOUT_MS;
        Finished run = run_program(wine_setup().wine, command, wine_options);
        run.out = unix_lines(run.out);
        run.err = unix_lines(run.err);
        return run;
    }

    std::string scratch(const std::string& name) override { return name; }

private:
    std::unique_ptr<ControlChannel> reader_;
};

}  // namespace

std::unique_ptr<ToolRunner> make_tool_runner() { return std::make_unique<WineToolRunner>(); }

WineSetup& wine_setup() {
    static WineSetup setup;
    return setup;
}

std::string unix_lines(const std::string& text) {
    std::string lines;
    // Only a CR directly before an LF goes: "a\r\r\n" becomes "a\r\n", and a CR at the end stays.
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lines += text[i];
    return lines;
}

}  // namespace e2e
