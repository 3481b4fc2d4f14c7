// The native runner: the Linux tool of the native e2e build, whose COM1 to
// COM8 are the e2e ports, against a simulator on a port of the test's own.
#ifndef TAVRIX_TOOL_NATIVE_RUNNER_H
#define TAVRIX_TOOL_NATIVE_RUNNER_H

#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "reader.h"
#include "tool_scenario.h"

namespace e2e {

class NativeToolRunner : public ToolRunner {
public:
    NativeToolRunner();

    void start_reader(const std::string& card) override;
    // A simulator with these options, on the test's port.
    void start_reader(const SimOptions& options);
    ControlChannel& reader() override { return reader_->channel(); }
    SimulatedReader& simulator() { return *reader_; }
    int port() override { return slot().number(); }
    // "COMn (the port's path)".
    std::string label() override;
    std::string device() override { return port_path(slot().index()); }
    std::string absent_device() override { return scratch("no-such-device"); }
    Finished run(const std::vector<std::string>& args, const RunOptions& options) override;
    std::string scratch(const std::string& name) override;

    // The test's port, taken on first use: a test that must hold every port
    // itself takes none of them through the runner.
    const PortSlot& slot();

private:
    std::unique_ptr<PortSlot> slot_;
    std::unique_ptr<SimulatedReader> reader_;
    std::string scratch_dir_;
};

// Every port but one named, for the tool that this test starts, to a device
// that does not exist, so that its probe of all eight ports never opens a
// port that a test running beside this one is using.
class OtherPortsElsewhere {
public:
    OtherPortsElsewhere(int own_index, const std::string& absent_folder) {
        for (int i = 0; i < 8; ++i) {
            if (i == own_index) continue;
            const std::string name = "TAVRIX_COM" + std::to_string(i + 1);
            setenv(name.c_str(), (absent_folder + "/none" + std::to_string(i)).c_str(), 1);
            names_.push_back(name);
        }
    }
    ~OtherPortsElsewhere() {
        for (const std::string& name : names_) unsetenv(name.c_str());
    }

private:
    std::vector<std::string> names_;
};

// The runner of a test in this program, for the scenarios that only the
// native side has.
NativeToolRunner& native(ToolRunner& runner);

}  // namespace e2e

#endif
