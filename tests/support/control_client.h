// A client of the simulator's control channel: one command line out, the
// lines it prints back up to "ok" or "err ...". The same client serves the
// Linux tests (the channel's pseudo-terminal) and the Windows programs under
// Wine (a COM port mapped to it); only the line beneath differs
// (control_line.h).
#ifndef TAVRIX_TESTS_CONTROL_CLIENT_H
#define TAVRIX_TESTS_CONTROL_CLIENT_H

#include <string>
#include <vector>

#include "control_line.h"

namespace control {

struct Answer {
    bool ok = false;                 // the closing line was "ok"
    std::vector<std::string> lines;  // the lines before it
    std::string error;               // the "err ..." line, or what went wrong
};

class Client {
public:
    Client() = default;
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // A pty path on Linux, a COM port name ("COM9") on Windows.
    bool open(const std::string& device);
    bool is_open() const { return line_ != nullptr; }
    const std::string& device() const { return device_; }
    // Sends one command line and reads its answer, giving up after deadline_ms.
    Answer command(const std::string& line, int deadline_ms = 5000);

private:
    bool read_line(std::string& line, int deadline_ms);

    std::string device_;
    Line* line_ = nullptr;
    std::string pending_;
};

}  // namespace control

#endif
