// The native soak: starts the simulator with a guest card on the port that
// this build of libtavrix calls COM1, and runs the mix through the library.
#include <CLI/CLI.hpp>

#include <unistd.h>

#include <cstdio>

#include "control_posix.h"
#include "soak_run.h"

int main(int argc, char** argv) {
    CLI::App app{"Fault soak of libtavrix against the reader simulator"};
    soak::Options options;
    std::string simulator = TAVRIX_SIM_PROGRAM;
    app.add_option("--calls", options.calls, "number of calls")->capture_default_str();
    app.add_option("--fault-percent", options.fault_percent, "share of calls that get one fault")
        ->check(CLI::Range(0, 100))
        ->capture_default_str();
    app.add_option("--seed", options.seed, "seed of the mix and the faults")->capture_default_str();
    app.add_option("--margin", options.margin_ms, "ms of slack on every deadline check")->capture_default_str();
    app.add_option("--simulator", simulator, "the tavrix-sim program")->capture_default_str();
    app.add_flag("--verbose", options.verbose, "print every call");
    CLI11_PARSE(app, argc, argv);

    const std::string link = TAVRIX_SOAK_PORT0;
    const std::string control_link = link + "-control";
    soak::SimulatorProcess sim;
    if (!sim.start(simulator, {"--link", link, "--control", control_link, "--card", "4442"})) {
        std::fprintf(stderr, "soak: the simulator did not start\n");
        return 2;
    }
    soak::PtyControl control;
    if (!control.open(control_link)) {
        std::fprintf(stderr, "soak: cannot open %s\n", control_link.c_str());
        return 2;
    }
    return soak::run_soak(options, control);
}
