// The simulator's control channel on its pseudo-terminal, and the simulator
// process itself, for the native soak and benchmark.
#ifndef TAVRIX_SOAK_CONTROL_POSIX_H
#define TAVRIX_SOAK_CONTROL_POSIX_H

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "control_client.h"
#include "processes.h"
#include "soak_run.h"

namespace soak {

class PtyControl : public Control {
public:
    bool open(const std::string& path) { return client_.open(path); }
    bool command(const std::string& line, std::vector<std::string>* lines = nullptr) override;

private:
    control::Client client_;
};

// A tavrix-sim started with the given arguments; stopped (by its pid) when
// this object goes.
class SimulatorProcess {
public:
    // Starts it and waits for its "ready" line; says why on stderr when it
    // does not start. Its own stderr goes to err_file.
    bool start(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& err_file);
    void stop() { process_.reset(); }

private:
    std::unique_ptr<e2e::Background> process_;
};

}  // namespace soak

#endif
