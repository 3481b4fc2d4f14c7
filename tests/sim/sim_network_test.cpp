// The tavrix-sim program on TCP: a host on --listen, the control channel on
// --control-listen, one host at a time, a host that leaves and the next
// that comes; and --send to a control channel by address or by pty path.
// Waits are bounded but no test asserts how long anything took.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "endpoint.h"
#include "line_plans.h"
#include "processes.h"

namespace {

using e2e::line_plan::FrameBytes;
using e2e::line_plan::request_frame;
constexpr int WAIT_MS = 5000;

// A host or control client on TCP: bytes out, bytes in within WAIT_MS.
class TcpClient {
public:
    explicit TcpClient(const std::string& host_port) {
        std::string error;
        const auto where = tavrix::sim::parse_endpoint(host_port, error);
        addrinfo hints{}, *found = nullptr;
        hints.ai_socktype = SOCK_STREAM;
        if (!where || getaddrinfo(where->host.c_str(), where->port.c_str(), &hints, &found) != 0) return;
        fd_ = socket(found->ai_family, SOCK_STREAM, 0);
        if (connect(fd_, found->ai_addr, found->ai_addrlen) != 0) {
            close(fd_);
            fd_ = -1;
        }
        freeaddrinfo(found);
    }
    ~TcpClient() { leave(); }
    bool connected() const { return fd_ >= 0; }
    void leave() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }
    bool send(const std::string& bytes) { return write(fd_, bytes.data(), bytes.size()) == ssize_t(bytes.size()); }
    bool send(const FrameBytes& frame) { return send(std::string(frame.begin(), frame.end())); }
    // Up to count bytes, fewer when the far end closes or the wait runs out.
    FrameBytes receive(size_t count) {
        FrameBytes bytes;
        while (bytes.size() < count && wait_readable()) {
            uint8_t buffer[256];
            const ssize_t n = read(fd_, buffer, std::min(sizeof buffer, count - bytes.size()));
            if (n <= 0) break;
            bytes.insert(bytes.end(), buffer, buffer + n);
        }
        return bytes;
    }
    // Text up to and including the answer's closing line.
    std::string answer() {
        std::string text;
        while (text.find("ok\n") == std::string::npos && text.find("err") == std::string::npos) {
            const FrameBytes byte = receive(1);
            if (byte.empty()) break;
            text += static_cast<char>(byte[0]);
        }
        while (text.find("err") != std::string::npos && text.back() != '\n') {
            const FrameBytes byte = receive(1);
            if (byte.empty()) break;
            text += static_cast<char>(byte[0]);
        }
        return text;
    }
    // True when the far end has closed the connection.
    bool closed_by_far_end() {
        if (!wait_readable()) return false;
        char c;
        return read(fd_, &c, 1) == 0;
    }

private:
    bool wait_readable() {
        pollfd p{fd_, POLLIN, 0};
        return poll(&p, 1, WAIT_MS) > 0;
    }
    int fd_ = -1;
};

const FrameBytes ECHO_1E = {0x80, 0x01, 0x1E, 0x60};
const FrameBytes ECHO_REPLY_1E = {0x80, 0x00, 0x1E, 0x61};

class NetworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        char dir_template[] = "/tmp/sim_network_XXXXXX";
        ASSERT_NE(mkdtemp(dir_template), nullptr);
        dir = dir_template;
    }
    void TearDown() override {
        sim.reset();
        for (const char* f : {"/trace", "/err", "/control", "/reader"}) ::unlink((dir + f).c_str());
        rmdir(dir.c_str());
    }
    // Starts the simulator on two ports the system picks, which only its
    // ready line shows.
    void start_on_tcp(const std::string& listen = "127.0.0.1:0") {
        std::vector<std::string> args = {"--listen", listen, "--control-listen", ":0"};
        args.insert(args.end(), {"--trace-file", dir + "/trace"});
        sim = std::make_unique<e2e::Background>(TAVRIX_SIM_PROGRAM, args, dir + "/err");
        std::istringstream ready(sim->read_line(WAIT_MS));
        std::string word, control_word;
        ready >> word >> reader >> control_word >> control;
        ASSERT_EQ(word, "ready");
        ASSERT_EQ(control_word, "control");
    }
    std::string trace() {
        std::ifstream in(dir + "/trace");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    e2e::Finished send(const std::string& target, const std::string& line) {
        return e2e::run_program(TAVRIX_SIM_PROGRAM, {"--send", target, line}, {"", false, 20000});
    }

    std::string dir, reader, control;
    std::unique_ptr<e2e::Background> sim;
};

