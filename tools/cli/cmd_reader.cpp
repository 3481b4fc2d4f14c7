// ports, check, power, beep, eject.
#include <cstdio>
#include <memory>

#include "cli_adapter.h"
#include "operations/operation_text.h"
#include "command_line.h"
#include "commands.h"
#include "results.h"
#include "system.h"
#include "tavrix.h"
#include "tavrix_protocol.h"

namespace tavrix::cli {

namespace {

// A device opens or not; an endpoint connects or not.
std::string open_outcome(const PortDevice& device, int number, bool opened, const std::string& cause) {
    if (!is_network_name(device.opened))
        return opened ? "can be opened" : "cannot be opened: " + open_failure_reason(number, false, cause);
    if (opened) return "connects";
    // The library's cause starts with what the words here already say.
    const std::string reason = open_failure_reason(number, false, cause), said = "not connected: ";
    return "does not connect: " + (reason.rfind(said, 0) == 0 ? reason.substr(said.size()) : reason);
}

}  // namespace

int run_ports(const GlobalOptions& options) {
    const Tracer tracer(options.trace, options.show_secrets);
    int usable = 0;
    std::printf("The ports and the device each opens (TAVRIX_COM1 to TAVRIX_COM8 name others):\n");
    for (int number = 1; number <= static_cast<int>(PORT_COUNT); ++number) {
        const bool opened = tracer.record("init_com(" + std::to_string(number - 1) + ")",
                                          init_com(number - 1)) == RC_OK;
        // The library's words for a failed open, before the close clears them.
        char cause[256] = "";
        if (!opened) tavrix_last_error(cause, sizeof cause);
        if (opened) ++usable;
        // Also after a failed open: it may have opened a port it could not set up.
        tracer.record("close_com()", close_com());
        const PortDevice device = port_device(number);
        const std::string where = port_label(number) + (device.from_variable ? " from " + device.variable : "");
        std::printf("%-30s %s\n", where.c_str(), open_outcome(device, number, opened, cause).c_str());
    }

    const std::vector<SerialDevice> devices = serial_devices();
    std::printf("\nSerial devices on this machine (%s):\n", serial_device_sources().c_str());
    if (devices.empty()) std::printf("  none found\n");
    for (const SerialDevice& device : devices) std::printf("  %s\n", describe_serial_device(device).c_str());
    // The example: a device that is not COM1's already.
    for (const SerialDevice& device : devices) {
        if (device.path == built_in_device(1) && &device != &devices.back()) continue;
        std::printf("%s\n", device_usage_hint(device.path).c_str());
        break;
    }

    if (usable == 0) throw Failure(EXIT_LINK, "none of COM1 to COM8 can be opened");
    return usable;
}

void run_check(const GlobalOptions& options) {
    perform(options, "check", Fields());
    std::printf("%s\n", reader_answers_text(options.port).c_str());
}

void run_power(const GlobalOptions& options, bool on) {
    perform(options, "power", Fields().flag("on", on));
    std::printf("%s\n", power_text(on).c_str());
}

void run_beep(const GlobalOptions& options, const std::string& value) {
    perform(options, "beep", Fields().text("value", value));
    std::printf("the reader beeped\n");
}

void run_eject(const GlobalOptions& options) {
    perform(options, "eject", Fields());
    std::printf("the card was ejected\n");
}

void register_reader_commands(CommandLine& line) {
    CLI::App& app = line.app();
    const GlobalOptions& options = line.options();
    line.add_command(app, "ports", "show the device of each of COM1 to COM8, whether it opens, and the serial devices of this machine",
                     [&options] { run_ports(options); });
    line.add_command(app, "check", "check that the reader answers (handshake, inquire)",
                     [&options] { run_check(options); });

    auto power_state = std::make_shared<std::string>();
    CLI::App* power = line.add_command(app, "power", "switch card power on or off",
                                       [&options, power_state] {
                                           run_power(options, *power_state == "on");
                                       });
    power->add_option("STATE", *power_state, "on or off")->check(CLI::IsMember({"on", "off"}));
    // Not ->required(): its words would not say which states there are.
    power->parse_complete_callback([power_state] {
        if (power_state->empty()) throw CLI::ValidationError("power needs the state to switch to: on or off");
    });

    auto beep_value = std::make_shared<std::string>("1");
    CLI::App* beep = line.add_command(app, "beep", "make the reader beep", [&options, beep_value] {
        run_beep(options, *beep_value);
    });
    beep->add_option("VALUE", *beep_value, "beep value passed to the reader, 0 to 255")
        ->capture_default_str();

    line.add_command(app, "eject", "eject the card", [&options] { run_eject(options); });
}

}  // namespace tavrix::cli
