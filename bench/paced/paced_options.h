// The command-line options of the paced-line runs, the same in every build.
#ifndef TAVRIX_BENCH_PACED_OPTIONS_H
#define TAVRIX_BENCH_PACED_OPTIONS_H

#include <CLI/CLI.hpp>

#include "paced_line.h"

namespace bench {

// CLI11 keeps references to these fields and writes them during parsing, so options must outlive
// the parse. Defaults for the help text are captured here, so any build that changes them must do
// so before calling.
inline void add_run_options(CLI::App& app, Options& options) {
    app.add_option("--runs", options.runs, "runs of each transfer")->capture_default_str();
    app.add_option("--silent-runs", options.silent_runs, "requests to a silent reader")->capture_default_str();
    app.add_option("--reader-delay", options.reader_delay_ms, "the simulator's delay before each reply, ms")
        ->capture_default_str();
    app.add_option("--log", options.log_file,
                   "also time every transfer with TAVRIX_LOG set to this file (the ratios may differ by 0.01)");
}

}  // namespace bench

#endif
