// A port that a failed open cut off from g_hCom: the closers still release
// it, once. Wine does not enforce the exclusive share mode, so the failed
// open is one of the held COM3, and "released" is shown by the first port's
// handle being closed and by COM1 opening and answering again.
#include <functional>

#include "scenario.h"
#include "tavrix_protocol.h"

namespace e2e {
namespace {

// GetHandleInformation fails on a closed handle, which is all that is asked here; the flags are
// ignored. Handle values can be reused, so the answer is about the first port only while nothing
// else has been opened since it was closed.
bool handle_open(void* handle) {
    DWORD flags = 0;
    return GetHandleInformation(handle, &flags) != 0;
}

const Bytes& handshake_request() {
    static const Bytes frame =
        request(tavrix::CMD_HANDSHAKE, tavrix::HANDSHAKE_PATTERN, sizeof tavrix::HANDSHAKE_PATTERN);
    return frame;
}

// The result of hand_shake is kept and tested last, so the frame check also runs and is reported
// when the call itself fails.
bool handshake_reaches_a(Context& ctx, const std::string& when) {
    if (!clear_frames(ctx, ctx.reader_a)) return false;
    const bool answered = ctx.checks.expect_eq(ctx.lib.hand_shake(), RC_OK, "hand_shake " + when);
    return expect_requests(ctx, ctx.reader_a, {handshake_request()}, "the handshake " + when + " reaches COM1") &&
           answered;
}

// One way of closing a port, with the name that marks its checks in the report.
struct Closer {
    const char* name;
    std::function<int32_t(Library&)> close;
};

// Goes through one closer's whole case: a good open, a failed open, the close under test, both
// closers again with nothing held, then a new open. It needs to start with no port held and, when
// it runs to its end, leaves none.
void run_closer(Context& ctx, const Closer& closer) {
    const std::string name = closer.name;
    if (!open_port(ctx, PORT_READER_A)) return;
    // Saved now because the failed open overwrites g_hCom; afterwards this copy is the only way
    // for the test to ask about the first port.
    void* first = ctx.lib.hcom();
    handshake_reaches_a(ctx, "on the first open");

    ctx.checks.expect_eq(ctx.lib.init_com(PORT_HELD), RC_LINK, name + " case: init_com(2) on the held COM3 gives 4");
    ctx.checks.expect(ctx.lib.hcom() == INVALID_HANDLE_VALUE, name + " case: g_hCom holds INVALID_HANDLE_VALUE");
    if (!clear_frames(ctx, ctx.reader_a)) return;
    ctx.checks.expect_eq(ctx.lib.hand_shake(), RC_LINK, name + " case: hand_shake after the failed open gives 4");
    expect_requests(ctx, ctx.reader_a, {}, name + " case: nothing reaches COM1 through g_hCom");
    // Without this check, the later one that the handle is closed would also pass if the failed
    // open had closed it.
    ctx.checks.expect(handle_open(first), name + " case: the first open's handle is still open");

    ctx.checks.expect_eq(closer.close(ctx.lib), RC_OK, name + " after the failed open closes the first port: 0");
    ctx.checks.expect(!handle_open(first), name + " closed the first open's handle");
    ctx.checks.expect(ctx.lib.hcom() == INVALID_HANDLE_VALUE, name + " leaves g_hCom as the failed open left it");
    // Both closers are tried whichever one did the work, so a port released by one must not be
    // released again by the other.
    ctx.checks.expect_eq(ctx.lib.close_com(), RC_LINK, "close_com after " + name + " gives 4: nothing is held");
    ctx.checks.expect_eq(ctx.lib.ic_exit(TAVRIX_DEVICE_HANDLE), RC_LINK, "ic_exit after " + name + " gives 4");

    // Opening comes after the handle checks, since the new port may get the old handle's value.
    if (!open_port(ctx, PORT_READER_A)) return;
    handshake_reaches_a(ctx, "after " + name + " and a new open");
    ctx.checks.expect_eq(ctx.lib.close_com(), RC_OK, "close_com of the new open gives 0");
    ctx.checks.expect_eq(ctx.lib.close_com(), RC_LINK, "a second close_com gives 4");
}

}  // namespace
}  // namespace e2e

E2E_GROUP(held_port, "a failed open after a good one: the closers close the first port once, then 4; it reopens") {
    const e2e::Closer closers[] = {
        {"close_com", [](e2e::Library& l) { return l.close_com(); }},
        {"ic_exit", [](e2e::Library& l) { return l.ic_exit(TAVRIX_DEVICE_HANDLE); }},
    };
    for (const e2e::Closer& closer : closers) e2e::run_closer(ctx, closer);
}
