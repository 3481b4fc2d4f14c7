// How much processor time libtavrix.so spends while it waits for a reader,
// and how well it keeps its deadlines, on a real pseudo-terminal line.
//
// Silent reader: the port's other end is held open and never answers, so
// every power_on waits out the first-byte deadline and returns RC_LINK. The
// figure is CPU seconds (user + system, getrusage) per second of waiting.
// Answering reader: a thread answers each request at once, which shows
// what an exchange costs when nothing waits.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tavrix.h"
#include "tavrix_protocol.h"

namespace {

using Clock = std::chrono::steady_clock;

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The reader's end of the line, linked where the bench build's COM1 is.
class Line {
public:
    Line() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) throw std::runtime_error("pty");
        const std::string port = TAVRIX_BENCH_PORT_STEM "0";
        mkdir(port.substr(0, port.rfind('/')).c_str(), 0755);
        unlink(port.c_str());
        if (symlink(ptsname(master_), port.c_str()) != 0) throw std::runtime_error("symlink " + port);
        link_ = port;
    }
    ~Line() {
        unlink(link_.c_str());
        close(master_);
    }
    int master() const { return master_; }

private:
    int master_ = -1;
    std::string link_;
};

// Answers every request on the line with a success result reply.
void answer_requests(int master, const std::atomic<bool>& stop) {
    const uint8_t reply[4] = {tavrix::FRAME_LEAD, tavrix::REPLY_RESULT, 0x00, 0x7E};
    size_t seen = 0;  // bytes of the current request
    while (!stop) {
        pollfd watched{master, POLLIN, 0};
        if (poll(&watched, 1, 20) <= 0) continue;
        uint8_t chunk[64];
        const ssize_t n = read(master, chunk, sizeof chunk);
        for (ssize_t i = 0; i < n; ++i) {
            // A power request is 4 bytes: lead, command, argument, check.
            if (++seen == 4) {
                seen = 0;
                if (write(master, reply, sizeof reply) != sizeof reply) return;
            }
        }
    }
}

// The same wait as a busy poll of non-blocking one-byte reads, for scale.
double busy_poll_ratio(double seconds) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_NONBLOCK);
    const double cpu_start = cpu_seconds();
    const Clock::time_point start = Clock::now();
    uint8_t byte;
    while (ms_since(start) < seconds * 1000) {
        if (read(slave, &byte, 1) == 1) break;
    }
    const double ratio = (cpu_seconds() - cpu_start) / (ms_since(start) / 1000);
    close(slave);
    close(master);
    return ratio;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"CPU use and deadlines of libtavrix.so while it waits for a reader"};
    int calls = 5, exchanges = 200;
    bool reference = false;
    double max_ratio = 0;
    app.add_option("--calls", calls, "power_on calls against the silent reader")->check(CLI::Range(1, 1000));
    app.add_option("--exchanges", exchanges, "exchanges with the answering reader")->check(CLI::Range(0, 100000));
    app.add_flag("--busy-reference", reference, "also measure a busy poll of the same length, for scale");
    app.add_option("--max-cpu-ratio", max_ratio, "fail when CPU per second of waiting exceeds this");
    CLI11_PARSE(app, argc, argv);

    Line line;
    if (init_com(0) != RC_OK) {
        std::fprintf(stderr, "cannot open the bench port\n");
        return 2;
    }

    std::printf("silent reader: %d power_on calls, each waiting for the first-byte deadline (%u ms)\n",
                calls, tavrix::FIRST_BYTE_DEADLINE_MS);
    std::vector<double> elapsed;
    const double cpu_start = cpu_seconds();
    const Clock::time_point wall_start = Clock::now();
    for (int i = 0; i < calls; ++i) {
        const Clock::time_point start = Clock::now();
        const int32_t rc = power_on();
        elapsed.push_back(ms_since(start));
        if (rc != RC_LINK) {
            std::fprintf(stderr, "power_on gave %d, not RC_LINK\n", rc);
            return 2;
        }
    }
    const double wall = ms_since(wall_start) / 1000;
    const double cpu = cpu_seconds() - cpu_start;
    double shortest = elapsed[0], longest = elapsed[0], sum = 0;
    for (double e : elapsed) {
        shortest = std::min(shortest, e);
        longest = std::max(longest, e);
        sum += e;
    }
    std::printf("  waited            %.3f s\n", wall);
    std::printf("  CPU used          %.4f s (user + system)\n", cpu);
    std::printf("  CPU per second    %.4f\n", cpu / wall);
    std::printf("  return after      min %.1f ms, mean %.1f ms, max %.1f ms (deadline %u ms)\n", shortest,
                sum / calls, longest, tavrix::FIRST_BYTE_DEADLINE_MS);

    if (exchanges > 0) {
        std::atomic<bool> stop{false};
        std::thread reader(answer_requests, line.master(), std::cref(stop));
        const Clock::time_point start = Clock::now();
        const double cpu_before = cpu_seconds();
        int failed = 0;
        for (int i = 0; i < exchanges; ++i)
            if (power_on() != RC_OK) ++failed;
        const double total_ms = ms_since(start);
        const double exchange_cpu = cpu_seconds() - cpu_before;
        stop = true;
        reader.join();
        std::printf("answering reader: %d power_on exchanges, %d failed\n", exchanges, failed);
        std::printf("  mean exchange     %.2f ms (the pre-request drain waits up to 1 ms)\n",
                    total_ms / exchanges);
        std::printf("  CPU per second    %.4f (this process, the answering thread included)\n",
                    exchange_cpu / (total_ms / 1000));
    }
    close_com();

    if (reference) {
        std::printf("reference: a busy poll of non-blocking reads for 1 s\n");
        std::printf("  CPU per second    %.4f\n", busy_poll_ratio(1.0));
    }

    if (max_ratio > 0 && cpu / wall > max_ratio) {
        std::printf("FAIL: CPU per second of waiting %.4f is above %.4f\n", cpu / wall, max_ratio);
        return 1;
    }
    return 0;
}