TEST_F(NetworkTest, ServesTheReaderAndTheControlChannelOnTcp) {
    start_on_tcp();
    ASSERT_EQ(reader.rfind("127.0.0.1:", 0), 0u) << reader;
    ASSERT_EQ(control.rfind("127.0.0.1:", 0), 0u) << control;  // ":PORT" is the loopback address
    TcpClient host(reader), channel(control);
    ASSERT_TRUE(host.connected());
    ASSERT_TRUE(channel.connected());
    ASSERT_TRUE(host.send(ECHO_1E));
    EXPECT_EQ(host.receive(4), ECHO_REPLY_1E);
    ASSERT_TRUE(channel.send("frames\n"));
    EXPECT_EQ(channel.answer(), "H 80 01 1E 60\nR 80 00 1E 61\nok\n");

    // Faults set over TCP apply to the next request, traced as on a pty.
    ASSERT_TRUE(channel.send("fault cut:2\n"));
    EXPECT_EQ(channel.answer(), "ok\n");
    ASSERT_TRUE(host.send(ECHO_1E));
    EXPECT_EQ(host.receive(2), FrameBytes(ECHO_REPLY_1E.begin(), ECHO_REPLY_1E.begin() + 2));
    ASSERT_TRUE(channel.send("clear\nfault silent\n"));
    EXPECT_EQ(channel.answer(), "ok\n");
    EXPECT_EQ(channel.answer(), "ok\n");
    ASSERT_TRUE(host.send(ECHO_1E));
    ASSERT_TRUE(channel.send("frames\n"));
    EXPECT_EQ(channel.answer(), "H 80 01 1E 60\nok\n");

    EXPECT_EQ(sim->stop(), 0);
    const std::string text = trace();
    EXPECT_NE(text.find("reader->host data reply       cut        2 of 4 bytes sent [fault cut:2]"), std::string::npos)
        << text;
    EXPECT_NE(text.find("-- no reply [fault silent]"), std::string::npos) << text;
}

bool ipv6_loopback_works() {
    const int fd = socket(AF_INET6, SOCK_STREAM, 0);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    const bool works = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) close(fd);
    return works;
}

TEST_F(NetworkTest, ListensOnTheAddressItIsGiven) {
    struct Case {
        const char* listen;
        const char* ready_prefix;
    };
    for (const Case& c : {Case{"127.0.0.1:0", "127.0.0.1:"}, Case{"localhost:0", ""}, Case{"[::1]:0", "[::1]:"}}) {
        SCOPED_TRACE(c.listen);
        if (c.listen[0] == '[' && !ipv6_loopback_works()) continue;  // no IPv6 on this machine
        start_on_tcp(c.listen);
        EXPECT_EQ(reader.rfind(c.ready_prefix, 0), 0u) << reader;
        TcpClient host(reader);
        ASSERT_TRUE(host.send(ECHO_1E));
        EXPECT_EQ(host.receive(4), ECHO_REPLY_1E);
        EXPECT_EQ(sim->stop(), 0);
    }
}

// A second host is closed at once; once the first leaves the next one is
// served by the same reader, whose card stayed powered.
TEST_F(NetworkTest, ServesOneHostAtATimeAndKeepsTheReaderBetweenThem) {
    start_on_tcp();
    auto first = std::make_unique<TcpClient>(reader);
    ASSERT_TRUE(first->send(request_frame(tavrix::CMD_POWER, {0})));
    EXPECT_EQ(first->receive(4), request_frame(0x01, {0x00}));  // result 0
    TcpClient second(reader);
    ASSERT_TRUE(second.connected());
    EXPECT_TRUE(second.closed_by_far_end());
    ASSERT_TRUE(first->send(ECHO_1E));
    EXPECT_EQ(first->receive(4), ECHO_REPLY_1E);
    first.reset();

    // The simulator notices the first host's end before it accepts again.
    std::unique_ptr<TcpClient> next;
    FrameBytes reply;
    for (int i = 0; i < 50 && reply.empty(); ++i) {
        if (i > 0) usleep(20000);
        next = std::make_unique<TcpClient>(reader);
        if (next->send(e2e::line_plan::read_frame(0, 4))) reply = next->receive(7);
    }
    ASSERT_EQ(reply.size(), 7u);
    EXPECT_EQ(reply[1], 0x00) << "a data reply: the card is still powered";

    EXPECT_EQ(sim->stop(), 0);
    const std::string text = trace();
    EXPECT_NE(text.find("is connected"), std::string::npos) << text;
    EXPECT_NE(text.find("disconnected"), std::string::npos) << text;
}

