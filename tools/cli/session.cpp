#include "session.h"

#include <cstdio>

#include "hex.h"
#include "results.h"
#include "system.h"
#include "tavrix.h"
#include "tavrix_protocol.h"

namespace tavrix::cli {

// The library call is an argument, so it has finished by the time its line is printed. The result
// is handed back unchanged, which lets callers wrap a call in place.
int32_t Tracer::record(const std::string& call, int32_t result) const {
    if (enabled_) std::fprintf(stderr, "trace: %s = %d\n", call.c_str(), static_cast<int>(result));
    return result;
}

std::string Tracer::secret(const std::string& text) const {
    // The mask keeps the length: six digits become six asterisks.
    return show_secrets_ ? text : std::string(text.size(), '*');
}

int parse_port(const std::string& text) {
    std::string digits = text;
    // "COM" alone is too short to lose its prefix and fails the one-digit test below, as does
    // "COM12", which leaves "12".
    if (text.size() > 3 && (text[0] == 'C' || text[0] == 'c') && (text[1] == 'O' || text[1] == 'o') &&
        (text[2] == 'M' || text[2] == 'm'))
        digits = text.substr(3);
    if (digits.size() != 1 || digits[0] < '1' || digits[0] > '0' + static_cast<int>(PORT_COUNT)) return 0;
    return digits[0] - '0';
}

bool is_network_name(const std::string& value) {
    return value.rfind(NETWORK_SCHEME_TCP, 0) == 0 || value.rfind(NETWORK_SCHEME_RFC2217, 0) == 0;
}

PortDevice port_device(int number) {
    PortDevice device;
    device.variable = PORT_VARIABLE_PREFIX + std::to_string(number);
    const std::string value = environment(device.variable);
    device.from_variable = !value.empty();
    device.shown = device.from_variable ? value : built_in_device(number);
    // An endpoint goes to the library as it is: it checks the form itself.
    device.opened = !device.from_variable ? device.shown : is_network_name(value) ? value : device_for_value(value);
    return device;
}

std::string port_label(int number) {
    const std::string com = COM_PORT_NAMES[number - 1];
    const std::string shown = port_device(number).shown;
    return shown == com ? com : com + " (" + shown + ")";
}

void apply_device_option(const GlobalOptions& options) {
    if (!options.device.empty())
        set_environment(PORT_VARIABLE_PREFIX + std::to_string(options.port),
                        is_network_name(options.device) ? options.device : device_value(options.device));
}

std::string open_failure_reason(int number, bool hint, const std::string& cause) {
    const PortDevice device = port_device(number);
    if (is_network_name(device.opened)) {
        // No device to look at: the library's line says why, after the port
        // and the endpoint it names first.
        const std::string named = device.shown + "): ";
        const size_t at = cause.find(named);
        if (at != std::string::npos) return cause.substr(at + named.size());
        return cause.empty() ? "the endpoint did not connect" : cause;
    }
    if (device.opened.empty())
        return device.variable + "=" + device.shown + " names no device the library opens: give " +
               naming_rule();
    const DeviceProbe probe = probe_device(device.opened);
    const bool absent = probe.problem == OpenProblem::no_such_device;
    return explain_open_failure(device.shown, probe) +
           (hint && absent ? " ('tavrix ports' lists the serial devices of this machine)" : "");
}

std::string card_code_text(const CardType& type, const std::string& text, const std::string& what) {
    if (type.code_length == 0) bad_input("a " + type.name + " card has no security code");
    const std::string code = normalized_hex(text, what);
    // Two digits a byte: a code length of 3 needs exactly 6 digits. Blanks are already gone, so
    // they do not count.
    if (code.size() != 2 * type.code_length)
        bad_input("the code of a " + type.name + " card is " + std::to_string(type.code_length) +
                  " bytes (" + std::to_string(2 * type.code_length) + " hex digits)");
    return code;
}

}  // namespace tavrix::cli
