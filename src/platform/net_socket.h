// The few socket operations a network port needs, one file per system
// (net_posix.cpp, net_win32.cpp).
#ifndef TAVRIX_PLATFORM_NET_SOCKET_H
#define TAVRIX_PLATFORM_NET_SOCKET_H

#include <stdint.h>

#include "platform/network_endpoint.h"

// A socket descriptor (POSIX) or SOCKET (Winsock), held as an integer.
typedef intptr_t net_socket;
constexpr net_socket NET_NO_SOCKET = -1;

// Connects to the first of the endpoint's addresses that answers, within
// bound_ms in all; the socket is non-blocking with TCP_NODELAY.
// NET_NO_SOCKET with the reason in failure otherwise.
net_socket net_connect(const network_endpoint& endpoint, uint32_t bound_ms, network_failure* failure);

enum net_receive_outcome {
    NET_RECEIVED_NOTHING = 0,
    NET_RECEIVED_BYTES = 1,
    NET_RECEIVE_ENDED = 2  // the far end closed the connection, or it failed
};

// Takes what is waiting, at most room bytes, waiting up to wait_ms for
// the first when nothing is.
net_receive_outcome net_receive(net_socket socket, uint8_t* into, uint32_t room, int wait_ms, uint32_t* got);

// A send gives up when the far end takes no byte for this long.
constexpr int NET_SEND_STALL_LIMIT_MS = 2000;

enum net_send_outcome {
    NET_SENT = 0,
    NET_SEND_FAILED = 1,   // the system's error is the thread's last
    NET_SEND_STALLED = 2,  // the far end took no byte for NET_SEND_STALL_LIMIT_MS
    NET_SEND_CLOSED = 3    // the far end closed the connection
};

// Sends all of the bytes.
net_send_outcome net_send(net_socket socket, const uint8_t* bytes, uint32_t count);

bool net_close(net_socket socket);

// Sleeps about ms, so that a caller's loop over a broken connection idles.
void net_pause(int ms);

#endif
