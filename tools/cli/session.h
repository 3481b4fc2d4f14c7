// What the commands share about the reader: the global options, the trace
// of every library call, the ports and their devices, a card's code text.
// The port and card sessions of the operations are in operations/run_steps.h.
#ifndef TAVRIX_CLI_SESSION_H
#define TAVRIX_CLI_SESSION_H

#include <stdint.h>

#include <string>

#include "card_types.h"

namespace tavrix::cli {

struct GlobalOptions {
    int port = 1;        // COM1 to COM8
    std::string device;  // --device: the device of that port, or empty
    std::string card = "4442";
    bool trace = false;
    bool show_secrets = false;
    bool last_attempt = false;  // present a code even to a card with one attempt left
};

// Writes "trace: <call> = <result>" to stderr when tracing is on. Secrets
// go through secret(), which masks them unless they were asked for.
class Tracer {
public:
    Tracer(bool enabled, bool show_secrets) : enabled_(enabled), show_secrets_(show_secrets) {}
    int32_t record(const std::string& call, int32_t result) const;
    std::string secret(const std::string& text) const;
    bool show_secrets() const { return show_secrets_; }

private:
    bool enabled_;
    bool show_secrets_;
};

// A security code for this card type as upper-case hex text of its code
// length; bad input otherwise ("what" names it in the message).
std::string card_code_text(const CardType& type, const std::string& text, const std::string& what);

// "3" or "COM3" (any case) as the port number 3; 0 for anything else.
int parse_port(const std::string& text);

// The device that COMn opens now: the value of TAVRIX_COMn when it is set,
// else the build's own name.
struct PortDevice {
    std::string variable;   // "TAVRIX_COM1"
    std::string shown;      // the value or the built-in name, as given
    std::string opened;     // the name the library opens; empty: a value it refuses
    bool from_variable = false;
};
PortDevice port_device(int number);

// "COM1 (/dev/ttyS0)", or "COM1" where the device is the port of that name.
std::string port_label(int number);

// Makes --device the device of the chosen port, for the library's opens.
void apply_device_option(const GlobalOptions& options);

// A port variable's value that names a network endpoint (tcp://, rfc2217://).
bool is_network_name(const std::string& value);

// Why COMn did not open, from the device itself: "no such device: ...";
// with hint, what to do next where the reason does not say it. For a network
// endpoint, from cause, the library's line for the failed open.
std::string open_failure_reason(int number, bool hint, const std::string& cause = "");

}  // namespace tavrix::cli

#endif
