// The command-line options of the soak's mix, the same in every build.
#ifndef TAVRIX_SOAK_OPTIONS_H
#define TAVRIX_SOAK_OPTIONS_H

#include <CLI/CLI.hpp>

#include "soak_run.h"

namespace soak {

inline void add_mix_options(CLI::App& app, Options& options) {
    app.add_option("--calls", options.calls, "number of calls")->capture_default_str();
    app.add_option("--fault-percent", options.fault_percent, "share of calls that get one fault")
        ->check(CLI::Range(0, 100))
        ->capture_default_str();
    app.add_option("--seed", options.seed, "seed of the mix and the faults")->capture_default_str();
    app.add_option("--margin", options.margin_ms, "ms of slack on every deadline check")->capture_default_str();
}

}  // namespace soak

#endif
