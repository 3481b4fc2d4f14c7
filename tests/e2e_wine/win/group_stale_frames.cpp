// Whole frames that are not the request's reply, run paced too: a stale
// frame ahead of a reply costs only the call that took it, a write whose
// header got a stale acknowledgement sends no data, card data holding the
// resync's echo reply does not fool the resync, and a late reply on one of
// two readers stays with that reader while the host switches g_hCom.
#include "card_sim.h"
#include "scenario.h"
#include "stale_frame_plans.h"
#include "tavrix_protocol.h"

namespace e2e {
namespace {

namespace plan = stale_plan;

// The DLL's exports and g_hCom, as the plans call them.
struct Exports {
    Library& lib;
    int32_t rd_str(int32_t zone, int32_t address, int32_t count, unsigned char* buffer) {
        return lib.rd_str(zone, address, count, buffer);
    }
    int32_t rd_asc(int32_t zone, int32_t address, int32_t count, char* text) {
        return lib.rd_asc(zone, address, count, text);
    }
    int32_t wr_str(int32_t zone, int32_t address, int32_t count, const unsigned char* data) {
        return lib.wr_str(zone, address, count, data);
    }
    int32_t csc_4442(int32_t device, int32_t length, const char* code) { return lib.csc_4442(device, length, code); }
    int32_t inquire(int32_t device) { return lib.inquire(device); }
    int32_t power_on() { return lib.power_on(); }
    int32_t sele_card(int32_t type) { return lib.sele_card(type); }
    void set_handle(void* handle) { *lib.g_hCom = handle; }
};

// A simulator's control channel as the plans use it.
struct PlanReader {
    Context& ctx;
    SimControl& sim;
    bool command(const std::string& line) { return sim_command(ctx, sim, line); }
    std::optional<plan::FrameBytes> memory(uint32_t address, uint32_t length) {
        return card_memory(ctx, sim, address, length);
    }
};

void report(Context& ctx, const std::string& what, const plan::Outcome& outcome) {
    for (const std::string& note : outcome.notes) ctx.checks.note(what + ": " + note);
    for (const std::string& wrong : outcome.wrong) ctx.checks.fail(what, wrong);
    ctx.checks.expect(outcome.wrong.empty(), what + ": every result right");
}

bool open_24c64(Context& ctx, SimControl& sim, int32_t port) {
    if (!insert_card(ctx, sim, "24c64") || !open_port(ctx, port)) return false;
    return ctx.checks.expect_eq(ctx.lib.power_on(), RC_OK, "power_on") &&
           ctx.checks.expect_eq(ctx.lib.sele_card(tavrix::CARD_24C64), RC_OK, "sele_card(27)");
}

}  // namespace
}  // namespace e2e

E2E_GROUP(stale_frames, "a stale frame ahead of a reply, a stale acknowledgement of a write, echo bytes in card data") {
    using namespace e2e;
    Exports calls{ctx.lib};
    PlanReader reader{ctx, ctx.reader_a};
    if (!open_24c64(ctx, ctx.reader_a, PORT_READER_A)) return;
    report(ctx, "rd_str after a stale acknowledgement",
           plan::stale_frame_reads(calls, reader, plan::STALE_ACK, false, plan::STALE_READS, RC_LINK));
    report(ctx, "rd_str after a stale result with a bad check",
           plan::stale_frame_reads(calls, reader, plan::STALE_BAD_RESULT, false, plan::STALE_READS, RC_VERIFY));
    report(ctx, "rd_asc after a stale acknowledgement",
           plan::stale_frame_reads(calls, reader, plan::STALE_ACK, true, plan::STALE_TEXT_READS, RC_LINK));
    report(ctx, "echo reply in card data", plan::echo_reply_in_card_data(calls, reader));
    ctx.checks.expect_eq(ctx.lib.close_com(), RC_OK, "close_com");

    if (!insert_card(ctx, ctx.reader_a, "4442") || !open_port(ctx, PORT_READER_A)) return;
    report(ctx, "writes after a stale acknowledgement", plan::stale_ack_writes(calls, reader));
    ctx.checks.expect_eq(ctx.lib.close_com(), RC_OK, "close_com");
}

E2E_GROUP(two_readers, "a late reply on reader 1 stays there while the host reads on reader 2 in between") {
    using namespace e2e;
    Exports calls{ctx.lib};
    PlanReader first{ctx, ctx.reader_a};
    const plan::FrameBytes card = plan::pattern(0, plan::TWO_READER_BYTES);
    if (!open_24c64(ctx, ctx.reader_a, PORT_READER_A)) return;
    void* first_handle = ctx.lib.hcom();
    if (!open_24c64(ctx, ctx.reader_b, PORT_READER_B)) return;
    void* second_handle = ctx.lib.hcom();
    if (!set_card_memory(ctx, ctx.reader_a, 0, card) || !set_card_memory(ctx, ctx.reader_b, 0, card) ||
        !clear_frames(ctx, ctx.reader_b))
        return;
    report(ctx, "two readers", plan::late_reply_on_one_of_two(calls, first, first_handle, second_handle));
    // Reader 2's line never misbehaved: no resynchronising echo reached it.
    bool read = false;
    const std::vector<Frame> frames = frames_seen(ctx, ctx.reader_b, &read);
    bool echo_seen = false;
    for (const Bytes& frame : only(frames, Direction::host))
        echo_seen = echo_seen || (frame.size() > 1 && frame[1] == tavrix::CMD_ECHO);
    ctx.checks.expect(read && !echo_seen, "reader 2 got no resynchronising echo");
    calls.set_handle(second_handle);
    ctx.checks.expect_eq(ctx.lib.close_com(), RC_OK, "close_com of reader 2");
    calls.set_handle(first_handle);
    ctx.checks.expect_eq(ctx.lib.close_com(), RC_OK, "close_com of reader 1");
}
