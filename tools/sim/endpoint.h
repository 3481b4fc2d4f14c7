// A TCP endpoint as the command line names it: HOST:PORT, [IPv6]:PORT, or
// :PORT for the loopback address.
#ifndef TAVRIX_SIM_ENDPOINT_H
#define TAVRIX_SIM_ENDPOINT_H

#include <optional>
#include <string>

namespace tavrix::sim {

// Where ":PORT" listens or connects: this machine only, because codes
// cross a TCP link in the clear.
constexpr const char* DEFAULT_LISTEN_HOST = "127.0.0.1";

struct Endpoint {
    std::string host;  // a name, an IPv4 address or an IPv6 address without brackets
    std::string port;  // decimal, 0 to 65535 (0: any free port, for a listener)
};

// Nothing, with error, when the text is no HOST:PORT.
std::optional<Endpoint> parse_endpoint(const std::string& text, std::string& error);

// Whether a control channel argument names an endpoint rather than a path:
// it has no '/' or '\' and parses as one.
bool looks_like_endpoint(const std::string& text);

}  // namespace tavrix::sim

#endif
