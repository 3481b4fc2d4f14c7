// A reader simulator's control channel as the scenarios use it: the shared
// control client on a COM port, and the frame record read as frames.
#ifndef TAVRIX_E2E_SIM_CONTROL_H
#define TAVRIX_E2E_SIM_CONTROL_H

#include <string>
#include <vector>

#include "control_client.h"
#include "frames.h"

namespace e2e {

using ControlAnswer = control::Answer;

class SimControl {
public:
    explicit SimControl(std::string port_name) : port_name_(std::move(port_name)) {}

    const std::string& port_name() const { return port_name_; }
    bool open() { return client_.open(port_name_); }
    // Sends one command line and reads lines up to "ok" or "err ...".
    ControlAnswer command(const std::string& line) { return client_.command(line, 3000); }

    bool clear() { return command("clear").ok; }
    bool fault(const std::string& kind) { return command("fault " + kind).ok; }
    // The traffic since the last clear; `ok` is false when it could not be read.
    std::vector<Frame> frames(bool* ok = nullptr);

private:
    std::string port_name_;
    control::Client client_;
};

}  // namespace e2e

#endif
