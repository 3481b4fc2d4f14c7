// Network endpoints a port variable may name (tcp://HOST:PORT,
// rfc2217://HOST:PORT), read without any system call, and the reasons a
// connection to one fails.
#ifndef TAVRIX_PLATFORM_NETWORK_ENDPOINT_H
#define TAVRIX_PLATFORM_NETWORK_ENDPOINT_H

#include <stdint.h>

enum network_scheme {
    NETWORK_RAW_TCP = 0,  // the bytes of the line as they are
    NETWORK_RFC2217 = 1   // telnet with the COM port option
};

// The longest host name (DNS allows 253 characters), terminator included.
constexpr uint32_t NETWORK_HOST_SIZE = 254;
// "65535" and its terminator.
constexpr uint32_t NETWORK_SERVICE_SIZE = 6;

struct network_endpoint {
    network_scheme scheme;
    char host[NETWORK_HOST_SIZE];        // without the brackets of an IPv6 address
    char service[NETWORK_SERVICE_SIZE];  // the port number, decimal
};

// True, with endpoint filled in, when value is tcp:// or rfc2217:// and a
// well-formed HOST:PORT with nothing after it: HOST a name (letters, digits,
// hyphens, dot-separated labels of at most 63 characters), a dotted IPv4
// address or an IPv6 address in brackets; PORT 1 to 65535 without a leading
// zero. False for anything else, endpoint then unspecified.
bool parse_network_endpoint(const char* value, network_endpoint* endpoint);

// Why the last network open failed, kept by the network port in a fixed
// place for the host to be told: each has a constant text.
enum network_failure {
    NETWORK_NO_FAILURE = 0,
    NETWORK_NAME_UNRESOLVED,   // the host name has no address
    NETWORK_REFUSED,           // the far end refused the connection
    NETWORK_UNREACHABLE,       // no route to the host or its network
    NETWORK_NO_ANSWER,         // nothing answered within the connect bound
    NETWORK_SOCKET_REFUSED,    // the system gave no socket, or refused its options
    NETWORK_OPENING_REFUSED,   // connected, but the telnet opening could not be sent
    NETWORK_NO_ROOM,           // every network port the library keeps is open
    NETWORK_NO_SOCKETS,        // the system's socket library is missing (Windows)
    NETWORK_FAILURE_COUNT
};

// A short text for the failure, "" for NETWORK_NO_FAILURE.
const char* network_failure_text(network_failure failure);

#endif
