// The tool on a network port: --device and the port variable take an
// endpoint as they take a device path, on each network way of reaching the
// reader (the simulator's own listener, ser2net raw and RFC 2217). The card
// data is full of 0xFF, which RFC 2217 doubles on the wire.
#include <stdlib.h>
#include <unistd.h>

#include "native_runner.h"
#include "reader_lines.h"
#include "tool_messages.h"

using namespace e2e;

namespace {

// Data that a telnet layer must pass whole: 0xFF alone, in runs, beside the
// frame's lead and end bytes.
const std::string AWKWARD_HEX = "FF00FFFF7E80FFFFFF01";

class ToolNetwork : public ToolScenario, public ::testing::WithParamInterface<Line> {
protected:
    void TearDown() override {
        ser2net_.reset();
        unsetenv(variable().c_str());
        ToolScenario::TearDown();
    }

    // The reader on the test's port, reached through the line; the endpoint
    // the tool is to be given.
    std::string start_reader_on_line() {
        NativeToolRunner& runner = native(this->runner());
        SimOptions options;
        options.listen = GetParam() == Line::tcp;
        runner.start_reader(options);
        if (GetParam() == Line::tcp) return "tcp://" + runner.simulator().listen_address();
        ser2net_ = std::make_unique<Ser2net>(port_path(runner.slot().index()), scratch(""));
        return GetParam() == Line::ser2net_raw ? ser2net_->raw_endpoint() : ser2net_->rfc2217_endpoint();
    }
    // The far end goes away: ser2net, or the simulator that listens itself.
    void stop_far_end() {
        if (ser2net_) {
            ser2net_->stop();
        } else {
            native(runner()).start_reader(SimOptions{});  // on the pty: nobody listens now
        }
    }
    std::string variable() { return "TAVRIX_COM" + std::to_string(runner().port()); }
    // The tool once, and then, through ser2net, the wait until ser2net has
    // let go of the pty, which it refuses the next connection before.
    Finished tool_once(const std::vector<std::string>& args, bool as_is = false) {
        Finished run = as_is ? tool_as_is(args) : tool(args);
        if (ser2net_) {
            EXPECT_TRUE(ser2net_->wait_until_device_free(5000)) << "ser2net kept the pty";
        }
        return run;
    }

    std::unique_ptr<Ser2net> ser2net_;
};

TEST_P(ToolNetwork, ReadsAndWritesThroughTheEndpoint) {
    const std::string endpoint = start_reader_on_line();
    reader().control("setmem 0x80 " + AWKWARD_HEX);

    Finished run = tool_once({"--device", endpoint, "check"});
    EXPECT_EQ(run.status, 0) << run.err;

    run = tool_once({"--device", endpoint, "write", "0x40", AWKWARD_HEX, "--code", "FFFFFF", "--verify"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "wrote 10 bytes at 0x0040, read back and verified\n");
    EXPECT_EQ(packed(reader().control_line("mem 0x40 10")), AWKWARD_HEX);

    run = tool_once({"--device", endpoint, "dump", "--hex"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, packed(reader().control_line("mem 0 256")) + "\n");
}

TEST_P(ToolNetwork, PortsShowsTheEndpointAndWhetherItConnects) {
    const std::string endpoint = start_reader_on_line();
    const OtherPortsElsewhere quiet(native(runner()).slot().index(), scratch("absent"));
    setenv(variable().c_str(), endpoint.c_str(), 1);
    const std::string label = "COM" + std::to_string(runner().port()) + " (" + endpoint + ") from " + variable();

    Finished run = tool_once({"ports"}, true);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(label + " " + CONNECTS + "\n"), std::string::npos) << run.out;

    stop_far_end();
    run = tool_as_is({"ports"});
    EXPECT_NE(run.out.find(label + " " + DOES_NOT_CONNECT + "the far end refused the connection\n"), std::string::npos)
        << run.out;
    run = tool({"check"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "tavrix: cannot open " + label.substr(0, label.find(" from ")) +
                           ": not connected: the far end refused the connection\n")
        << run.err;
}

// Unreachable without leaving this machine: in a network namespace of its
// own, whose loopback is down, every connect finds no route.
TEST_F(ToolReader, AnUnreachableEndpointIsNamedAsSuch) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root for a network namespace of its own";
    const std::string endpoint = "tcp://127.0.0.1:" + std::to_string(free_loopback_port());
    std::vector<std::string> args = program_command(TAVRIX_TOOL_PROGRAM, {"--port", "1", "--device", endpoint, "check"});
    args.insert(args.begin(), "-n");
    const Finished run = run_program("/usr/bin/unshare", args);
    if (run.err.rfind("unshare:", 0) == 0) GTEST_SKIP() << "no network namespace here: " << run.err;
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "tavrix: cannot open COM1 (" + endpoint + "): not connected: the host or its network is unreachable\n");
}

INSTANTIATE_TEST_SUITE_P(Lines, ToolNetwork, ::testing::ValuesIn(network_lines()),
                         [](const ::testing::TestParamInfo<Line>& info) { return line_name(info.param); });

}  // namespace
