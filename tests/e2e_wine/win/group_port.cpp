// Opening and closing the port, and what g_hCom holds after each step.
#include <functional>

#include "scenario.h"
#include "tavrix_protocol.h"

namespace e2e {
namespace {

// The frame is built on the first call and kept for the whole run, so the returned reference stays
// valid for every caller.
const Bytes& handshake_request() {
    static const Bytes frame =
        request(tavrix::CMD_HANDSHAKE, tavrix::HANDSHAKE_PATTERN, sizeof tavrix::HANDSHAKE_PATTERN);
    return frame;
}

// Both values must be ruled out: null is what g_hCom holds before any open, and
// INVALID_HANDLE_VALUE is what a refused open leaves there.
bool usable(void* handle) {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

// An exchange on a port that is not open: 4 at once, nothing on either line.
void expect_dead_exchange(Context& ctx, const std::string& state) {
    // Both lines are cleared before the call, so the empty lists expected below cover only this
    // exchange. If either line can't be cleared, the rest is skipped, since old frames would count
    // as new ones.
    if (!clear_frames(ctx, ctx.reader_a) || !clear_frames(ctx, ctx.reader_b)) return;
    // Starts at a value other than 4, so the expected result can only come from the call. The
    // lambda stores it here because elapsed_ms hands back only the time.
    int32_t result = -1;
    DWORD took = elapsed_ms([&] { result = ctx.lib.hand_shake(); });
    ctx.checks.expect_eq(result, RC_LINK, "hand_shake " + state + " gives 4");
    // Well under the first-byte deadline: no reply was waited for.
    ctx.checks.expect_between(took, 0, tavrix::FIRST_BYTE_DEADLINE_MS / 2,
                              "hand_shake " + state + " returns without waiting (ms)");
    expect_requests(ctx, ctx.reader_a, {}, "nothing reaches simulator A " + state);
    expect_requests(ctx, ctx.reader_b, {}, "nothing reaches simulator B " + state);
}

// Has to run before the other checks: a close leaves the old handle value in g_hCom, so once a
// port has been opened the variable no longer shows the null expected here.
void check_fresh_library(Context& ctx) {
    ctx.checks.expect(ctx.lib.hcom() == nullptr, "g_hCom is null at load");
    ctx.checks.expect_eq(*ctx.lib.g_nSla, 0, "g_nSla is 0 at load");
    ctx.checks.expect_eq(ctx.lib.close_com(), RC_LINK, "close_com before any open gives 4");
    ctx.checks.expect_eq(ctx.lib.ic_exit(TAVRIX_DEVICE_HANDLE), RC_LINK,
                         "ic_exit before any open gives 4");
    ctx.checks.expect(ctx.lib.hcom() == nullptr, "g_hCom still null after the refused closes");
    expect_dead_exchange(ctx, "before any open");
}

struct Opening {
    const char* name;
    std::function<int32_t(Library&)> open;
    // Differs by entry point: init_com reports an open with RC_OK, while ic_init and auto_init
    // report it with RC_DEVICE_OPEN.
    int32_t success;
    bool reaches_b;  // false: simulator A
};

// Each way of opening a reader port reaches the simulator its index names.
void check_openings(Context& ctx) {
    // The second argument varies (12345, 0, -7) while the expected simulator follows the first
    // alone. For ic_init only the low 16 bits of that count: 0x10000 leaves 0, which is COM1, and
    // 0x10001 leaves 1, which is COM2.
    const Opening openings[] = {
        {"init_com(0)", [](Library& l) { return l.init_com(0); }, RC_OK, false},
        {"init_com(1)", [](Library& l) { return l.init_com(1); }, RC_OK, true},
        {"ic_init(0, 12345)", [](Library& l) { return l.ic_init(0, 12345); }, RC_DEVICE_OPEN,
         false},
        {"ic_init(65536, 0) (low 16 bits: COM1)", [](Library& l) { return l.ic_init(0x10000, 0); },
         RC_DEVICE_OPEN, false},
        {"ic_init(65537, 0) (low 16 bits: COM2)", [](Library& l) { return l.ic_init(0x10001, 0); },
         RC_DEVICE_OPEN, true},
        {"auto_init(1, -7)", [](Library& l) { return l.auto_init(1, -7); }, RC_DEVICE_OPEN, true},
    };
    for (const Opening& opening : openings) {
        std::string name = opening.name;
        // After a failed open there is no port to exchange on or close, so this row ends here and
        // the next is still tried.
        if (!ctx.checks.expect_eq(opening.open(ctx.lib), opening.success, name + " result"))
            continue;
        void* handle = ctx.lib.hcom();
        ctx.checks.expect(usable(handle), name + " leaves a usable handle in g_hCom",
                          "g_hCom = " + hex_of(reinterpret_cast<intptr_t>(handle)));
        SimControl& target = opening.reaches_b ? ctx.reader_b : ctx.reader_a;
        SimControl& other = opening.reaches_b ? ctx.reader_a : ctx.reader_b;
        // Cleared after the open and just before the handshake, so that anything sent while
        // opening isn't counted as part of the exchange.
        if (!clear_frames(ctx, target) || !clear_frames(ctx, other)) return;
        ctx.checks.expect_eq(ctx.lib.hand_shake(), RC_OK, "hand_shake after " + name);
        expect_requests(ctx, target, {handshake_request()},
                        "after " + name + " the handshake reaches simulator " +
                            (opening.reaches_b ? "B" : "A"));
        expect_requests(ctx, other, {}, "after " + name + " nothing reaches the other simulator");
        // Releases the port so that the next row starts with none held.
        ctx.checks.expect_eq(ctx.lib.close_com(), RC_OK, "close_com after " + name);
    }
}

// Whatever speed and stop bits the driver had, an open sets 9600 baud and
// one stop bit; they are set first on a handle of the test's own (Wine
// shares serial ports). A pty keeps no parity or character size (it forces
// 8 bits, no parity), so those are checked on recorded settings instead
// (tests/bridge, line_settings_test).
void check_line_format(Context& ctx) {
    const std::string with = " after the driver had 1200 baud and two stop bits";
    const HANDLE own = CreateFileA(tavrix::COM_PORT_NAMES[PORT_READER_A], GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
    if (!ctx.checks.expect(own != INVALID_HANDLE_VALUE, "the test opens COM1 itself")) return;
    DCB settings;
    ZeroMemory(&settings, sizeof settings);
    settings.DCBlength = sizeof settings;
    bool set = GetCommState(own, &settings) != 0;
    settings.BaudRate = 1200;
    settings.StopBits = TWOSTOPBITS;
    set = set && SetCommState(own, &settings) != 0;
    ZeroMemory(&settings, sizeof settings);
    settings.DCBlength = sizeof settings;
    set = set && GetCommState(own, &settings) != 0 && settings.StopBits == TWOSTOPBITS && settings.BaudRate == 1200;
    CloseHandle(own);
    if (!ctx.checks.expect(set, "the driver takes 1200 baud and two stop bits")) return;

    if (!open_port(ctx, PORT_READER_A)) return;
    ZeroMemory(&settings, sizeof settings);
    settings.DCBlength = sizeof settings;
    if (ctx.checks.expect(GetCommState(ctx.lib.hcom(), &settings) != 0, "GetCommState on g_hCom" + with)) {
        ctx.checks.expect_eq(settings.BaudRate, tavrix::LINE_BAUD, "9600 baud" + with);
        ctx.checks.expect_eq(settings.StopBits, ONESTOPBIT, "one stop bit" + with);
        ctx.checks.expect_eq(settings.ByteSize, 8, "8 data bits" + with);
        ctx.checks.expect_eq(settings.Parity, NOPARITY, "no parity" + with);
    }
    ctx.checks.expect_eq(ctx.lib.close_com(), RC_OK, "close_com" + with);
}

// Indexes outside 0..7 fail before any system call: g_hCom keeps a live
// handle, which still works afterwards.
void check_out_of_range(Context& ctx) {
    if (!open_port(ctx, PORT_READER_A)) return;
    // The value each refused call is compared with; it must be read after the open and before the
    // first call of the table.
    void* open_handle = ctx.lib.hcom();
    // The two entry points read the index differently. init_com takes all 32 bits, so 0x10000 is
    // 65536 and out of range, though ic_init accepts it as index 0. ic_init takes the low 16 bits
    // as a signed number: 0x10008 gives 8 and 0xFFFF gives -1, both refused.
    const std::pair<const char*, std::function<int32_t(Library&)>> calls[] = {
        {"init_com(8)", [](Library& l) { return l.init_com(8); }},
        {"init_com(-1)", [](Library& l) { return l.init_com(-1); }},
        {"init_com(0x7FFFFFFF)", [](Library& l) { return l.init_com(0x7FFFFFFF); }},
        {"init_com(0x10000) (all 32 bits count)", [](Library& l) { return l.init_com(0x10000); }},
        {"ic_init(-1, 0)", [](Library& l) { return l.ic_init(-1, 0); }},
        {"ic_init(8, 0)", [](Library& l) { return l.ic_init(8, 0); }},
        {"ic_init(0x10008, 0) (low 16 bits: 8)", [](Library& l) { return l.ic_init(0x10008, 0); }},
        {"ic_init(0xFFFF, 0) (low 16 bits: -1)", [](Library& l) { return l.ic_init(0xFFFF, 0); }},
        {"auto_init(-1, 0)", [](Library& l) { return l.auto_init(-1, 0); }},
    };
    for (const auto& [name, call] : calls) {
        ctx.checks.expect_eq(call(ctx.lib), RC_LINK, std::string(name) + " gives 4");
        // Compared after every call, not once at the end, so a failure names the call that changed
        // the handle.
        ctx.checks.expect(ctx.lib.hcom() == open_handle,
                          std::string(name) + " leaves g_hCom alone");
    }
    if (!clear_frames(ctx, ctx.reader_a)) return;
    // An unchanged value in g_hCom doesn't prove that the handle is still open; a handshake that
    // gets its answer does.
    ctx.checks.expect_eq(ctx.lib.hand_shake(), RC_OK, "the port opened before still answers");
    expect_requests(ctx, ctx.reader_a, {handshake_request()},
                    "the handshake after the refused opens reaches simulator A");
    ctx.checks.expect_eq(ctx.lib.close_com(), RC_OK, "close_com after the refused opens");
}

// A port that refuses the open leaves INVALID_HANDLE_VALUE; the port opened
// before is no longer reachable by exchanges, but the closers still release
// it, once.
void check_held_port(Context& ctx) {
    const std::pair<const char*, std::function<int32_t(Library&)>> calls[] = {
        {"init_com(2) on the held COM3", [](Library& l) { return l.init_com(PORT_HELD); }},
        {"ic_init(65538, 0) (low 16 bits: the held COM3)",
         [](Library& l) { return l.ic_init(0x10002, 0); }},
        {"auto_init(2, 0) on the held COM3", [](Library& l) { return l.auto_init(PORT_HELD, 0); }},
    };
    for (const auto& [name, call] : calls) {
        // Opened anew for each row, because the closes at the end of the row before released COM1.
        // Without a port held here, the first close_com below would have nothing to close.
        if (!open_port(ctx, PORT_READER_A)) return;
        std::string what = name;
        ctx.checks.expect_eq(call(ctx.lib), RC_LINK, what + " gives 4");
        // This is what tells a refused open from a refused index: the system was asked, and its
        // failure value replaced the live handle.
        ctx.checks.expect(ctx.lib.hcom() == INVALID_HANDLE_VALUE,
                          what + " leaves INVALID_HANDLE_VALUE in g_hCom",
                          "g_hCom = " + hex_of(reinterpret_cast<intptr_t>(ctx.lib.hcom())));
        // Comes before the closes on purpose: COM1 is still held at this point, and the exchange
        // must fail all the same instead of falling back to it.
        expect_dead_exchange(ctx, "after " + what);
        ctx.checks.expect_eq(ctx.lib.close_com(), RC_OK, "close_com after " + what + " closes COM1");
        ctx.checks.expect_eq(ctx.lib.close_com(), RC_LINK, "a second close_com after " + what + " gives 4");
    }
}

// COM4 to COM8 lead nowhere. An index in range is tried (g_hCom changes),
// unlike one out of range.
void check_absent_ports(Context& ctx) {
    // The index counts from 0 and the port names from 1, so index 7 is reported as COM8.
    for (int32_t index : {PORT_ABSENT, PORT_LAST}) {
        if (!open_port(ctx, PORT_READER_A)) return;
        void* before = ctx.lib.hcom();
        std::string name =
            "init_com(" + std::to_string(index) + ") on the absent COM" + std::to_string(index + 1);
        ctx.checks.expect_eq(ctx.lib.init_com(index), RC_LINK, name + " gives 4");
        // Asks only for a change, not for a certain value, since what an absent port leaves in
        // g_hCom depends on the system.
        ctx.checks.expect(ctx.lib.hcom() != before, name + " replaces g_hCom");
        // Whatever the system handed out for nothing (Wine gives a handle for
        // an absent port), then COM1, which that open left behind.
        for (int i = 0; i < 3 && ctx.lib.close_com() == RC_OK; ++i) {
        }
        // The loop above ends at the first refusal or after three closes, enough for the two
        // handles expected and a bound if close_com kept giving 0. This further close must then be
        // refused.
        ctx.checks.expect_eq(ctx.lib.close_com(), RC_LINK, name + ": closes until none is held");
    }
}

// After a close g_hCom keeps the closed value; the library never hands that
// value to the system again.
void check_after_close(Context& ctx) {
    if (!open_port(ctx, PORT_READER_A)) return;
    void* handle = ctx.lib.hcom();
    ctx.checks.expect_eq(ctx.lib.close_com(), RC_OK, "close_com of an open port gives 0");
    ctx.checks.expect(ctx.lib.hcom() == handle, "g_hCom still holds the closed handle");
    ctx.checks.expect_eq(ctx.lib.close_com(), RC_LINK, "a second close_com gives 4");
    // ic_exit and close_com release the same port, so what one has closed the other must refuse
    // too.
    ctx.checks.expect_eq(ctx.lib.ic_exit(TAVRIX_DEVICE_HANDLE), RC_LINK,
                         "ic_exit after close_com gives 4");
    ctx.checks.expect(ctx.lib.hcom() == handle, "g_hCom unchanged by the refused closes");
    expect_dead_exchange(ctx, "after close_com");

    // A marker to recognise afterwards: if it is still 77 after the failed call, get_status did
    // not write through the pointer.
    int32_t powered = 77;
    ctx.checks.expect_eq(ctx.lib.get_status(TAVRIX_DEVICE_HANDLE, &powered), RC_LINK,
                         "get_status after close_com gives 4");
    ctx.checks.expect_eq(powered, 77, "get_status leaves its out-integer when the write fails");

    // The refused closes and the failed calls must not keep the port from being opened again. The
    // same sequence then runs with ic_exit as the closer.
    ctx.checks.expect_eq(ctx.lib.ic_init(PORT_READER_A, 0), RC_DEVICE_OPEN, "ic_init reopens COM1");
    ctx.checks.expect_eq(ctx.lib.ic_exit(TAVRIX_DEVICE_HANDLE), RC_OK,
                         "ic_exit of an open port gives 0");
    ctx.checks.expect_eq(ctx.lib.ic_exit(TAVRIX_DEVICE_HANDLE), RC_LINK,
                         "a second ic_exit gives 4");
    expect_dead_exchange(ctx, "after ic_exit");
    // Read at load by the first check and again here at the end of the last, so the two together
    // span the group's opens, refusals and closes.
    ctx.checks.expect_eq(*ctx.lib.g_nSla, 0, "g_nSla is still 0");
}

}  // namespace
}  // namespace e2e

E2E_GROUP(port, "opening and closing ports; the line speed and stop bits; g_hCom and g_nSla") {
    e2e::check_fresh_library(ctx);
    e2e::check_openings(ctx);
    e2e::check_line_format(ctx);
    e2e::check_out_of_range(ctx);
    e2e::check_held_port(ctx);
    e2e::check_absent_ports(ctx);
    e2e::check_after_close(ctx);
}
