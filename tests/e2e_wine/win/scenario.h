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

// A reply that the library took whole but that was not the reader's real
// answer (a stale result ahead of it) leaves the real one on its way; the
// library cannot know. The groups that provoke that wait this long for the
// line to go quiet. After a reply that did not come whole the library
// resynchronises by itself and no wait is needed.
constexpr DWORD LINE_QUIET_MS = 50;

// After a call that gave up on its reply, the library's next request is an
// echo that resynchronises the line: the value after the last echo sent.
// settle_line makes that value known: its echo is SETTLE_ECHO.
constexpr uint8_t SETTLE_ECHO = 0x5C;
Bytes resync_after_settle();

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
// One good exchange on simulator A (chkcom of SETTLE_ECHO), which also
// resynchronises an unsure line. A fault queued for "the next reply" would
// hit the resync's echo instead of the call meant: groups that inject a
// fault case by case settle the line before each case.
bool settle_line(Context& ctx);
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