// The start of a command line from a client that left is not joined to
// the next client's bytes.
TEST_F(NetworkTest, ForgetsAControlLineItsClientLeftUnfinished) {
    start_on_tcp();
    {
        TcpClient gone(control);
        ASSERT_TRUE(gone.send("pi"));
    }
    std::string answer;
    for (int i = 0; i < 50 && answer.empty(); ++i) {
        TcpClient next(control);
        if (next.send("ng\n")) answer = next.answer();
        if (answer.empty()) usleep(20000);  // the first one was still being served
    }
    EXPECT_EQ(answer.rfind("err unknown command 'ng'", 0), 0u) << answer;
}

TEST_F(NetworkTest, RefusesAListenAddressItCannotUse) {
    start_on_tcp();
    const std::vector<std::vector<std::string>> cases = {
        {"--listen", "127.0.0.1"},               // no port
        {"--listen", "::1:5000"},                // IPv6 without brackets
        {"--listen", ":70000"},                  // no such port
        {"--listen", "no-such-host.invalid:5000"},
        {"--listen", reader},                    // in use by the first simulator
        {"--listen", ":0", "--control-listen", control},
        {"--listen", ":0", "--link", dir + "/reader"},
        {"--listen", ":0", "--exclusive"},
        {"--control-listen", ":0", "--control", dir + "/control", "--link", dir + "/reader"},
    };
    for (const auto& args : cases) {
        std::string joined;
        for (const std::string& a : args) joined += a + " ";
        SCOPED_TRACE(joined);
        const e2e::Finished refused = e2e::run_program(TAVRIX_SIM_PROGRAM, args, {"", false, 20000});
        EXPECT_GT(refused.status, 0);  // an exit status, not a time-out
    }
}

TEST_F(NetworkTest, SendPrintsTheAnswerOverTcpAndOverThePty) {
    start_on_tcp();
    const e2e::Finished ok = send(control, "setmem 0x40 AB");
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ok.out, "ok\n");
    const e2e::Finished shown = send(control, "mem 0x40 2");
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.out, "AB FF\nok\n");
    const e2e::Finished refused = send(control, "frobnicate");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out.rfind("err unknown command", 0), 0u) << refused.out;

    e2e::Background pty_sim(TAVRIX_SIM_PROGRAM, {"--link", dir + "/reader", "--control", dir + "/control"},
                            dir + "/err");
    ASSERT_EQ(pty_sim.read_line(WAIT_MS).rfind("ready /dev/pts/", 0), 0u);
    // An answer nobody read waits in the pty: --send prints its own alone.
    const int earlier = open((dir + "/control").c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(earlier, 0);
    ASSERT_EQ(write(earlier, "ping\n", 5), 5);
    pollfd answered{earlier, POLLIN, 0};
    ASSERT_EQ(poll(&answered, 1, WAIT_MS), 1);
    close(earlier);
    const e2e::Finished by_path = send(dir + "/control", "card state");
    EXPECT_EQ(by_path.status, 0);
    EXPECT_EQ(by_path.out.rfind("type=4442 power=off", 0), 0u) << by_path.out;
    EXPECT_EQ(pty_sim.stop(), 0);
}

// No answer: nothing listens, nothing answers in time, no such path, or the
// channel serves another client; exit status 2 and one line on stderr.
TEST_F(NetworkTest, SendFailsWithOneLineWhenNoAnswerComes) {
    start_on_tcp();
    const std::string closed = control;  // nobody listens there once it stops
    EXPECT_EQ(sim->stop(), 0);
    start_on_tcp();
    TcpClient holder(control);
    ASSERT_TRUE(holder.send("ping\n"));
    ASSERT_EQ(holder.answer(), "ok\n");  // now it is surely the one served
    struct Case {
        const char* name;
        std::string target;
        const char* reason;
    };
    // A listener that takes connections (the system's backlog) and never answers.
    const int silent = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(silent, 4), 0);
    ASSERT_EQ(getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string silent_at = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    const std::vector<Case> cases = {
        {"a port nobody listens on", closed, "Connection refused"},
        {"a channel that never answers", silent_at, "no whole answer within 5000 ms"},
        {"a missing path", dir + "/missing", "No such file"},
        {"a channel that serves another client", control, "closed the connection"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const e2e::Finished failed = send(c.target, "ping");
        EXPECT_EQ(failed.status, 2);
        EXPECT_EQ(failed.out, "");
        EXPECT_NE(failed.err.find(c.reason), std::string::npos) << failed.err;
        EXPECT_EQ(std::count(failed.err.begin(), failed.err.end(), '\n'), 1) << failed.err;
    }
    close(silent);
}

}  // namespace
