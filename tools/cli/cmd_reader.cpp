// ports, check, power, beep, eject.
#include <cstdio>
#include <memory>

#include "card_calls.h"
#include "command_line.h"
#include "commands.h"
#include "results.h"
#include "tavrix.h"
#include "tavrix_protocol.h"

namespace tavrix::cli {

// Works without a PortSession because it must go on after a port that does not open. The printed
// numbers start at 1 and init_com counts from 0, so COM3 is tried as init_com(2). The --port
// option plays no part here.
int run_ports(const GlobalOptions& options) {
    const Tracer tracer(options.trace, options.show_secrets);
    int usable = 0;
    for (int number = 1; number <= static_cast<int>(PORT_COUNT); ++number) {
        const bool opened = tracer.record("init_com(" + std::to_string(number - 1) + ")",
                                          init_com(number - 1)) == RC_OK;
        if (opened) ++usable;
        // Also after a failed open: it may have opened a port it could not set up.
        tracer.record("close_com()", close_com());
        std::printf("%-24s %s\n", port_label(number).c_str(),
                    opened ? "can be opened" : "cannot be opened (absent or in use)");
    }
    // Thrown only after the loop, so the line for each port is already printed when the command
    // fails.
    if (usable == 0) throw Failure(EXIT_LINK, "none of COM1 to COM8 can be opened");
    return usable;
}

// The tracer is declared before the session that is built from it, so the session is destroyed
// first. The other commands that open a port keep the same order.
void run_check(const GlobalOptions& options) {
    const Tracer tracer(options.trace, options.show_secrets);
    PortSession port(options.port, tracer);
    std::printf("%s\n", check_reader(tracer, options.port).c_str());
}

void run_power(const GlobalOptions& options, bool on) {
    const Tracer tracer(options.trace, options.show_secrets);
    PortSession port(options.port, tracer);
    std::printf("%s\n", switch_card_power(tracer, on).c_str());
}

void run_beep(const GlobalOptions& options, uint32_t value) {
    const Tracer tracer(options.trace, options.show_secrets);
    PortSession port(options.port, tracer);
    // The range is not checked here: run_beep relies on the limit of 255 that its command action
    // gives parse_number, and such values pass through the cast unchanged.
    const int32_t v = static_cast<int32_t>(value);
    check_result(tracer.record("beep(" + std::to_string(v) + ")", beep(v)), "beep");
    std::printf("the reader beeped\n");
}

void run_eject(const GlobalOptions& options) {
    const Tracer tracer(options.trace, options.show_secrets);
    PortSession port(options.port, tracer);
    check_result(tracer.record("card_out()", card_out()), "eject");
    std::printf("the card was ejected\n");
}

// The actions run after this function has returned. They hold the options by reference, to see
// what the parse fills in, and share ownership of the argument strings that CLI11 writes to.
void register_reader_commands(CommandLine& line) {
    CLI::App& app = line.app();
    const GlobalOptions& options = line.options();
    line.add_command(app, "ports", "list which of COM1 to COM8 can be opened",
                     [&options] { run_ports(options); });
    line.add_command(app, "check", "check that the reader answers (handshake, inquire)",
                     [&options] { run_check(options); });

    auto power_state = std::make_shared<std::string>();
    CLI::App* power = line.add_command(app, "power", "switch card power on or off",
                                       [&options, power_state] {
                                           // IsMember lets only the two words through, so anything
                                           // but "on" means "off" here.
                                           run_power(options, *power_state == "on");
                                       });
    power->add_option("STATE", *power_state, "on or off")
        ->required()
        ->check(CLI::IsMember({"on", "off"}));

    auto beep_value = std::make_shared<std::string>("1");
    CLI::App* beep = line.add_command(app, "beep", "make the reader beep", [&options, beep_value] {
        // The text becomes a number only when the command runs, so a bad value is reported by the
        // action and not by the parse.
        run_beep(options, parse_number(*beep_value, "the beep value", 255));
    });
    beep->add_option("VALUE", *beep_value, "beep value passed to the reader, 0 to 255")
        ->capture_default_str();

    line.add_command(app, "eject", "eject the card", [&options] { run_eject(options); });
}

}  // namespace tavrix::cli
