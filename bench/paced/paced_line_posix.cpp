// The paced-line benchmark through libtavrix: starts a paced simulator on
// the port that this build of the library calls COM1, and with
// --through-ser2net, ser2net in front of it, whose raw and RFC 2217
// endpoints each transfer then also runs through.
#include <CLI/CLI.hpp>
#include <stdlib.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

#include "control_posix.h"
#include "paced_line.h"
#include "paced_options.h"
#include "reader_lines.h"
#include "tavrix_protocol.h"

namespace {

// Through ser2net a transfer may take at most this much more of the line's time.
constexpr double SER2NET_MOST_ADDED = 0.02;

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Paced-line benchmark of libtavrix against the reader simulator at 9600 baud"};
    bench::Options options;
    std::string simulator = TAVRIX_SIM_PROGRAM;
    bench::add_run_options(app, options);
    options.set_environment = [](const char* name, const char* value) {
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    };
    app.add_option("--simulator", simulator, "the tavrix-sim program")->capture_default_str();
    bool through_ser2net = false;
    app.add_flag("--through-ser2net", through_ser2net,
                 "also run each transfer through ser2net's raw and RFC 2217 accepters in front of the simulator");
    CLI11_PARSE(app, argc, argv);

    const std::string link = TAVRIX_BENCH_PORT0;
    const std::string control_link = link + "-control";
    soak::SimulatorProcess sim;
    if (!sim.start(simulator, {"--link", link, "--control", control_link, "--pace", "--reader-delay",
                               std::to_string(options.reader_delay_ms)},
                   link + ".sim.err")) {
        std::fprintf(stderr, "bench: the simulator did not start\n");
        return 2;
    }
    soak::PtyControl control;
    if (!control.open(control_link)) return 2;
    std::unique_ptr<e2e::Ser2net> ser2net;
    if (through_ser2net) {
        if (e2e::ser2net_program().empty()) {
            std::fprintf(stderr, "bench: this build has no ser2net (TAVRIX_TEST_SER2NET)\n");
            return 2;
        }
        const std::string folder = link.substr(0, link.rfind('/'));
        try {
            ser2net = std::make_unique<e2e::Ser2net>(link, folder);
        } catch (const std::runtime_error& error) {
            std::fprintf(stderr, "bench: %s\n", error.what());
            return 2;
        }
        const std::string variable = tavrix::PORT_VARIABLE_PREFIX + std::to_string(options.port_index + 1);
        // Between runs: not before ser2net has let go of the pty.
        options.after_close = [&ser2net] {
            if (!ser2net->wait_until_device_free(5000)) std::fprintf(stderr, "bench: ser2net still holds the device\n");
        };
        options.variants.push_back({"ser2net raw", variable, ser2net->raw_endpoint(), SER2NET_MOST_ADDED});
        options.variants.push_back({"ser2net RFC 2217", variable, ser2net->rfc2217_endpoint(), SER2NET_MOST_ADDED});
    }
    return bench::run_paced_bench(options, control);
}
