// The paced-line benchmark through tavrix.dll under Wine: the paced reader
// simulator behind one COM port, its control channel behind another
// (bench/paced/run.sh maps them and starts the simulator).
#include <CLI/CLI.hpp>

#include <cstdio>

#include "com_control.h"
#include "paced_line.h"

int main(int argc, char** argv) {
    CLI::App app{"Paced-line benchmark of tavrix.dll against the reader simulator at 9600 baud"};
    bench::Options options;
    options.build = "tavrix.dll under Wine";
    std::string control_port = "COM2";
    app.add_option("--runs", options.runs, "runs of each transfer")->capture_default_str();
    app.add_option("--silent-runs", options.silent_runs, "requests to a silent reader")->capture_default_str();
    app.add_option("--reader-delay", options.reader_delay_ms, "the simulator's delay before each reply, ms")
        ->capture_default_str();
    app.add_option("--port", options.port_index, "index of the reader's COM port (0 is COM1)")->capture_default_str();
    app.add_option("--control", control_port, "COM port of the simulator's control channel")->capture_default_str();
    CLI11_PARSE(app, argc, argv);

    soak::ComControl control(control_port);
    if (!control.open()) {
        std::fprintf(stderr, "bench: cannot open the control port %s\n", control_port.c_str());
        return 2;
    }
    return bench::run_paced_bench(options, control);
}
