// The soak through tavrix.dll under Wine: the reader is a simulator behind
// one COM port, its control channel behind another (scripts/soak.sh maps
// them and starts the simulator).
#include <CLI/CLI.hpp>

#include "com_control.h"
#include "soak_options.h"

int main(int argc, char** argv) {
    CLI::App app{"Fault soak of tavrix.dll against the reader simulator"};
    soak::Options options;
    std::string control_port = "COM2";
    soak::add_mix_options(app, options);
    soak::add_port_options(app, options.port_index, control_port);
    app.add_flag("--verbose", options.verbose, "print every call");
    CLI11_PARSE(app, argc, argv);

    soak::ComControl control(control_port);
    if (!control.open("soak")) return 2;
    return soak::run_soak(options, control);
}
