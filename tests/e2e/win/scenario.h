// Scenario groups: each group is one function, registered by name from its
// own source file, run by name from the command line.
#ifndef TAVRIX_E2E_SCENARIO_H
#define TAVRIX_E2E_SCENARIO_H

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "check.h"
#include "frames.h"
#include "library.h"
#include "sim_control.h"

namespace e2e {

// How the driver wires the COM ports.
constexpr int32_t PORT_READER_A = 0;  // COM1: simulator A
constexpr int32_t PORT_READER_B = 1;  // COM2: simulator B
constexpr int32_t PORT_HELD = 2;      // COM3: a simulator whose line refuses new opens
constexpr int32_t PORT_ABSENT = 3;    // COM4 to COM8 lead nowhere
constexpr int32_t PORT_LAST = 7;      // COM8

// The rest of a broken reply may still be on its way when the call returns
// (about 1 ms a byte at 9600 baud), and the drain before the next request
// removes only what has come. After a broken reply the groups wait this long
// for the line to go quiet, as a host on a real line has to.
constexpr DWORD LINE_QUIET_MS = 50;

struct Context {
    Checks& checks;
    Library& lib;
    SimControl& reader_a;  // control line of simulator A
    SimControl& reader_b;  // control line of simulator B
};

struct Group {
    std::string name;
    std::string about;
    void (*run)(Context&);
};

std::vector<Group>& registered_groups();

struct GroupRegistration {
    GroupRegistration(const char* name, const char* about, void (*run)(Context&)) {
        registered_groups().push_back({name, about, run});
    }
};

#define E2E_GROUP(name, about)                                                                     \
    static void e2e_group_##name(::e2e::Context&);                                                 \
    static const ::e2e::GroupRegistration e2e_registration_##name(#name, about, e2e_group_##name); \
    static void e2e_group_##name(::e2e::Context& ctx)

// ---- Helpers shared by the groups.

// Opens a port with init_com and checks that it succeeded.
bool open_port(Context& ctx, int32_t index);
// Clears a simulator's frame record; a failure is a failed check.
bool clear_frames(Context& ctx, SimControl& sim);
bool queue_fault(Context& ctx, SimControl& sim, const std::string& kind);
// The frames the simulator saw since its last clear; `ok` false on a failed read.
std::vector<Frame> frames_seen(Context& ctx, SimControl& sim, bool* ok = nullptr);
// Compares the requests a simulator received since its last clear with `expected`.
bool expect_requests(Context& ctx, SimControl& sim, const std::vector<Bytes>& expected,
                     const std::string& name);

// Milliseconds that `call` took, by the system tick counter.
template <typename Call>
DWORD elapsed_ms(Call&& call) {
    DWORD start = GetTickCount();
    call();
    return GetTickCount() - start;
}

}  // namespace e2e

#endif
