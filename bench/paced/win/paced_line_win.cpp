// The paced-line benchmark through tavrix.dll under Wine: the paced reader
// simulator behind one COM port, its control channel behind another
// (bench/paced/run.sh maps them and starts the simulator).
#include <windows.h>

#include <CLI/CLI.hpp>

#include "com_control.h"
#include "paced_options.h"

int main(int argc, char** argv) {
    CLI::App app{"Paced-line benchmark of tavrix.dll against the reader simulator at 9600 baud"};
    bench::Options options;
    options.build = sizeof(void*) == 8 ? "64-bit tavrix.dll under Wine" : "32-bit tavrix.dll under Wine";
    std::string control_port = "COM2";
    bench::add_run_options(app, options);
    // The DLL reads the process's environment block itself.
    options.set_environment = [](const char* name, const char* value) { SetEnvironmentVariableA(name, value); };
    soak::add_port_options(app, options.port_index, control_port);
    CLI11_PARSE(app, argc, argv);

    soak::ComControl control(control_port);
    if (!control.open("bench")) return 2;
    return bench::run_paced_bench(options, control);
}
