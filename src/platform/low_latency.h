// Low latency on a serial port: a USB adapter otherwise holds each reply
// until its latency timer runs out (16 ms on many), a few times per
// exchange.
#ifndef TAVRIX_PLATFORM_LOW_LATENCY_H
#define TAVRIX_PLATFORM_LOW_LATENCY_H

#include "platform/platform.h"

enum low_latency_outcome {
    LOW_LATENCY_NOT_OFFERED = 0,  // the driver has no such setting (a pty, Windows, a network port)
    LOW_LATENCY_GRANTED = 1,      // the driver now hands on each byte at once
    LOW_LATENCY_REFUSED = 2       // the driver has the setting but did not take it
};

// Asks the open port's driver for low latency (Linux: ASYNC_LOW_LATENCY
// through TIOCGSERIAL and TIOCSSERIAL, read back). Nothing else changes.
low_latency_outcome platform_request_low_latency(port_handle port);

#endif
