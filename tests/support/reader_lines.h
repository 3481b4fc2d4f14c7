// The ways a test reaches its reader: the simulator's pseudo-terminal, its
// own TCP listener (tcp://), and ser2net (Debian's ser2net 4) in front of
// the pseudo-terminal with a raw and an RFC 2217 accepter on loopback, as
// the tests and the benchmarks run it.
#ifndef TAVRIX_TEST_READER_LINES_H
#define TAVRIX_TEST_READER_LINES_H

#include <memory>
#include <string>
#include <vector>

#include "processes.h"

namespace e2e {

enum class Line { pty, tcp, ser2net_raw, ser2net_rfc2217 };

// Every line this build tests: the ser2net ones only where it has ser2net.
std::vector<Line> every_line();
std::vector<Line> network_lines();
std::string line_name(Line line);

// The ser2net program this build tests with; empty when it tests without.
std::string ser2net_program();

// A TCP port on 127.0.0.1 that is free now (bound, read, let go).
int free_loopback_port();

// ser2net in folder, sharing the device (a simulator's pty) as raw TCP and
// as telnet with RFC 2217; stopped by its process id.
class Ser2net {
public:
    Ser2net(const std::string& device, const std::string& folder);
    ~Ser2net();
    Ser2net(const Ser2net&) = delete;
    Ser2net& operator=(const Ser2net&) = delete;
    std::string raw_endpoint() const { return "tcp://127.0.0.1:" + std::to_string(raw_port_); }
    std::string rfc2217_endpoint() const { return "rfc2217://127.0.0.1:" + std::to_string(rfc2217_port_); }
    void stop();
    // Waits until ser2net holds the device no more: it lets go of it a
    // while after a connection closes, and refuses a new one meanwhile.
    bool wait_until_device_free(int timeout_ms) const;

private:
    std::string device_;  // what the device's name leads to
    int raw_port_ = 0;
    int rfc2217_port_ = 0;
    std::unique_ptr<Background> process_;
};

}  // namespace e2e

#endif
