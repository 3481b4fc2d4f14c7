// Input left over from a broken or late reply is discarded before the next
// request and never taken for its reply: a reply that did not come whole
// makes the library resynchronise the line before the next request, which
// then follows at once.
#include <functional>

#include "scenario.h"
#include "tavrix_protocol.h"

namespace e2e {
namespace {

using Call = std::function<int32_t(Library&)>;

struct DrainCase {
    const char* what;
    std::string fault;  // leaves bytes in the host's input
    Call broken;
    int32_t broken_result;
    Bytes broken_request;
    Bytes resync;  // the echo that resynchronises before the next request; empty: none
};

std::vector<DrainCase> drain_cases() {
    using namespace tavrix;
    const Bytes power_on_request = request(CMD_POWER, {POWER_ON_ARG});
    const Bytes echo_44 = request(CMD_ECHO, {0x44});
    const Bytes handshake = request(CMD_HANDSHAKE, HANDSHAKE_PATTERN, sizeof HANDSHAKE_PATTERN);
    const Bytes resync = resync_after_settle();
    return {
        {"the tail of a reply with a bad lead byte", "badlead",
         [](Library& l) { return l.power_on(); }, RC_LINK, power_on_request, resync},
        {"the tail of a reply with status 2", "status2", [](Library& l) { return l.hand_shake(); },
         RC_LINK, handshake, resync},
        {"a line-noise byte and the whole reply behind it", junk_fault({0xFF}),
         [](Library& l) { return l.power_on(); }, RC_LINK, power_on_request, resync},
        // A stale result reply of 5 ahead of the real one: the library cannot
        // tell them apart, but the real one must not leak into the next call.
        {"the real reply behind a stale one", junk_fault(result_reply(5)),
         [](Library& l) { return l.power_on(); }, 5, power_on_request, {}},
        // The resync echoes the value after the 0x44 just sent, so that the
        // late echo of 0x44 is not taken for its reply.
        {"a reply that came after the deadline", "delay:1400",
         [](Library& l) { return l.chkcom(0x44); }, RC_LINK, echo_44, request(CMD_ECHO, {0x45})},
    };
}

// The follow-up is an echo: a leftover result reply would make it 10, a
// leftover echo of another value too, and leftover tail bytes 4.
void run_case(Context& ctx, const DrainCase& c) {
    if (!settle_line(ctx) || !clear_frames(ctx, ctx.reader_a) || !queue_fault(ctx, ctx.reader_a, c.fault))
        return;
    std::string what = c.what;
    ctx.checks.expect_eq(c.broken(ctx.lib), c.broken_result, what + ": the broken exchange");
    if (c.resync.empty()) Sleep(LINE_QUIET_MS);
    ctx.checks.expect_eq(ctx.lib.chkcom(0x5C), RC_OK, what + ": the next chkcom succeeds");
    std::vector<Bytes> expected = {c.broken_request, request(tavrix::CMD_ECHO, {0x5C})};
    if (!c.resync.empty()) expected.insert(expected.begin() + 1, c.resync);
    expect_requests(ctx, ctx.reader_a, expected,
                    what + (c.resync.empty() ? ": the simulator saw both requests, nothing else"
                                             : ": both requests with the resync echo between them"));
}

}  // namespace
}  // namespace e2e

E2E_GROUP(drain, "leftovers of broken replies never reach the next call") {
    if (!e2e::open_port(ctx, e2e::PORT_READER_A)) return;
    for (const e2e::DrainCase& c : e2e::drain_cases()) e2e::run_case(ctx, c);
    ctx.checks.expect_eq(ctx.lib.close_com(), RC_OK, "close_com");
}
