// The soak loop: runs the mix of calls through the library against the
// simulator, injects faults through its control channel, checks every call
// and prints the table. Platform-free: the control channel and the clock
// come from the caller.
#ifndef TAVRIX_SOAK_RUN_H
#define TAVRIX_SOAK_RUN_H

#include <cstdint>
#include <string>
#include <vector>

namespace soak {

// The simulator's text control channel.
class Control {
public:
    virtual ~Control() = default;
    // Sends one command; true for "ok", with the lines before it.
    virtual bool command(const std::string& line, std::vector<std::string>* lines = nullptr) = 0;
};

struct Options {
    uint32_t calls = 10000;
    uint32_t fault_percent = 4;
    uint32_t seed = 1;
    int32_t port_index = 0;          // COM1
    uint32_t margin_ms = 40;         // slack on every deadline check
    bool verbose = false;
};

struct Card;
// Puts a fresh 4442 card holding this memory, security and protection into
// the simulated reader.
bool load_card(Control& control, const Card& card);

// 0 when every check held.
int run_soak(const Options& options, Control& control);

// Milliseconds on a steady clock.
double now_ms();

}  // namespace soak

#endif
