// The soak through tavrix.dll under Wine: the reader is a simulator behind
// one COM port, its control channel behind another (scripts/soak.sh maps
// them and starts the simulator).
#include <CLI/CLI.hpp>

#include "com_control.h"

int main(int argc, char** argv) {
    CLI::App app{"Fault soak of tavrix.dll against the reader simulator"};
    soak::Options options;
    std::string control_port = "COM2";
    app.add_option("--calls", options.calls, "number of calls")->capture_default_str();
    app.add_option("--fault-percent", options.fault_percent, "share of calls that get one fault")
        ->check(CLI::Range(0, 100))
        ->capture_default_str();
    app.add_option("--seed", options.seed, "seed of the mix and the faults")->capture_default_str();
    app.add_option("--margin", options.margin_ms, "ms of slack on every deadline check")->capture_default_str();
    app.add_option("--port", options.port_index, "index of the reader's COM port (0 is COM1)")->capture_default_str();
    app.add_option("--control", control_port, "COM port of the simulator's control channel")->capture_default_str();
    app.add_flag("--verbose", options.verbose, "print every call");
    CLI11_PARSE(app, argc, argv);

    soak::ComControl control(control_port);
    if (!control.open()) {
        std::fprintf(stderr, "soak: cannot open the control port %s\n", control_port.c_str());
        return 2;
    }
    return soak::run_soak(options, control);
}
