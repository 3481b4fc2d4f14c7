// The native soak: starts the simulator with a guest card on the port that
// this build of libtavrix calls COM1, and runs the mix through the library.
#include <CLI/CLI.hpp>

#include <unistd.h>

#include <cstdio>

#include "control_posix.h"
#include "soak_options.h"
#include "soak_run.h"

int main(int argc, char** argv) {
    CLI::App app{"Fault soak of libtavrix against the reader simulator"};
    soak::Options options;
    std::string simulator = TAVRIX_SIM_PROGRAM;
    soak::add_mix_options(app, options);
    app.add_option("--simulator", simulator, "the tavrix-sim program")->capture_default_str();
    app.add_flag("--verbose", options.verbose, "print every call");
    CLI11_PARSE(app, argc, argv);

    const std::string link = TAVRIX_SOAK_PORT0;
    const std::string control_link = link + "-control";
    soak::SimulatorProcess sim;
    if (!sim.start(simulator, {"--link", link, "--control", control_link, "--card", "4442"}, link + ".sim.err")) {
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
