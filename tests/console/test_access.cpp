// Who may use the console: listen addresses, Host headers and the token.
#include <gtest/gtest.h>

#include <set>

#include "access.h"
#include "results.h"

using namespace tavrix::console;

TEST(ListenAddress, TakesIpAddressesAndLocalhostAndRefusesTheRest) {
    struct Case {
        const char* text;
        const char* host;  // null: refused
        int port;
        bool ipv6;
    };
    // Ports 0 and 65535 are the accepted ends of the range; 65536 is refused. In refused rows the
    // port and family are placeholders that nothing compares.
    const Case cases[] = {
        {"127.0.0.1:0", "127.0.0.1", 0, false},
        {"localhost:8080", "127.0.0.1", 8080, false},
        {"LocalHost:1", "127.0.0.1", 1, false},
        {"0.0.0.0:65535", "0.0.0.0", 65535, false},
        {"[::1]:9000", "::1", 9000, true},
        {"[::]:9000", "::", 9000, true},
        {"[FE80::1]:80", "fe80::1", 80, true},
        {"127.0.0.1", nullptr, 0, false},         // no port
        {"127.0.0.1:", nullptr, 0, false},
        {"127.0.0.1:65536", nullptr, 0, false},
        {"127.0.0.1:8o", nullptr, 0, false},
        {"256.0.0.1:80", nullptr, 0, false},
        {"1.2.3:80", nullptr, 0, false},
        {"example.org:80", nullptr, 0, false},    // names are not resolved
        {"::1:80", nullptr, 0, false},            // IPv6 needs brackets
        {"[::1]80", nullptr, 0, false},
        {"[1:2:3:4:5:6:7:8:9]:80", nullptr, 0, false},
        {"[1::2::3]:80", nullptr, 0, false},
    };
    for (const Case& c : cases) {
        // The expectations do not stop the loop, so the trace tells which row a failure belongs
        // to.
        SCOPED_TRACE(c.text);
        if (c.host == nullptr) {
            EXPECT_THROW(parse_listen_address(c.text), tavrix::cli::Failure);
            // A refusal is an exception, which leaves no address to compare.
            continue;
        }
        const ListenAddress address = parse_listen_address(c.text);
        EXPECT_EQ(address.host, c.host);
        EXPECT_EQ(address.port, c.port);
        EXPECT_EQ(address.ipv6, c.ipv6);
    }
}

TEST(ListenAddress, TheDefaultIsLoopback) {
    // Going through the parser also proves that the default text is itself a valid listen address.
    const ListenAddress address = parse_listen_address(DEFAULT_LISTEN);
    EXPECT_TRUE(is_loopback(address));
    EXPECT_FALSE(is_wildcard(address));
    // The whole 127.x.x.x block is loopback, not just 127.0.0.1.
    EXPECT_TRUE(is_loopback(parse_listen_address("127.8.9.10:1")));
    EXPECT_TRUE(is_loopback(parse_listen_address("[::1]:1")));
    EXPECT_FALSE(is_loopback(parse_listen_address("10.0.0.1:1")));
    EXPECT_TRUE(is_wildcard(parse_listen_address("0.0.0.0:1")));
}

// A browser sends the name from the page's own address as Host, so a foreign name that resolves to
// this machine still shows up here. That is why a loopback listener takes localhost but no other
// name, and a wildcard listener takes address literals only.
TEST(HostHeader, OnlyTheListeningAddressFitsAndNeverAForeignName) {
    struct Case {
        const char* listen;
        const char* header;
        bool fits;
    };
    // The listener's port is 4242 throughout.
    const Case cases[] = {
        {"127.0.0.1:0", "127.0.0.1:4242", true},
        {"127.0.0.1:0", "localhost:4242", true},
        {"127.0.0.1:0", "LOCALHOST:4242", true},
        {"127.0.0.1:0", "127.0.0.1:4243", false},
        {"127.0.0.1:0", "127.0.0.1", false},
        {"127.0.0.1:0", "", false},
        {"127.0.0.1:0", "evil.example:4242", false},
        {"127.0.0.1:0", "127.0.0.1.evil.example:4242", false},
        {"127.0.0.1:0", "127.0.0.2:4242", false},
        {"[::1]:0", "[::1]:4242", true},
        {"[::1]:0", "localhost:4242", true},
        {"[::1]:0", "::1:4242", false},
        {"10.1.2.3:0", "10.1.2.3:4242", true},
        {"10.1.2.3:0", "localhost:4242", false},  // not a loopback listener
        {"0.0.0.0:0", "192.168.7.7:4242", true},   // any address literal
        {"0.0.0.0:0", "[fe80::1]:4242", true},
        {"0.0.0.0:0", "my-host.local:4242", false},
        {"0.0.0.0:0", "localhost:4242", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.listen) + " / " + c.header);
        EXPECT_EQ(host_header_fits(c.header, parse_listen_address(c.listen), 4242), c.fits);
    }
}

