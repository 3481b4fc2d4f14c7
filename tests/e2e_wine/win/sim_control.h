// The text control line of a reader simulator, reached through a COM port.
#ifndef TAVRIX_E2E_SIM_CONTROL_H
#define TAVRIX_E2E_SIM_CONTROL_H

#include <windows.h>

#include <string>
#include <vector>

#include "frames.h"

namespace e2e {

struct ControlAnswer {
    bool ok = false;                 // the closing line was "ok"
    std::vector<std::string> lines;  // the lines before it
    std::string error;               // the "err ..." line, or what went wrong
};

class SimControl {
public:
    explicit SimControl(std::string port_name) : port_name_(std::move(port_name)) {}
    ~SimControl();
    SimControl(const SimControl&) = delete;
    SimControl& operator=(const SimControl&) = delete;

    const std::string& port_name() const { return port_name_; }
    bool open();
    // Sends one command line and reads lines up to "ok" or "err ...".
    ControlAnswer command(const std::string& line);

    bool clear() { return command("clear").ok; }
    bool fault(const std::string& kind) { return command("fault " + kind).ok; }
    // The traffic since the last clear; `ok` is false when it could not be read.
    std::vector<Frame> frames(bool* ok = nullptr);

private:
    bool read_line(std::string& line, DWORD deadline_ms);

    std::string port_name_;
    HANDLE port_ = INVALID_HANDLE_VALUE;
    std::string pending_;
};

}  // namespace e2e

#endif
