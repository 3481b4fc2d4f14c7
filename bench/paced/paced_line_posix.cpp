// The paced-line benchmark through libtavrix: starts a paced simulator on
// the port that this build of the library calls COM1.
#include <CLI/CLI.hpp>
#include <stdlib.h>

#include <cstdio>

#include "control_posix.h"
#include "paced_line.h"
#include "paced_options.h"

// The simulator has to be running before run_paced_bench opens the port, because it provides both
// the line and the control channel.
int main(int argc, char** argv) {
    CLI::App app{"Paced-line benchmark of libtavrix against the reader simulator at 9600 baud"};
    bench::Options options;
    std::string simulator = TAVRIX_SIM_PROGRAM;
    bench::add_run_options(app, options);
    // Without a capture this lambda converts to the plain function pointer that Options holds.
    options.set_environment = [](const char* name, const char* value) {
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    };
    app.add_option("--simulator", simulator, "the tavrix-sim program")->capture_default_str();
    CLI11_PARSE(app, argc, argv);

    const std::string link = TAVRIX_BENCH_PORT0;
    // The control channel's name derives from the port's, so a port link ending in "0" gives one
    // ending in "0-control".
    const std::string control_link = link + "-control";
    soak::SimulatorProcess sim;
    // The simulator gets the same delay that the benchmark adds to line time per reply; differing
    // values would skew every ratio.
    if (!sim.start(simulator, {"--link", link, "--control", control_link, "--pace", "--reader-delay",
                               std::to_string(options.reader_delay_ms)},
                   link + ".sim.err")) {
        std::fprintf(stderr, "bench: the simulator did not start\n");
        return 2;
    }
    soak::PtyControl control;
    if (!control.open(control_link)) return 2;
    return bench::run_paced_bench(options, control);
}
