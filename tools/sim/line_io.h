// What the program's loops share: the clock the core is given, writes
// that never block, and the trace's stream.
#ifndef TAVRIX_SIM_LINE_IO_H
#define TAVRIX_SIM_LINE_IO_H

#include <signal.h>

#include <fstream>
#include <string>

#include "trace.h"

namespace tavrix::sim {

// Set by SIGTERM, SIGINT and SIGHUP; the loops end when they see it.
extern volatile sig_atomic_t g_stop;
// Lets the system's stop requests set g_stop (stop_signals_*.cpp, one per
// platform).
void catch_stop_requests();

// Microseconds since the program's first look at the clock.
Micros now_us();

// Writes what the descriptor takes now; the rest stays for the next round.
void flush_pending(int fd, std::string& pending);

// The trace as the options ask for it: to a file (truncated), to stderr, or
// nowhere; with wall_clock every line shows the local time too.
class TraceOutput {
public:
    TraceOutput(const std::string& file, bool to_stderr, bool wall_clock);
    Tracer tracer() const { return Tracer(out_, wall_origin_); }

private:
    std::ofstream file_;
    std::ostream* out_ = nullptr;
    std::optional<int64_t> wall_origin_;
};

}  // namespace tavrix::sim

#endif
