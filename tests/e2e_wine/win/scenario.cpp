/*
 * Shared steps for the scenario groups: a step that fails is recorded as a failed check and also
 * reported to the caller, which can then stop. Request comparisons cover the record since the last
 * clear, so clear_frames goes before the calls under test.
 */
#include "scenario.h"

#include "tavrix_protocol.h"

namespace e2e {

std::vector<Group>& registered_groups() {
    // Built on the first call, so registrations made during static initialisation find it ready
    // whatever order the source files start in.
    static std::vector<Group> groups;
    return groups;
}

bool open_port(Context& ctx, int32_t index) {
    return ctx.checks.expect_eq(
        ctx.lib.init_com(index), RC_OK,
        "init_com(" + std::to_string(index) + ") opens COM" + std::to_string(index + 1));
}

bool clear_frames(Context& ctx, SimControl& sim) {
    ControlAnswer answer = sim.command("clear");
    if (!answer.ok) ctx.checks.fail("clear the frame record on " + sim.port_name(), answer.error);
    return answer.ok;
}

Bytes resync_after_settle() {
    // 0x5C + 1 = 0x5D, which holds only while settle_line's echo is the last one sent.
    return request(tavrix::CMD_ECHO, {static_cast<uint8_t>(SETTLE_ECHO + 1)});
}

bool settle_line(Context& ctx) {
    return ctx.checks.expect_eq(ctx.lib.chkcom(SETTLE_ECHO), RC_OK, "a good exchange settles the line");
}

bool queue_fault(Context& ctx, SimControl& sim, const std::string& kind) {
    ControlAnswer answer = sim.command("fault " + kind);
    if (!answer.ok) ctx.checks.fail("queue fault " + kind + " on " + sim.port_name(), answer.error);
    return answer.ok;
}

std::vector<Frame> frames_seen(Context& ctx, SimControl& sim, bool* ok) {
    bool read = false;
    std::vector<Frame> frames = sim.frames(&read);
    if (!read)
        ctx.checks.fail("read the frame record on " + sim.port_name(), "no well-formed answer");
    if (ok != nullptr) *ok = read;
    return frames;
}

bool expect_requests(Context& ctx, SimControl& sim, const std::vector<Bytes>& expected,
                     const std::string& name) {
    bool read = false;
    std::vector<Frame> frames = frames_seen(ctx, sim, &read);
    // The failed read is already a failed check, and a partial list would only add a misleading
    // mismatch.
    if (!read) return false;
    return ctx.checks.expect_eq(describe(only(frames, Direction::host)), describe(expected), name);
}

}  // namespace e2e
