#include "endpoint.h"

#include <cctype>

namespace tavrix::sim {

std::optional<Endpoint> parse_endpoint(const std::string& text, std::string& error) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos) {
        error = "'" + text + "' is not HOST:PORT";
        return std::nullopt;
    }
    Endpoint where{text.substr(0, colon), text.substr(colon + 1)};
    if (!where.host.empty() && where.host.front() == '[') {
        if (where.host.size() < 3 || where.host.back() != ']') {
            error = "'" + text + "': an IPv6 address goes in brackets, [::1]:PORT";
            return std::nullopt;
        }
        where.host = where.host.substr(1, where.host.size() - 2);
    } else if (where.host.find(':') != std::string::npos) {
        error = "'" + text + "': an IPv6 address goes in brackets, [::1]:PORT";
        return std::nullopt;
    }
    if (where.host.empty()) where.host = DEFAULT_LISTEN_HOST;
    bool digits = !where.port.empty() && where.port.size() <= 5;
    for (char c : where.port) digits = digits && std::isdigit(static_cast<unsigned char>(c));
    if (!digits || std::stoul(where.port) > 65535) {
        error = "'" + text + "': the port is a number from 0 to 65535";
        return std::nullopt;
    }
    return where;
}

bool looks_like_endpoint(const std::string& text) {
    std::string ignored;
    return text.find_first_of("/\\") == std::string::npos && parse_endpoint(text, ignored).has_value();
}

}  // namespace tavrix::sim
