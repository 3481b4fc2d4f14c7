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

}  // namespace tavrix::console

#endif
