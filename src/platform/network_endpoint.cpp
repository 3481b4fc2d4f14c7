// Reading tcp:// and rfc2217:// endpoints, byte by byte, before any system
// call; the failure texts.
#include "platform/network_endpoint.h"

#include "tavrix_protocol.h"

namespace {

constexpr uint32_t LABEL_LIMIT = 63;

// The text after prefix, or null when value does not start with it.
const char* after_prefix(const char* value, const char* prefix) {
    for (; *prefix != '\0'; ++value, ++prefix) {
        if (*value != *prefix) return nullptr;
    }
    return value;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Dot-separated labels of letters, digits and inner hyphens; a dotted IPv4
// address is such a name too, and the resolver reads it as an address.
bool is_host_name(const char* host, uint32_t length) {
    uint32_t label = 0;
    for (uint32_t i = 0; i < length; ++i) {
        const char c = host[i];
        if (c == '.') {
            if (label == 0 || host[i - 1] == '-') return false;
            label = 0;
            continue;
        }
        if (!is_letter(c) && !is_digit(c) && c != '-') return false;
        if (c == '-' && label == 0) return false;
        if (++label > LABEL_LIMIT) return false;
    }
    return label != 0 && host[length - 1] != '-';
}

// Hex groups, colons (one "::" at most) and a dotted IPv4 tail; the
// resolver checks the rest.
bool is_ipv6_text(const char* text, uint32_t length) {
    if (length < 2) return false;
    uint32_t double_colons = 0;
    for (uint32_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (!is_hex_digit(c) && c != ':' && c != '.') return false;
        if (c == ':' && i + 1 < length && text[i + 1] == ':') ++double_colons;
    }
    return double_colons <= 1;
}

// PORT: 1 to 65535, no sign, no leading zero.
bool copy_service(const char* text, char* service) {
    if (text[0] < '1' || text[0] > '9') return false;
    uint32_t value = 0;
    uint32_t length = 0;
    for (; text[length] != '\0'; ++length) {
        if (!is_digit(text[length]) || length == NETWORK_SERVICE_SIZE - 1) return false;
        value = value * 10 + static_cast<uint32_t>(text[length] - '0');
    }
    if (value > 65535) return false;
    for (uint32_t i = 0; i <= length; ++i) service[i] = text[i];
    return true;
}

}  // namespace

bool parse_network_endpoint(const char* value, network_endpoint* endpoint) {
    const char* rest = after_prefix(value, tavrix::NETWORK_SCHEME_TCP);
    endpoint->scheme = NETWORK_RAW_TCP;
    if (rest == nullptr) {
        rest = after_prefix(value, tavrix::NETWORK_SCHEME_RFC2217);
        endpoint->scheme = NETWORK_RFC2217;
    }
    if (rest == nullptr) return false;

    const bool bracketed = rest[0] == '[';
    const char* host = bracketed ? rest + 1 : rest;
    uint32_t length = 0;
    const char end = bracketed ? ']' : ':';
    while (host[length] != '\0' && host[length] != end) ++length;
    if (host[length] != end) return false;
    const char* after_host = host + length + (bracketed ? 1 : 0);
    if (after_host[0] != ':') return false;
    if (length == 0 || length >= NETWORK_HOST_SIZE) return false;
    if (bracketed ? !is_ipv6_text(host, length) : !is_host_name(host, length)) return false;
    if (!copy_service(after_host + 1, endpoint->service)) return false;
    for (uint32_t i = 0; i < length; ++i) endpoint->host[i] = host[i];
    endpoint->host[length] = '\0';
    return true;
}

const char* network_failure_text(network_failure failure) {
    switch (failure) {
        case NETWORK_NO_FAILURE: return "";
        case NETWORK_NAME_UNRESOLVED: return "not connected: the host name has no address";
        case NETWORK_REFUSED: return "not connected: the far end refused the connection";
        case NETWORK_UNREACHABLE: return "not connected: the host or its network is unreachable";
        case NETWORK_NO_ANSWER: return "not connected: nothing answered within the connect bound";
        case NETWORK_SOCKET_REFUSED: return "not connected: the system refused a socket or its options";
        case NETWORK_OPENING_REFUSED: return "not connected: connected, but the telnet opening could not be sent";
        case NETWORK_NO_ROOM: return "not connected: every network port the library keeps is open";
        case NETWORK_NO_SOCKETS: return "not connected: the system's socket library could not be loaded";
        case NETWORK_FAILURE_COUNT: break;
    }
    return "unknown";
}
