// Network ports (tcp://, rfc2217://) where they differ from a serial
// line: a far end that goes away, an endpoint that refuses, one that never
// answers, and the frame log naming the endpoint.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <thread>

#include "harness/network_lines.h"
#include "hex_bytes.h"
#include "tavrix_protocol.h"

using namespace e2e;

namespace {

int64_t ms_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// A loopback socket, bound and held, that a test listens on or not.
struct LoopbackSocket {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int port = 0;
    LoopbackSocket() {
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
        port = ntohs(address.sin_port);
    }
    ~LoopbackSocket() { close(fd); }
};

using NetworkLineTest = LineTest;

// The exchange under way fails by its deadline; the next one, and every
// one after, fails at once instead of waiting for a reply; the next
// init_com connects again.
TEST_P(NetworkLineTest, AFarEndThatClosesMidReadFailsTheNextExchangeAtOnceAndInitComConnectsAgain) {
    start_reader_on_line();
    ASSERT_EQ(init_com(slot().index()), RC_OK);
    ASSERT_EQ(hand_shake(), RC_OK);
    reader().control("fault silent");
    std::thread far_end_leaves([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (ser2net_) {
            ser2net_->stop();
        } else {
            reader().stop();
        }
    });
    EXPECT_EQ(power_on(), RC_LINK);
    far_end_leaves.join();
    for (int exchange = 0; exchange < 3; ++exchange) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(hand_shake(), RC_LINK);
        EXPECT_LT(ms_since(start), 500) << "exchange " << exchange << " waited for a reply";
        char cause[256] = "";
        tavrix_last_error(cause, sizeof cause);
        EXPECT_NE(std::string(cause).find("write refused by the system: the far end had closed the connection"),
                  std::string::npos)
            << cause;
    }
    EXPECT_EQ(close_com(), RC_OK);

    ser2net_.reset();
    reader_.reset();
    start_reader_on_line();
    ASSERT_EQ(init_com(slot().index()), RC_OK);
    EXPECT_EQ(hand_shake(), RC_OK);
    EXPECT_EQ(power_on(), RC_OK);
}

// The open line names the endpoint as the variable gave it.
TEST_P(NetworkLineTest, TheFrameLogNamesTheEndpoint) {
    start_reader_on_line();
    const std::string log = scratch("network.log");
    setenv("TAVRIX_LOG", log.c_str(), 1);
    ASSERT_EQ(init_com(slot().index()), RC_OK);
    EXPECT_EQ(hand_shake(), RC_OK);
    unsetenv("TAVRIX_LOG");
    const std::string variable = "TAVRIX_COM" + std::to_string(slot().number());
    EXPECT_NE(file_text(log).find(endpoint_ + " (" + variable + "=" + endpoint_ + ")"), std::string::npos)
        << file_text(log);
}

INSTANTIATE_TEST_SUITE_P(Network, NetworkLineTest, ::testing::ValuesIn(network_lines()),
                         [](const ::testing::TestParamInfo<Line>& info) { return line_name(info.param); });

class UnansweredEndpointTest : public LibraryTest {
protected:
    void TearDown() override {
        LibraryTest::TearDown();
        unsetenv("TAVRIX_COM1");
        unsetenv("TAVRIX_LOG");
    }
    // init_com(0) on the endpoint: its result, how long it took, the log.
    int32_t open(const std::string& endpoint, int64_t* took, std::string* log_text) {
        const std::string log = scratch("open.log");
        setenv("TAVRIX_LOG", log.c_str(), 1);
        setenv("TAVRIX_COM1", endpoint.c_str(), 1);
        const auto start = std::chrono::steady_clock::now();
        const int32_t rc = init_com(0);
        *took = ms_since(start);
        *log_text = file_text(log);
        return rc;
    }
};

// A loopback port that nobody listens on: refused at once, by both schemes.
TEST_F(UnansweredEndpointTest, ARefusedEndpointGivesFourAtOnceAndTheLogSaysSo) {
    LoopbackSocket closed_port;
    for (const std::string scheme : {"tcp://", "rfc2217://"}) {
        const std::string endpoint = scheme + "127.0.0.1:" + std::to_string(closed_port.port);
        SCOPED_TRACE(endpoint);
        int64_t took = 0;
        std::string log;
        EXPECT_EQ(open(endpoint, &took, &log), RC_LINK);
        EXPECT_LT(took, 1000);
        EXPECT_NE(log.find("-- COM1: " + endpoint + " not connected: the far end refused the connection"),
                  std::string::npos)
            << log;
        EXPECT_EQ(hand_shake(), RC_LINK);
    }
}

// A listener whose queue is full drops the connection's SYN: nothing
// answers, and the open gives up at the connect bound.
TEST_F(UnansweredEndpointTest, AnEndpointThatNeverAnswersIsGivenUpAtTheConnectBound) {
    LoopbackSocket full;
    ASSERT_EQ(listen(full.fd, 0), 0);
    int queued[3];
    for (int& client : queued) {
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(full.port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        client = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    int64_t took = 0;
    std::string log;
    EXPECT_EQ(open("tcp://127.0.0.1:" + std::to_string(full.port), &took, &log), RC_LINK);
    EXPECT_GE(took, static_cast<int64_t>(tavrix::NETWORK_CONNECT_BOUND_MS) - 100);
    EXPECT_LT(took, static_cast<int64_t>(tavrix::NETWORK_CONNECT_BOUND_MS) + 2000);
    EXPECT_NE(log.find("not connected: nothing answered within the connect bound"), std::string::npos) << log;
    for (int client : queued) close(client);
}

// An IPv6 address in brackets reaches the reader as an IPv4 one does.
TEST_F(LineFixture, AnIpv6AddressInBracketsReachesTheReader) {
    const int probe = socket(AF_INET6, SOCK_STREAM, 0);
    sockaddr_in6 loopback = {};
    loopback.sin6_family = AF_INET6;
    loopback.sin6_addr = in6addr_loopback;
    const bool has_ipv6 = probe >= 0 && bind(probe, reinterpret_cast<sockaddr*>(&loopback), sizeof loopback) == 0;
    if (probe >= 0) close(probe);
    if (!has_ipv6) GTEST_SKIP() << "this machine has no IPv6 loopback";
    SimOptions options;
    options.listen_on = "[::1]:0";
    start_reader_on(Line::tcp, options);
    ASSERT_EQ(endpoint_.rfind("tcp://[::1]:", 0), 0u) << endpoint_;
    ASSERT_EQ(init_com(slot().index()), RC_OK);
    EXPECT_EQ(hand_shake(), RC_OK);
    EXPECT_EQ(power_on(), RC_OK);
    EXPECT_EQ(sele_card(tavrix::CARD_4442), RC_OK);
    std::array<uint8_t, 4> atr = {};
    EXPECT_EQ(rd_str(0, 0, 4, atr.data()), RC_OK);
    EXPECT_EQ(test_hex::packed(atr), "A2131091");
}

}  // namespace
