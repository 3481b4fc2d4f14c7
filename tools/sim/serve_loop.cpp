#include "serve_loop.h"

#include <stdexcept>

#include "line_io.h"

namespace tavrix::sim {

namespace {

// Traces what happened to a line's host; true when it left.
bool trace_news(Simulator& sim, const LineNews& news, const char* which) {
    for (const std::string& note : news.notes) sim.tracer().note(now_us(), std::string(which) + note);
    return news.host_gone;
}

}  // namespace

void serve_reader(Simulator& sim, ServedLine& line, ControlChannel& control, ServedLine* control_line) {
    std::string to_host, to_control;
    std::vector<Watch> watches;
    while (!g_stop) {
        watches.clear();
        line.watch(watches, !to_host.empty());
        const size_t control_first = watches.size();
        if (control_line) control_line->watch(watches, !to_control.empty());
        std::optional<Micros> timeout;
        if (auto deadline = sim.next_deadline()) {
            const Micros now = now_us();
            timeout = *deadline > now ? *deadline - now : 0;
        }
        if (!wait_ready(watches, timeout)) throw std::runtime_error("poll failed");
        if (g_stop) break;

        std::string from_host;
        const LineNews news = line.serve(&watches[0], from_host);
        if (!from_host.empty())
            sim.receive(reinterpret_cast<const uint8_t*>(from_host.data()), from_host.size(), now_us());
        // Replies already made for a host that left go nowhere.
        if (trace_news(sim, news, "reader line: ")) to_host.clear();
        if (control_line) {
            std::string commands;
            const LineNews control_news = control_line->serve(&watches[control_first], commands);
            if (!commands.empty()) control.receive(commands.data(), commands.size(), now_us(), to_control);
            if (trace_news(sim, control_news, "control channel: ")) {
                to_control.clear();
                control.drop_partial_line();
            }
        }
        const Micros now = now_us();
        sim.advance(now);
        const Bytes out = sim.take_output(now);
        to_host.append(out.begin(), out.end());
        line.flush(to_host);
        if (control_line) control_line->flush(to_control);
    }
}

}  // namespace tavrix::sim
