// What the console needs from the system, with one file per platform
// (system_posix.cpp, system_win32.cpp) chosen by the build.
#ifndef TAVRIX_CONSOLE_SYSTEM_H
#define TAVRIX_CONSOLE_SYSTEM_H

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <string>

namespace tavrix::console {

// Bytes from the system's cryptographic random source; throws when it
// cannot give them.
void random_bytes(uint8_t* bytes, size_t count);

// The tool's own environment, which the library reads at each open.
void set_environment(const std::string& name, const std::string& value);
void unset_environment(const std::string& name);
// The value, or empty when unset.
std::string environment(const std::string& name);

// A new folder that only this user can open, under the system's temporary
// folder; throws when none can be made.
std::string make_private_folder();
// Removes the file and then the folder; errors are let go.
void remove_private_file(const std::string& folder, const std::string& file);
char path_separator();

// Blocks until the user or the system asks the program to stop (Ctrl-C,
// SIGTERM, a closed console window), then calls stop. Call once, from the
// main thread, before other threads start on POSIX, so that they inherit
// the blocked signals.
void prepare_stop_request();
void wait_for_stop_request(const std::function<void()>& stop);

// A connected socket of the HTTP server (an int on POSIX, a SOCKET on
// Windows).
using SocketHandle = uintptr_t;
// 1 when it can be read (or written), 0 when timeout_ms went by first, -1
// when it failed.
int wait_for_socket(SocketHandle socket, bool for_writing, int timeout_ms);
// Bytes received (0: the other end closed), or -1.
long receive_from_socket(SocketHandle socket, char* bytes, size_t size);
// Bytes sent, or -1.
long send_to_socket(SocketHandle socket, const char* bytes, size_t size);
// Shuts it both ways: a thread waiting on it wakes at once.
void cut_socket(SocketHandle socket);
void close_socket(SocketHandle socket);
// A listening socket's queue of connections not yet accepted made long
// (where the system lets a listening socket's queue change).
void lengthen_listen_queue(SocketHandle socket);

}  // namespace tavrix::console

#endif
