// The simulator's control channel through a COM port, for the Windows soak
// and benchmark, and the options that name the ports of both.
#ifndef TAVRIX_SOAK_COM_CONTROL_H
#define TAVRIX_SOAK_COM_CONTROL_H

#include <CLI/CLI.hpp>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "control_client.h"
#include "soak_run.h"

namespace soak {

class ComControl : public Control {
public:
    explicit ComControl(std::string port) : port_(std::move(port)) {}
    // Opens the port; on failure says so on stderr under the program's name.
    bool open(const char* program) {
        if (line_.open(port_)) return true;
        std::fprintf(stderr, "%s: cannot open the control port %s\n", program, port_.c_str());
        return false;
    }
    bool command(const std::string& line, std::vector<std::string>* lines = nullptr) override {
        control::Answer answer = line_.command(line, 3000);
        if (!answer.ok) std::fprintf(stderr, "control: '%s' -> %s\n", line.c_str(), answer.error.c_str());
        if (lines) *lines = answer.lines;
        return answer.ok;
    }

private:
    std::string port_;
    control::Client line_;
};

// The reader's COM port by index, the control channel's by name.
inline void add_port_options(CLI::App& app, int32_t& port_index, std::string& control_port) {
    app.add_option("--port", port_index, "index of the reader's COM port (0 is COM1)")->capture_default_str();
    app.add_option("--control", control_port, "COM port of the simulator's control channel")->capture_default_str();
}

}  // namespace soak

#endif
