// A second open replaces g_hCom without closing the first port: every later
// exchange goes to the port opened last.
#include "scenario.h"
#include "tavrix_protocol.h"

namespace e2e {
namespace {

// Each check sends its own value, 0x21 to 0x25, so a frame left over from an earlier step cannot
// pass for the present one.
Bytes echo_request(uint8_t value) {
    return request(tavrix::CMD_ECHO, {value});
}

// Stops at the first simulator that cannot be cleared. Callers then give up, because old frames
// would spoil their counts.
bool clear_both(Context& ctx) {
    return clear_frames(ctx, ctx.reader_a) && clear_frames(ctx, ctx.reader_b);
}

// Sends one echo through the library and looks at both simulators: the target must have seen just
// that frame and the other none. Clearing both first ties whatever is seen to this one chkcom.
void check_exchange_goes_to(Context& ctx, bool to_b, uint8_t value, const std::string& when) {
    if (!clear_both(ctx)) return;
    ctx.checks.expect_eq(ctx.lib.chkcom(value), RC_OK, "chkcom " + when);
    SimControl& target = to_b ? ctx.reader_b : ctx.reader_a;
    SimControl& other = to_b ? ctx.reader_a : ctx.reader_b;
    expect_requests(ctx, target, {echo_request(value)},
                    std::string("the echo ") + when + " reaches simulator " + (to_b ? "B" : "A"));
    expect_requests(ctx, other, {},
                    std::string("nothing ") + when + " reaches simulator " + (to_b ? "A" : "B"));
}

}  // namespace
}  // namespace e2e

E2E_GROUP(handover, "a second open replaces the handle") {
    using namespace e2e;
    if (!open_port(ctx, PORT_READER_A)) return;
    void* first = ctx.lib.hcom();
    check_exchange_goes_to(ctx, false, 0x21, "with COM1 open");

    if (!open_port(ctx, PORT_READER_B)) return;
    void* second = ctx.lib.hcom();
    // The first port is still open, so Windows cannot give its handle value out again; equal
    // values would mean g_hCom was not replaced.
    ctx.checks.expect(second != first, "the second open puts a new handle in g_hCom");
    check_exchange_goes_to(ctx, true, 0x22, "after opening COM2 as well");

    // ic_init replaces it the same way.
    ctx.checks.expect_eq(ctx.lib.ic_init(PORT_READER_A, 0), RC_DEVICE_OPEN, "ic_init(0) over COM2");
    check_exchange_goes_to(ctx, false, 0x23, "after ic_init(0) over COM2");

    // Closing affects only the port in g_hCom; COM2 stays open but unreachable.
    ctx.checks.expect_eq(ctx.lib.close_com(), RC_OK, "close_com closes the port opened last");
    // The helper is not used here because it expects chkcom to return RC_OK; this call must fail
    // and leave both lines silent.
    if (!clear_both(ctx)) return;
    ctx.checks.expect_eq(ctx.lib.chkcom(0x24), RC_LINK, "chkcom after the close gives 4");
    expect_requests(ctx, ctx.reader_a, {}, "nothing reaches simulator A after the close");
    expect_requests(ctx, ctx.reader_b, {}, "nothing reaches simulator B after the close");

    if (!open_port(ctx, PORT_READER_B)) return;
    // The failed chkcom must not leave the library stuck: a new open alone makes exchanges work
    // again.
    check_exchange_goes_to(ctx, true, 0x25, "after reopening COM2");
    ctx.checks.expect_eq(ctx.lib.close_com(), RC_OK, "close_com");
}
