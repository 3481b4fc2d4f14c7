// Inside the platform: what a system's serial functions hand on when the
// handle is a network port (src/platform/network_port.cpp).
#ifndef TAVRIX_PLATFORM_NETWORK_PORT_H
#define TAVRIX_PLATFORM_NETWORK_PORT_H

#include "platform/net_socket.h"
#include "platform/platform.h"

bool is_network_port(port_handle port);

// As platform_read_byte: a connection the far end closed, or that failed,
// fails every read from then on, at once.
port_read_outcome network_read_byte(port_handle port, uint8_t* destination, bool may_idle);

// As platform_write, with why it failed for the platform to report; a
// connection known to be closed fails at once.
net_send_outcome network_write(port_handle port, const uint8_t* bytes, uint32_t count);

bool network_close(port_handle port);

#endif
