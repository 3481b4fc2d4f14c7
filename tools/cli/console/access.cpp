#include "access.h"

#include <cctype>

#include "results.h"
#include "system.h"

namespace tavrix::console {

namespace {

bool is_ipv4(const std::string& text) {
    int parts = 0;
    size_t at = 0;
    while (true) {
        size_t end = at;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
        // The length is tested before std::stoi runs, so it never sees an empty or overlong
        // number. A trailing dot also ends here, as a part without digits.
        if (end == at || end - at > 3 || std::stoi(text.substr(at, end - at)) > 255) return false;
        ++parts;
        if (end == text.size()) return parts == 4;
        if (text[end] != '.' || parts == 4) return false;
        at = end + 1;
    }
}

// Hex digits, colons and at most one "::"; dotted IPv4 tails are not taken.
bool is_ipv6(const std::string& text) {
    // The longest form is eight groups of four digits with seven colons, 39 characters.
    if (text.empty() || text.size() > 39) return false;
    int groups = 0, digits = 0;
    bool gap = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (std::isxdigit(static_cast<unsigned char>(c))) {
            if (++digits > 4) return false;
            continue;
        }
        if (c != ':') return false;
        // A group is counted at the colon that ends it; the last one has no colon and is counted
        // after the loop.
        if (digits > 0) ++groups;
        digits = 0;
        if (i + 1 < text.size() && text[i + 1] == ':') {
            if (gap) return false;
            gap = true;
            ++i;
        } else if (i == 0 || i + 1 == text.size()) {
            return false;
        }
    }
    if (digits > 0) ++groups;
    // A "::" stands for at least one group, so fewer than eight may be written out: fe80::1 has
    // two. Without it all eight are needed.
    return gap ? groups < 8 : groups == 8;
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// At most five digits reach std::stoi, which therefore cannot overflow. Port 0 is accepted.
int parse_port(const std::string& text, const std::string& whole) {
    if (text.empty() || text.size() > 5) tavrix::cli::bad_input("no port in --listen " + whole);
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) tavrix::cli::bad_input("bad port in --listen " + whole);
    const int port = std::stoi(text);
    if (port > 65535) tavrix::cli::bad_input("the port in --listen " + whole + " is above 65535");
    return port;
}

}  // namespace

ListenAddress parse_listen_address(const std::string& text) {
    ListenAddress address;
    std::string host;
    std::string port;
    // Brackets keep the colons of an IPv6 address apart from the one before the port: [::1]:8080
    // gives host ::1 and port 8080.
    if (!text.empty() && text[0] == '[') {
        const size_t close = text.find(']');
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':')
            tavrix::cli::bad_input("--listen takes ADDR:PORT, an IPv6 address as [ADDR]:PORT, not " + text);
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
        if (!is_ipv6(host)) tavrix::cli::bad_input("not an IPv6 address in --listen: " + host);
        address.ipv6 = true;
    } else {
        const size_t colon = text.rfind(':');
        if (colon == std::string::npos) tavrix::cli::bad_input("--listen takes ADDR:PORT, not " + text);
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
        // Replaced by a fixed address, so no name is ever looked up.
        if (lower(host) == "localhost") host = "127.0.0.1";
        if (!is_ipv4(host))
            tavrix::cli::bad_input("--listen takes an IP address (or localhost), not " + host);
    }
    address.host = lower(host);
    address.port = parse_port(port, text);
    return address;
}

bool is_loopback(const ListenAddress& address) {
    if (address.ipv6) return address.host == "::1";
    // A prefix test is enough because the host has already passed is_ipv4.
    return address.host.rfind("127.", 0) == 0;
}

bool is_wildcard(const ListenAddress& address) {
    return address.ipv6 ? address.host == "::" : address.host == "0.0.0.0";
}

std::string authority(const std::string& host, bool ipv6, int port) {
    return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

bool host_header_fits(const std::string& host_header, const ListenAddress& address, int port) {
    const std::string header = lower(host_header);
    const std::string suffix = ":" + std::to_string(port);
    // The header must end in the port and have something before it, so ":8080" alone does not fit.
    if (header.size() <= suffix.size() ||
        header.compare(header.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    const std::string name = header.substr(0, header.size() - suffix.size());
    if (name == (address.ipv6 ? "[" + address.host + "]" : address.host)) return true;
    if (is_loopback(address) && name == "localhost") return true;
    // A wildcard listener can be reached under any address of the machine, so any well-formed IP
    // address of either family fits; a specific address accepts no others.
    if (!is_wildcard(address)) return false;
    if (name.size() > 2 && name.front() == '[' && name.back() == ']') return is_ipv6(name.substr(1, name.size() - 2));
    return is_ipv4(name);
}

bool origin_fits(const std::string& origin, const std::string& host_header) {
    return !host_header.empty() && lower(origin) == "http://" + lower(host_header);
}

bool takes_token_in_query(const std::string& method, const std::string& path) {
    return method == "GET" && (path == "/" || path == "/console.js" || path == "/console.css");
}

std::string log_safe(const std::string& text) {
    std::string safe;
    for (char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            safe += c;
        } else {
            safe += "\\x";
            safe += "0123456789abcdef"[byte >> 4];
            safe += "0123456789abcdef"[byte & 15];
        }
    }
    return safe;
}

std::string make_token() {
    uint8_t bytes[32];
    random_bytes(bytes, sizeof bytes);
    std::string token;
    for (uint8_t byte : bytes) {
        // The high half of the byte comes first, so 0xA7 gives "a7" and 32 bytes give 64 digits.
        token += "0123456789abcdef"[byte >> 4];
        token += "0123456789abcdef"[byte & 15];
    }
    return token;
}

bool same_token(const std::string& given, const std::string& token) {
    if (given.size() != token.size()) return false;
    // Collects the differences of all characters instead of stopping at the first, so the time
    // taken does not show how far a guess was right.
    unsigned char difference = 0;
    for (size_t i = 0; i < token.size(); ++i)
        difference |= static_cast<unsigned char>(given[i] ^ token[i]);
    return difference == 0;
}

}  // namespace tavrix::console
