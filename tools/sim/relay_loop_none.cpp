// The relay needs the host's pseudo-terminal and a serial device: Linux only.
#include <stdexcept>

#include "relay_loop.h"

namespace tavrix::sim {

int run_relay(const RelayOptions&, Tracer, const std::string&) {
    throw std::runtime_error("--relay runs on Linux only");
}

}  // namespace tavrix::sim
