// The ways a test's reader is reached: its pseudo-terminal, the
// simulator's own TCP listener (tcp://), and ser2net in front of the
// pseudo-terminal with a raw and an RFC 2217 accepter. A test on a line
// names its port by the port variable, so that init_com(slot().index())
// opens the same reader on every line.
#ifndef TAVRIX_E2E_NATIVE_NETWORK_LINES_H
#define TAVRIX_E2E_NATIVE_NETWORK_LINES_H

#include <memory>
#include <string>
#include <vector>

#include "library_fixture.h"
#include "processes.h"

namespace e2e {

enum class Line { pty, tcp, ser2net_raw, ser2net_rfc2217 };

// Every line this build tests: the ser2net ones only where it has ser2net.
std::vector<Line> every_line();
std::vector<Line> network_lines();
std::string line_name(Line line);

// A TCP port on 127.0.0.1 that is free now (bound, read, let go).
int free_loopback_port();

// ser2net in this test's folder, sharing the pty at device as raw TCP and
// as telnet with RFC 2217 on loopback; stopped by its process id.
class Ser2net {
public:
    Ser2net(const std::string& device, const std::string& folder);
    ~Ser2net();
    Ser2net(const Ser2net&) = delete;
    Ser2net& operator=(const Ser2net&) = delete;
    std::string raw_endpoint() const { return "tcp://127.0.0.1:" + std::to_string(raw_port_); }
    std::string rfc2217_endpoint() const { return "rfc2217://127.0.0.1:" + std::to_string(rfc2217_port_); }
    void stop();

private:
    int raw_port_ = 0;
    int rfc2217_port_ = 0;
    std::unique_ptr<Background> process_;
};

// A library test whose reader is reached by a line of its choice.
class LineFixture : public LibraryTest {
protected:
    void TearDown() override;
    // Starts the reader for the line and points the slot's port variable at
    // it (or leaves it unset on the pty).
    void start_reader_on(Line line, const SimOptions& options = {});
    // What the port variable holds ("" on the pty).
    std::string endpoint_;
    std::unique_ptr<Ser2net> ser2net_;
};

// A library test on one line, named by the test's parameter.
class LineTest : public LineFixture, public ::testing::WithParamInterface<Line> {
protected:
    void start_reader_on_line(const SimOptions& options = {}) { start_reader_on(GetParam(), options); }
};

}  // namespace e2e

#endif
