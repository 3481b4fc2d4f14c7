// Who may use the console: the address it listens on, the Host and Origin
// headers a request may carry, the token that every request must show, and
// how a request's own text is written to the console's log.
#ifndef TAVRIX_CONSOLE_ACCESS_H
#define TAVRIX_CONSOLE_ACCESS_H

#include <stdint.h>

#include <string>

namespace tavrix::console {

// --listen ADDR:PORT. ADDR is an IPv4 address, an IPv6 address in
// brackets, or "localhost" (127.0.0.1); PORT 0 lets the system choose.
struct ListenAddress {
    std::string host;  // as the socket takes it: "127.0.0.1", "::1"
    int port = 0;
    bool ipv6 = false;
};
constexpr const char* DEFAULT_LISTEN = "127.0.0.1:0";
// Bad input (a Failure) when the text is not of that form.
ListenAddress parse_listen_address(const std::string& text);
bool is_loopback(const ListenAddress& address);
bool is_wildcard(const ListenAddress& address);
// "127.0.0.1:8080", "[::1]:8080" for a URL or a Host header.
std::string authority(const std::string& host, bool ipv6, int port);

// A Host header fits when it names the listening address and port. A
// loopback listener also answers to "localhost"; a wildcard one to any IP
// address literal (never to a name, which is what a rebinding attack
// brings).
bool host_header_fits(const std::string& host_header, const ListenAddress& address, int port);

// A browser names the page that makes a request in its Origin header; it
// fits only when it is this console's own page, "http://" and the Host
// header that the request carries (already checked by host_header_fits).
bool origin_fits(const std::string& origin, const std::string& host_header);

// The page's own files (the page and its script and style sheet, fetched
// by GET) may show the token in the query, as the printed address does;
// everything else takes it from its header only.
bool takes_token_in_query(const std::string& method, const std::string& path);

// Text from a request made safe for a terminal: a backslash, control bytes
// and anything outside printable ASCII as \xHH.
std::string log_safe(const std::string& text);

// A random token of 32 bytes from the system's random source, as 64 hex digits.
std::string make_token();
// Equal texts, compared in time that depends on the lengths only.
bool same_token(const std::string& given, const std::string& token);

}  // namespace tavrix::console

#endif
