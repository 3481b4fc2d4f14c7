// The simulator's control channel through a COM port, for the Windows soak
// and benchmark.
#ifndef TAVRIX_SOAK_COM_CONTROL_H
#define TAVRIX_SOAK_COM_CONTROL_H

#include <cstdio>
#include <string>
#include <vector>

#include "sim_control.h"
#include "soak_run.h"

namespace soak {

class ComControl : public Control {
public:
    explicit ComControl(std::string port) : line_(std::move(port)) {}
    bool open() { return line_.open(); }
    bool command(const std::string& line, std::vector<std::string>* lines = nullptr) override {
        e2e::ControlAnswer answer = line_.command(line);
        if (!answer.ok) std::fprintf(stderr, "control: '%s' -> %s\n", line.c_str(), answer.error.c_str());
        if (lines) *lines = answer.lines;
        return answer.ok;
    }

private:
    e2e::SimControl line_;
};

}  // namespace soak

#endif
