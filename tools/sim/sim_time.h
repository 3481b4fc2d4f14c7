// Time inside the simulator: microseconds from its start. The core never
// reads a clock; the caller passes the time in, so tests drive it freely.
#ifndef TAVRIX_SIM_SIM_TIME_H
#define TAVRIX_SIM_SIM_TIME_H

#include <stdint.h>

namespace tavrix::sim {

using Micros = uint64_t;

constexpr Micros MICROS_PER_MS = 1000;
// One byte on the line at 9600 baud: start bit, 8 data bits, stop bit.
constexpr Micros BYTE_TIME_US = 10 * 1000000 / 9600;

}  // namespace tavrix::sim

#endif
