// The simulator's one loop: the reader's line and the control channel,
// pseudo-terminals or TCP, served until a stop is asked for.
#ifndef TAVRIX_SIM_SERVE_LOOP_H
#define TAVRIX_SIM_SERVE_LOOP_H

#include "control.h"
#include "served_line.h"
#include "simulator.h"

namespace tavrix::sim {

// control_line may be null: no control channel. Throws std::runtime_error
// when the wait fails.
void serve_reader(Simulator& sim, ServedLine& line, ControlChannel& control, ServedLine* control_line);

}  // namespace tavrix::sim

#endif
