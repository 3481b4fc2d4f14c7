// tavrix-sim: plays the card reader on a pseudo-terminal.
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <memory>

#include "card_factory.h"
#include "control.h"
#include "guest_options.h"
#include "image.h"
#include "line_io.h"
#include "pty.h"
#include "relay_loop.h"
#include "simulator.h"

using namespace tavrix::sim;

namespace {

void on_signal(int) { g_stop = 1; }

const std::string TITLE = "tavrix-sim " TAVRIX_TOOL_VERSION;

struct Options {
    std::string link, control, card = "4442", image, trace_file, relay;
    bool trace = false, wall_clock = false, pace = false, exclusive = false;
    std::vector<std::string> faults;
    unsigned fault_rate = 0;
    uint32_t seed = 1, reader_delay_ms = 0;
    GuestOptions guest;
};

std::unique_ptr<Card> initial_card(const Options& o, bool card_given) {
    // A fresh guest card is asked for: it replaces what an image held.
    if (o.guest.wanted()) {
        const std::string guest_type = tavrix::GUEST_CARD->name;
        if (card_given && o.card != guest_type)
            throw std::runtime_error("a guest card is a " + guest_type + " card, not " + o.card);
        return guest_card_from(o.guest).card;
    }
    struct stat st{};
    if (!o.image.empty() && stat(o.image.c_str(), &st) == 0) {
        std::string error;
        auto card = load_image(o.image, error);
        if (!card) throw std::runtime_error(error);
        if (card_given && card->type_name() != o.card)
            throw std::runtime_error("image " + o.image + " holds a " + card->type_name() +
                                     " card, not " + o.card);
        return card;
    }
    if (o.card == "none") return nullptr;
    return make_card(o.card);
}

int run(const Options& o, bool card_given) {
    const TraceOutput trace(o.trace_file, o.trace, o.wall_clock);
    if (!o.relay.empty())
        return run_relay({o.link, o.relay, o.exclusive}, trace.tracer(), TITLE + ", relay to " + o.relay);

    Simulator sim(initial_card(o, card_given), {o.pace, o.reader_delay_ms, o.image}, trace.tracer(),
                  &std::cerr);
    if (o.guest.wanted()) sim.save_now();
    for (const std::string& faults_text : o.faults) {
        std::string error;
        auto faults = parse_faults(faults_text, error);
        if (!faults) throw std::runtime_error("--fault " + faults_text + ": " + error);
        sim.faults().add_persistent(*faults);
    }
    if (o.fault_rate > 0) sim.faults().set_random(o.fault_rate, o.seed);

    std::string error;
    Pty line, control_line;
    if (!line.open(o.link, o.exclusive, error)) throw std::runtime_error(error);
    const bool has_control = !o.control.empty();
    if (has_control && !control_line.open(o.control, false, error)) throw std::runtime_error(error);
    ControlChannel control(sim);
    control.set_guest_seed(o.guest.seed);

    sim.tracer().header(TITLE + ", reader");
    std::cout << "ready " << line.slave_path() << std::endl;
    sim.tracer().note(now_us(), "reader on " + line.slave_path() + " (" + o.link + ")");

    std::string to_host, to_control;
    sigset_t unblocked;
    sigemptyset(&unblocked);
    while (!g_stop) {
        pollfd fds[2] = {{line.master(), POLLIN, 0}, {control_line.master(), POLLIN, 0}};
        if (!to_host.empty()) fds[0].events |= POLLOUT;
        if (!to_control.empty()) fds[1].events |= POLLOUT;
        const nfds_t count = has_control ? 2 : 1;
        timespec timeout{};
        timespec* wait = nullptr;
        if (auto deadline = sim.next_deadline()) {
            const Micros now = now_us();
            const Micros left = *deadline > now ? *deadline - now : 0;
            timeout = {static_cast<time_t>(left / 1000000), static_cast<long>(left % 1000000) * 1000};
            wait = &timeout;
        }
        if (ppoll(fds, count, wait, &unblocked) < 0 && errno != EINTR)
            throw std::runtime_error("poll failed");
        if (g_stop) break;

        uint8_t buffer[4096];
        if (fds[0].revents & POLLIN) {
            const ssize_t n = read(line.master(), buffer, sizeof buffer);
            if (n > 0) sim.receive(buffer, static_cast<size_t>(n), now_us());
        }
        if (has_control && (fds[1].revents & POLLIN)) {
            const ssize_t n = read(control_line.master(), buffer, sizeof buffer);
            if (n > 0)
                control.receive(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n),
                                now_us(), to_control);
        }
        const Micros now = now_us();
        sim.advance(now);
        const Bytes out = sim.take_output(now);
        to_host.append(out.begin(), out.end());
        flush_pending(line.master(), to_host);
        if (has_control) flush_pending(control_line.master(), to_control);
    }
    sim.tracer().note(now_us(), "stopping");
    sim.save_now();
    return 0;
}

