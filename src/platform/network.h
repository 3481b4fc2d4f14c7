// The platform seam's network ports: a connection to a tcp:// or
// rfc2217:// endpoint, opened here and then read, written and closed
// through the serial port's own seam functions (platform.h), so that
// everything above the port stays as it is. Real sockets in the library
// builds, a scripted fake in the unit tests.
#ifndef TAVRIX_PLATFORM_NETWORK_H
#define TAVRIX_PLATFORM_NETWORK_H

#include "platform/network_endpoint.h"
#include "platform/platform.h"

// Connects within NETWORK_CONNECT_BOUND_MS (the name's lookup is the
// system's), with no delay on small writes; for rfc2217:// sends the telnet
// opening that sets the line, without waiting for an answer. The handle is
// an opaque non-null value, never a system handle. PORT_INVALID_HANDLE when
// it fails, with the reason kept for platform_network_failure.
port_handle platform_open_network(const network_endpoint* endpoint);

// Why the last platform_open_network failed; NETWORK_NO_FAILURE after one
// that succeeded.
network_failure platform_network_failure(void);

#endif
