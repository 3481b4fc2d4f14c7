// Network endpoints in the port variables: which values are taken on each
// system and which are refused before any system call, and how an open of
// one goes on the fake port.
#include <string>

#include "link/port_names.h"
#include "link_fixture.h"
#include "platform/network_endpoint.h"

using namespace tavrix;

namespace {

TEST(NetworkEndpoints, WellFormedEndpointsAreTakenOnBothSystemsAndTheRestRefused) {
    const struct {
        const char* value;
        bool taken;
        network_scheme scheme;
        const char* host;
        const char* service;
    } cases[] = {
        {"tcp://127.0.0.1:4001", true, NETWORK_RAW_TCP, "127.0.0.1", "4001"},
        {"tcp://reader-7.front.example:1", true, NETWORK_RAW_TCP, "reader-7.front.example", "1"},
        {"tcp://localhost:65535", true, NETWORK_RAW_TCP, "localhost", "65535"},
        {"rfc2217://10.0.0.5:2217", true, NETWORK_RFC2217, "10.0.0.5", "2217"},
        {"rfc2217://[::1]:7000", true, NETWORK_RFC2217, "::1", "7000"},
        {"tcp://[fe80::1:2]:80", true, NETWORK_RAW_TCP, "fe80::1:2", "80"},
        {"tcp://[::ffff:10.0.0.1]:80", true, NETWORK_RAW_TCP, "::ffff:10.0.0.1", "80"},
        {"tcp://127.0.0.1:0", false, NETWORK_RAW_TCP, "", ""},
        {"tcp://127.0.0.1:65536", false, NETWORK_RAW_TCP, "", ""},
        {"tcp://127.0.0.1:04001", false, NETWORK_RAW_TCP, "", ""},
        {"tcp://127.0.0.1:+401", false, NETWORK_RAW_TCP, "", ""},
        {"tcp://127.0.0.1:100000", false, NETWORK_RAW_TCP, "", ""},
        {"tcp://127.0.0.1:", false, NETWORK_RAW_TCP, "", ""},
        {"tcp://127.0.0.1", false, NETWORK_RAW_TCP, "", ""},
        {"tcp://127.0.0.1:4001/", false, NETWORK_RAW_TCP, "", ""},
        {"tcp://127.0.0.1:4001 ", false, NETWORK_RAW_TCP, "", ""},
        {"tcp://:4001", false, NETWORK_RAW_TCP, "", ""},
        {"tcp://::1:4001", false, NETWORK_RAW_TCP, "", ""},
        {"tcp://[::1:4001", false, NETWORK_RAW_TCP, "", ""},
        {"tcp://[]:4001", false, NETWORK_RAW_TCP, "", ""},
        {"tcp://[1::2::3]:4001", false, NETWORK_RAW_TCP, "", ""},
        {"tcp://[::1]4001", false, NETWORK_RAW_TCP, "", ""},
        {"tcp://user@host:4001", false, NETWORK_RAW_TCP, "", ""},
        {"tcp://-host:4001", false, NETWORK_RAW_TCP, "", ""},
        {"tcp://host-:4001", false, NETWORK_RAW_TCP, "", ""},
        {"tcp://a..b:4001", false, NETWORK_RAW_TCP, "", ""},
        {"tcp://host name:4001", false, NETWORK_RAW_TCP, "", ""},
        {"TCP://127.0.0.1:4001", false, NETWORK_RAW_TCP, "", ""},
        {"udp://127.0.0.1:4001", false, NETWORK_RAW_TCP, "", ""},
        {"telnet://127.0.0.1:4001", false, NETWORK_RAW_TCP, "", ""},
        {"rfc2217:/127.0.0.1:4001", false, NETWORK_RAW_TCP, "", ""},
        {"tcp:127.0.0.1:4001", false, NETWORK_RAW_TCP, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        network_endpoint endpoint;
        ASSERT_EQ(parse_network_endpoint(c.value, &endpoint), c.taken);
        for (const port_naming naming : {PORT_NAMING_WINDOWS, PORT_NAMING_POSIX}) {
            char name[64] = "untouched";
            EXPECT_EQ(device_name_from_value(naming, c.value, name, sizeof name), c.taken);
            EXPECT_STREQ(name, c.taken ? c.value : "untouched");
        }
        if (!c.taken) continue;
        EXPECT_EQ(endpoint.scheme, c.scheme);
        EXPECT_STREQ(endpoint.host, c.host);
        EXPECT_STREQ(endpoint.service, c.service);
    }
}

TEST(NetworkEndpoints, AHostNameOfTheLongestLengthIsTakenAndOneMoreRefused) {
    // Labels of 63, as DNS allows: 4 x 63 + 3 dots = 255 is past the limit.
    const std::string label(63, 'a');
    const std::string longest = label + "." + label + "." + label + "." + std::string(61, 'b');  // 253
    network_endpoint endpoint;
    EXPECT_TRUE(parse_network_endpoint(("tcp://" + longest + ":1").c_str(), &endpoint));
    EXPECT_EQ(std::string(endpoint.host), longest);
    EXPECT_FALSE(parse_network_endpoint(("tcp://" + longest + "b:1").c_str(), &endpoint));
    EXPECT_FALSE(parse_network_endpoint(("tcp://" + std::string(64, 'a') + ":1").c_str(), &endpoint));
}

class NetworkPortTest : public LinkTest {
protected:
    void set(int number, const std::string& value) { port().settings["TAVRIX_COM" + std::to_string(number)] = value; }
};

// A network port is opened through the network seam and then goes through
// the serial port's functions like any device: frames, close.
TEST_F(NetworkPortTest, AnEndpointIsConnectedToAndThenWorksAsAPort) {
    set(1, "rfc2217://[::1]:2217");
    ASSERT_EQ(init_com(0), RC_OK);
    EXPECT_EQ(port().opened_names, std::vector<std::string>{"rfc2217://::1:2217"});
    EXPECT_NE(g_hCom, nullptr);
    port().answer(fake::result_reply(0));
    EXPECT_EQ(power_on(), RC_OK);
    EXPECT_EQ(close_com(), RC_OK);
}

TEST_F(NetworkPortTest, AFailedConnectGivesFourAndTheLogSaysWhy) {
    port().settings[LOG_VARIABLE] = "net.log";
    const struct {
        network_failure failure;
        const char* text;
    } cases[] = {
        {NETWORK_REFUSED, "not connected: the far end refused the connection"},
        {NETWORK_UNREACHABLE, "not connected: the host or its network is unreachable"},
        {NETWORK_NO_ANSWER, "not connected: nothing answered within the connect bound"},
        {NETWORK_NAME_UNRESOLVED, "not connected: the host name has no address"},
    };
    set(2, "tcp://reader.example:4001");
    port().fail_open = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        port().network_failure_reported = c.failure;
        EXPECT_EQ(init_com(1), RC_LINK);
        const std::vector<std::string> lines = fake::log_lines("net.log");
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines[lines.size() - 2].find(std::string("-- COM2: tcp://reader.example:4001 ") + c.text),
                  std::string::npos)
            << lines[lines.size() - 2];
    }
}

}  // namespace

namespace {

// The log says whether the driver took low latency where it has the
// setting, and nothing where it has none (a pty keeps its log as it was).
TEST_F(NetworkPortTest, TheLogSaysWhetherTheDriverGrantedLowLatency) {
    const struct {
        low_latency_outcome outcome;
        const char* note;  // "" when no line is written
    } cases[] = {
        {LOW_LATENCY_GRANTED, "-- COM1: COM1 opened with low latency: each byte is handed on at once"},
        {LOW_LATENCY_REFUSED, "-- COM1: COM1 opened without low latency: the driver refused it"},
        {LOW_LATENCY_NOT_OFFERED, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.outcome));
        fake::reset();
        port().settings[LOG_VARIABLE] = "latency.log";
        port().low_latency = c.outcome;
        ASSERT_EQ(init_com(0), RC_OK);
        std::vector<std::string> notes;
        for (const std::string& line : fake::log_lines("latency.log")) {
            const size_t note = line.find("-- COM1: COM1 opened");
            if (note != std::string::npos) notes.push_back(line.substr(note));
        }
        EXPECT_EQ(notes, c.note[0] == '\0' ? std::vector<std::string>{} : std::vector<std::string>{c.note});
    }
}

}  // namespace