// --make-guest-image: the image file and one line on stdout, no ptys.
int make_guest_image(const Options& o) {
    const GuestCard guest = guest_card_from(o.guest);
    std::string error;
    if (!save_image(*guest.card, o.guest.image_file, error)) throw std::runtime_error(error);
    std::cout << "guest card image " << o.guest.image_file << ": " << describe_guest_card(guest)
              << std::endl;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"tavrix-sim: the card reader on a pseudo-terminal", "tavrix-sim"};
    app.set_version_flag("--version", "tavrix-sim " TAVRIX_TOOL_VERSION, "print the version and exit");
    Options o;
    std::string types = "none";
    for (const std::string& name : card_type_names()) types += "|" + name;
    // Required unless the program only writes a guest card image.
    auto* link_option = app.add_option("--link", o.link, "symlink to create for the reader's port");
    auto* control_option = app.add_option("--control", o.control, "symlink for the control channel's port");
    auto* card_option = app.add_option("--card", o.card, "card in the reader: " + types)
                            ->check(CLI::IsMember([] {
                                auto names = card_type_names();
                                names.push_back("none");
                                return names;
                            }()));
    auto* image_option =
        app.add_option("--image", o.image, "card image: loaded at start if present, saved on changes");
    app.add_flag("--trace", o.trace, "trace every frame to stderr");
    app.add_option("--trace-file", o.trace_file, "trace every frame to this file");
    app.add_flag("--trace-wall-clock", o.wall_clock,
                 "start every trace line with the local date and time as well");
    auto* fault_option = app.add_option("--fault", o.faults, "fault for every request: KIND[:ARG][,KIND...]");
    auto* rate_option = app.add_option("--fault-rate", o.fault_rate, "percent of requests that get a random fault")
                            ->check(CLI::Range(0, 100));
    auto* seed_option = app.add_option("--seed", o.seed, "seed of the random faults");
    auto* pace_option = app.add_flag("--pace", o.pace, "hold both directions to 9600 baud timing");
    auto* delay_option = app.add_option("--reader-delay", o.reader_delay_ms, "milliseconds before every reply");
    app.add_flag("--exclusive", o.exclusive, "refuse further opens of the port (TIOCEXCL)");
    auto* make_image_option = add_guest_options(app, o.guest)->excludes(link_option);
    // The reader on DEVICE answers: nothing of the simulated one applies.
    app.add_option("--relay", o.relay,
                   "no simulated reader: pass every byte between the host on --link and the real "
                   "reader on this serial device (9600 8N1), and trace both directions")
        ->excludes(card_option, image_option, fault_option, rate_option, seed_option, pace_option)
        ->excludes(delay_option, control_option, make_image_option, o.guest.code_option);
    CLI11_PARSE(app, argc, argv);
    const bool only_image = !o.guest.image_file.empty();
    if (!only_image && o.link.empty()) return app.exit(CLI::RequiredError("--link"));
    if (only_image) {
        try {
            return make_guest_image(o);
        } catch (const std::exception& e) {
            std::cerr << "tavrix-sim: " << e.what() << '\n';
            return 1;
        }
    }

    struct sigaction action{};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        sigaction(sig, &action, nullptr);
        sigaddset(&blocked, sig);
    }
    // Signals wait for ppoll, so that none slips in between check and wait.
    sigprocmask(SIG_BLOCK, &blocked, nullptr);
    signal(SIGPIPE, SIG_IGN);

    try {
        return run(o, card_option->count() > 0);
    } catch (const std::exception& e) {
        std::cerr << "tavrix-sim: " << e.what() << '\n';
        return 1;
    }
}
