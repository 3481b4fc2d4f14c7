// The control channel: text lines from a test, each answered by zero or more
// lines and then "ok" or "err <reason>".
#ifndef TAVRIX_SIM_CONTROL_H
#define TAVRIX_SIM_CONTROL_H

#include <string>

#include "simulator.h"

namespace tavrix::sim {

class ControlChannel {
public:
    explicit ControlChannel(Simulator& simulator) : sim_(simulator) {}

    // Seed of the key-source bytes of the guest cards that `guest` inserts.
    void set_guest_seed(uint32_t seed) { guest_seed_ = seed; }

    // One command line (without its "\n"); the whole answer, every line
    // ending in "\n".
    std::string handle(const std::string& line, Micros now);

    // Bytes as they come from the control line; complete answers are
    // appended to reply.
    void receive(const char* bytes, size_t count, Micros now, std::string& reply);
    // Forgets a command line that has not ended: its sender has gone.
    void drop_partial_line() { partial_.clear(); }

private:
    std::string run(const std::vector<std::string>& words, Micros now, std::string& out);
    std::string fault_command(const std::vector<std::string>& words, std::string& out);
    std::string switch_persistent(const std::vector<std::string>& words);
    std::string card_command(const std::vector<std::string>& words, std::string& out);
    std::string guest_command(const std::vector<std::string>& words, std::string& out);
    std::string memory_command(const std::vector<std::string>& words, std::string& out);

    Simulator& sim_;
    std::string partial_;
    uint32_t guest_seed_ = 1;
};

// The one-line summary that `card state` prints.
std::string card_state_line(const Reader& reader);

}  // namespace tavrix::sim

#endif
