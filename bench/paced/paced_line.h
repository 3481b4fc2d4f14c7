// The paced-line benchmark: whole-card transfers and guest-card calls
// against a simulator that holds the line to 9600 baud, each timed against
// the time its bytes need on the line, and the wait for a silent reader.
#ifndef TAVRIX_BENCH_PACED_LINE_H
#define TAVRIX_BENCH_PACED_LINE_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "soak_run.h"

namespace bench {

// A way of running each transfer beside the plain one, run for run in
// turn: the frame log on, or the same reader through another line.
struct Variant {
    std::string heading;   // its column in the report
    std::string variable;  // set to value for its runs, unset for the plain ones
    std::string value;
    double most_added;     // how far its ratio may lie above the plain one's
};

struct Options {
    uint32_t runs = 5;            // per transfer; the median is reported
    uint32_t silent_runs = 20;
    uint32_t reader_delay_ms = 0;  // the simulator's, counted into line time
    int32_t port_index = 0;
    const char* build = "libtavrix (Linux)";  // names the build in the report
    // When set, every transfer is also timed with TAVRIX_LOG naming this
    // file, run for run in turn with the runs without it.
    std::string log_file;
    // More variants of this build (the network lines).
    std::vector<Variant> variants;
    // Sets (or, for null, unsets) an environment variable as the library
    // reads it in this build.
    void (*set_environment)(const char* name, const char* value) = nullptr;
    // Called after each close of the port between runs, before it opens again.
    std::function<void()> after_close;
};

// Prints the report; 0 when every figure meets its target.
int run_paced_bench(const Options& options, soak::Control& control);

}  // namespace bench

#endif
