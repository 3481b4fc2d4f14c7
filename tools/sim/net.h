// The simulator's network seam: TCP listeners and connections, and the one
// wait of the program's loops. Chosen at link time: net_posix.cpp on Linux,
// net_win32.cpp (Winsock) on Windows; endpoint.cpp reads the addresses.
#ifndef TAVRIX_SIM_NET_H
#define TAVRIX_SIM_NET_H

#include <stddef.h>
#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

#include "endpoint.h"
#include "sim_time.h"

namespace tavrix::sim {

// A socket, or on Linux any descriptor the wait can watch.
using Handle = intptr_t;
constexpr Handle NO_HANDLE = -1;

// Once per program, before any other call here.
bool net_start(std::string& error);

// A non-blocking listener on the endpoint's first address that binds.
Handle net_listen(const Endpoint& where, std::string& error);
// The address and port a listener ended up on ("127.0.0.1:41000", "[::1]:5000").
std::string net_local_name(Handle listener);
// The next waiting connection, non-blocking and without send delay, or
// NO_HANDLE; peer names the far end.
Handle net_accept(Handle listener, std::string& peer);
// A connection to the endpoint within wait_ms, or NO_HANDLE with error.
Handle net_connect(const Endpoint& where, int wait_ms, std::string& error);

constexpr long NET_NOTHING_YET = -1;  // nothing to read, or no room to write
constexpr long NET_FAILED = -2;       // the connection is gone
// Bytes read (0: the far end closed), or one of the two above.
long net_receive(Handle connection, void* into, size_t room);
// Bytes written, or one of the two above.
long net_send(Handle connection, const void* bytes, size_t count);
void net_close(Handle handle);

// One handle to wait on; the wait fills in what it is ready for (a read
// that ends the connection counts as readable).
struct Watch {
    Handle handle = NO_HANDLE;  // skipped
    bool want_write = false;
    bool readable = false;
    bool writable = false;
};
// Waits until a watched handle is ready, the timeout passes or a stop is
// asked for (g_stop); false when the wait itself failed.
bool wait_ready(std::vector<Watch>& watches, std::optional<Micros> timeout);

}  // namespace tavrix::sim

#endif
