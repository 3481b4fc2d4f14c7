// tavrix-sim: plays the card reader on a pseudo-terminal or on TCP.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>

#include "card_factory.h"
#include "control.h"
#include "guest_options.h"
#include "image.h"
#include "line_io.h"
#include "relay_loop.h"
#include "send_control.h"
#include "serve_loop.h"
#include "simulator.h"

using namespace tavrix::sim;

namespace {

const std::string TITLE = "tavrix-sim " TAVRIX_TOOL_VERSION;

struct Options {
    std::string link, control, listen, control_listen, card = "4442", image, trace_file, relay;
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
    std::error_code no_file;
    if (!o.image.empty() && std::filesystem::exists(o.image, no_file)) {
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

// A pty linked at link, or else a TCP listener on the endpoint listen.
std::unique_ptr<ServedLine> open_line(const std::string& link, const std::string& listen, bool exclusive) {
    std::string error;
    std::unique_ptr<ServedLine> line;
    if (listen.empty()) {
        line = open_pty_line(link, exclusive, error);
    } else if (auto where = parse_endpoint(listen, error); where && net_start(error)) {
        line = open_tcp_line(*where, error);
    }
    if (!line) throw std::runtime_error(error);
    return line;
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

    ControlChannel control(sim);
    control.set_guest_seed(o.guest.seed);
    std::unique_ptr<ServedLine> line = open_line(o.link, o.listen, o.exclusive);
    std::unique_ptr<ServedLine> control_line;
    if (!o.control.empty() || !o.control_listen.empty()) control_line = open_line(o.control, o.control_listen, false);

    sim.tracer().header(TITLE + ", reader");
    // A control channel on TCP is named too: its port may be one the
    // system chose.
    std::cout << "ready " << line->name()
              << (o.control_listen.empty() ? "" : " control " + control_line->name()) << std::endl;
    sim.tracer().note(now_us(), "reader on " + line->description());
    if (!o.control_listen.empty()) sim.tracer().note(now_us(), "control channel on " + control_line->description());
    serve_reader(sim, *line, control, control_line.get());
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
    CLI::App app{"tavrix-sim: the card reader on a pseudo-terminal or on TCP", "tavrix-sim"};
    app.set_version_flag("--version", "tavrix-sim " TAVRIX_TOOL_VERSION, "print the version and exit");
    Options o;
    std::string types = "none";
    for (const std::string& name : card_type_names()) types += "|" + name;
    // Required unless the program only writes a guest card image.
    auto* link_option = app.add_option("--link", o.link, "symlink to create for the reader's port");
    auto* control_option = app.add_option("--control", o.control, "symlink for the control channel's port");
    auto* listen_option = app.add_option("--listen", o.listen,
                                         "serve the reader on TCP instead, one host at a time: HOST:PORT, "
                                         "[IPv6]:PORT, or :PORT for 127.0.0.1 (port 0: any free one)")
                              ->excludes(link_option);
    auto* control_listen_option =
        app.add_option("--control-listen", o.control_listen, "serve the control channel on TCP: as --listen")
            ->excludes(control_option);
    std::vector<std::string> send;
    auto* send_option =
        app.add_option("--send", send,
                       "send one command line to a running simulator's control channel (its pty path or "
                       "HOST:PORT), print the answer and exit: 0 ok, 1 err, 2 no answer")
            ->expected(2)
            ->type_name("CONTROL LINE")
            ->excludes(link_option, control_option, listen_option, control_listen_option);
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
    app.add_flag("--exclusive", o.exclusive, "refuse further opens of the port (TIOCEXCL)")
        ->excludes(listen_option);
    auto* make_image_option = add_guest_options(app, o.guest)->excludes(link_option, listen_option, send_option);
    // The reader on DEVICE answers: nothing of the simulated one applies.
    app.add_option("--relay", o.relay,
                   "no simulated reader: pass every byte between the host on --link and the real "
                   "reader on this serial device (9600 8N1), and trace both directions")
        ->excludes(card_option, image_option, fault_option, rate_option, seed_option, pace_option)
        ->excludes(delay_option, control_option, make_image_option, o.guest.code_option)
        ->excludes(listen_option, control_listen_option, send_option);
    CLI11_PARSE(app, argc, argv);
    if (send.size() == 2) return send_control(send[0], send[1], std::cout, std::cerr);
    const bool only_image = !o.guest.image_file.empty();
    if (!only_image && o.link.empty() && o.listen.empty()) return app.exit(CLI::RequiredError("--link or --listen"));
    if (only_image) {
        try {
            return make_guest_image(o);
        } catch (const std::exception& e) {
            std::cerr << "tavrix-sim: " << e.what() << '\n';
            return 1;
        }
    }

    catch_stop_requests();

    try {
        return run(o, card_option->count() > 0);
    } catch (const std::exception& e) {
        std::cerr << "tavrix-sim: " << e.what() << '\n';
        return 1;
    }
}
