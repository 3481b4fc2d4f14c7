#include "line_io.h"

#include <unistd.h>

#include <chrono>
#include <iostream>
#include <stdexcept>

namespace tavrix::sim {

volatile sig_atomic_t g_stop = 0;

Micros now_us() {
    static const auto start = std::chrono::steady_clock::now();
    return static_cast<Micros>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now() - start)
                                   .count());
}

void flush_pending(int fd, std::string& pending) {
    while (!pending.empty()) {
        const ssize_t n = write(fd, pending.data(), pending.size());
        if (n <= 0) return;  // EAGAIN: the other side is not reading yet
        pending.erase(0, static_cast<size_t>(n));
    }
}

TraceOutput::TraceOutput(const std::string& file, bool to_stderr, bool wall_clock) {
    if (!file.empty()) {
        file_.open(file, std::ios::trunc);
        if (!file_) throw std::runtime_error("cannot write " + file);
        out_ = &file_;
    } else if (to_stderr) {
        out_ = &std::cerr;
    }
    // The wall clock at the steady clock's zero: a clock change during the
    // run then moves no line out of order.
    if (wall_clock) {
        const Micros since_start = now_us();
        const auto wall = std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
        wall_origin_ = static_cast<int64_t>(wall) - static_cast<int64_t>(since_start);
    }
}

}  // namespace tavrix::sim
