// tavrix-sim --relay: the host on the pseudo-terminal, a real reader on a
// serial device, every byte passed on as it comes and traced.
#ifndef TAVRIX_SIM_RELAY_LOOP_H
#define TAVRIX_SIM_RELAY_LOOP_H

#include <string>

#include "trace.h"

namespace tavrix::sim {

struct RelayOptions {
    std::string link;    // the host's side: symlink to the pty slave
    std::string device;  // the reader's serial device
    bool exclusive = false;
};

// Runs until a stop signal (exit status 0) or until the device goes away
// (1); throws std::runtime_error when it cannot start.
int run_relay(const RelayOptions& options, Tracer tracer, const std::string& title);

}  // namespace tavrix::sim

#endif
