/*
 * Passes command lines to the simulator through the control client and starts the simulator's
 * process, turning error answers and exceptions into a message on stderr and a false result.
 */
#include "control_posix.h"


#include <cstdio>
#include <exception>

namespace soak {

namespace {
constexpr int ANSWER_DEADLINE_MS = 5000;
}

bool PtyControl::command(const std::string& line, std::vector<std::string>* lines) {
    control::Answer answer = client_.command(line, ANSWER_DEADLINE_MS);
    if (!answer.ok) std::fprintf(stderr, "control: '%s' -> %s\n", line.c_str(), answer.error.c_str());
    // The lines are handed over after an error answer too, and replace what the caller had there.
    if (lines) *lines = answer.lines;
    return answer.ok;
}

bool SimulatorProcess::start(const std::string& program, const std::vector<std::string>& arguments,
                             const std::string& err_file) {
    try {
        process_ = e2e::start_simulator(program, arguments, err_file);
        return true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "soak: %s\n", e.what());
        return false;
    }
}

}  // namespace soak
