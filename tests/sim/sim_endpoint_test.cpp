// How the simulator reads HOST:PORT, and how --send tells an address from
// a control path.
#include <gtest/gtest.h>

#include "endpoint.h"

namespace {

using tavrix::sim::looks_like_endpoint;
using tavrix::sim::parse_endpoint;

TEST(Endpoint, ReadsHostAndPort) {
    struct Case {
        const char* text;
        const char* host;
        const char* port;
    };
    const Case cases[] = {
        {"127.0.0.1:7000", "127.0.0.1", "7000"},
        {"reader-host:65535", "reader-host", "65535"},
        {":0", tavrix::sim::DEFAULT_LISTEN_HOST, "0"},
        {"[::1]:5000", "::1", "5000"},
        {"[fe80::1%eth0]:23", "fe80::1%eth0", "23"},
        {"0.0.0.0:2217", "0.0.0.0", "2217"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        const auto where = parse_endpoint(c.text, error);
        ASSERT_TRUE(where.has_value()) << error;
        EXPECT_EQ(where->host, c.host);
        EXPECT_EQ(where->port, c.port);
        EXPECT_TRUE(looks_like_endpoint(c.text));
    }
}

TEST(Endpoint, RefusesWhatIsNoHostAndPort) {
    for (const char* text : {"127.0.0.1", "host:", "host:65536", "host:12a", "host:-1", "::1:5000", "[::1:5000",
                             "[]:5000", "host:123456", ""}) {
        SCOPED_TRACE(text);
        std::string error;
        EXPECT_FALSE(parse_endpoint(text, error).has_value());
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(looks_like_endpoint(text));
    }
}

TEST(Endpoint, APathIsNeverAnAddress) {
    for (const char* text : {"/tmp/reader-ctl", "ctl/a:5000", "C:\\ctl:1", "./x:1"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(looks_like_endpoint(text));
    }
}

}  // namespace
