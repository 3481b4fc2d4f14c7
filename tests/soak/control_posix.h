// The simulator's control channel on its pseudo-terminal, and the simulator
// process itself, for the native soak and benchmark.
#ifndef TAVRIX_SOAK_CONTROL_POSIX_H
#define TAVRIX_SOAK_CONTROL_POSIX_H

#include <sys/types.h>

#include <string>
#include <vector>

#include "soak_run.h"

namespace soak {

class PtyControl : public Control {
public:
    ~PtyControl() override;
    bool open(const std::string& path);
    bool command(const std::string& line, std::vector<std::string>* lines = nullptr) override;

private:
    int fd_ = -1;
    std::string pending_;
};

// A tavrix-sim started with the given arguments; stopped (by its pid) when
// this object goes.
class SimulatorProcess {
public:
    ~SimulatorProcess();
    // Starts it and waits for its "ready" line.
    bool start(const std::string& program, const std::vector<std::string>& arguments);
    void stop();

private:
    pid_t pid_ = -1;
    int output_ = -1;  // its stdout, kept open while it runs
};

}  // namespace soak

#endif