TEST(OriginHeader, OnlyThePagesOwnOriginFits) {
    struct Case {
        const char* origin;
        const char* host;  // the request's Host header, already found fitting
        bool fits;
    };
    const Case cases[] = {
        {"http://127.0.0.1:4242", "127.0.0.1:4242", true},
        {"HTTP://LOCALHOST:4242", "localhost:4242", true},
        {"http://[::1]:4242", "[::1]:4242", true},
        {"http://localhost:4242", "127.0.0.1:4242", false},  // another origin to the browser
        {"http://127.0.0.1:4243", "127.0.0.1:4242", false},
        {"http://127.0.0.1", "127.0.0.1:4242", false},
        {"https://127.0.0.1:4242", "127.0.0.1:4242", false},
        {"http://evil.example", "127.0.0.1:4242", false},
        {"http://127.0.0.1:4242.evil.example", "127.0.0.1:4242", false},
        {"null", "127.0.0.1:4242", false},  // a sandboxed frame or a file
        {"", "127.0.0.1:4242", false},
        {"http://", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.origin) + " / " + c.host);
        EXPECT_EQ(origin_fits(c.origin, c.host), c.fits);
    }
}

TEST(TokenInQuery, OnlyThePagesOwnFilesTakeIt) {
    struct Case {
        const char* method;
        const char* path;
        bool takes;
    };
    const Case cases[] = {
        {"GET", "/", true},          {"GET", "/console.js", true},  {"GET", "/console.css", true},
        {"HEAD", "/", false},        {"POST", "/", false},          {"GET", "/api/state", false},
        {"GET", "/api/frames", false}, {"POST", "/api/jobs", false}, {"GET", "/api/jobs/1", false},
        {"GET", "/favicon.ico", false}, {"GET", "//", false},       {"GET", "/console.js/", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.path);
        EXPECT_EQ(takes_token_in_query(c.method, c.path), c.takes);
    }
}

TEST(LogText, ControlBytesAndNonAsciiAreEscaped) {
    struct Case {
        std::string text;
        const char* logged;
    };
    const Case cases[] = {
        {"/api/state", "/api/state"},
        {"/a b~", "/a b~"},
        {"/\x1b]0;owned\x07", "/\\x1b]0;owned\\x07"},  // a terminal's title
        {"/\x1b[2J", "/\\x1b[2J"},
        {"/one\r\nconsole: GET / 200", "/one\\x0d\\x0aconsole: GET / 200"},  // no forged line
        {std::string("/\0x", 3), "/\\x00x"},
        {"/\x7f\x9b\xc3\xa9", "/\\x7f\\x9b\\xc3\\xa9"},
        {"/back\\slash", "/back\\x5cslash"},  // so that no text can pass for an escape
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(log_safe(c.text), c.logged) << c.logged;
}

TEST(Token, IsThirtyTwoRandomBytesInHex) {
    std::set<std::string> seen;
    for (int i = 0; i < 8; ++i) {
        const std::string token = make_token();
        // Two hex digits for each of 32 bytes give 64 characters.
        EXPECT_EQ(token.size(), 64u);
        EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
        seen.insert(token);
    }
    // The set drops duplicates, so a size of 8 means that no token came twice.
    EXPECT_EQ(seen.size(), 8u);
}

// Changes one character at either end and then the length, so a comparison that skips an end or
// stops at the shorter text fails here.
TEST(Token, OnlyTheSameTextIsTheSameToken) {
    const std::string token = make_token();
    EXPECT_TRUE(same_token(token, token));
    std::string last_differs = token;
    // The replacement depends on the old digit, since a fixed '0' would leave a token that already
    // ends in '0' unchanged: '0' becomes '1', anything else becomes '0'.
    last_differs.back() = last_differs.back() == '0' ? '1' : '0';
    EXPECT_FALSE(same_token(last_differs, token));
    std::string first_differs = token;
    first_differs.front() = first_differs.front() == '0' ? '1' : '0';
    EXPECT_FALSE(same_token(first_differs, token));
    // A 63-character prefix and a 65-character extension agree with the token over their common
    // length, so only the length tells them apart.
    EXPECT_FALSE(same_token(token.substr(0, 63), token));
    EXPECT_FALSE(same_token(token + "0", token));
    EXPECT_FALSE(same_token("", token));
}
