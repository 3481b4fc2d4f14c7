// The real reader's serial device, as the relay opens it.
#ifndef TAVRIX_SIM_SERIAL_DEVICE_H
#define TAVRIX_SIM_SERIAL_DEVICE_H

#include <string>

namespace tavrix::sim {

// Opens path non-blocking and sets it raw at 9600 baud, 8 data bits, no
// parity, one stop bit, no flow control; the descriptor, or -1 with error.
int open_serial_device(const std::string& path, std::string& error);

}  // namespace tavrix::sim

#endif
