// A reply that comes after the library stopped waiting for it: the library
// resynchronises before its next request, so no later read takes that reply
// for its own. Run paced too, where the late reply trickles in at 9600 baud.
#include "card_sim.h"
#include "line_plans.h"
#include "memory_helpers.h"
#include "scenario.h"
#include "tavrix_protocol.h"

namespace e2e {
namespace {

namespace plan = line_plan;

// Slack above a deadline for a busy machine and Wine's coarse tick counter.
constexpr DWORD SLACK = 300;

// A 24C64 whose pieces at the reads' addresses all differ.
bool prepare_card(Context& ctx) {
    const uint32_t first = plan::LATE_FIRST_ADDRESS;
    const uint32_t length = plan::LATE_READS * plan::LATE_READ_BYTES;
    const Bytes bytes = plan::pattern(first, length);
    if (!insert_card(ctx, ctx.reader_a, "24c64") || !set_card_memory(ctx, ctx.reader_a, first, bytes))
        return false;
    std::optional<Bytes> card = card_memory(ctx, ctx.reader_a, first, length);
    if (!card || !expect_bytes(ctx.checks, *card, bytes, "the card holds the pattern at 1024 to 1343"))
        return false;
    bool distinct = true;
    for (uint32_t a = 0; a < plan::LATE_READS; ++a)
        for (uint32_t b = a + 1; b < plan::LATE_READS; ++b)
            distinct = distinct && plan::pattern(plan::late_read_address(a), plan::LATE_READ_BYTES) !=
                                       plan::pattern(plan::late_read_address(b), plan::LATE_READ_BYTES);
    return ctx.checks.expect(distinct, "the ten pieces read differ from each other");
}

void run_delay(Context& ctx, uint32_t delay_ms) {
    const std::string fault = "delay:" + std::to_string(delay_ms);
    if (!settle_line(ctx) || !clear_frames(ctx, ctx.reader_a) || !queue_fault(ctx, ctx.reader_a, fault))
        return;
    std::vector<GuardedBuffer> buffers(plan::LATE_READS, GuardedBuffer(plan::LATE_READ_BYTES));
    std::vector<int32_t> results(plan::LATE_READS, -1);
    std::vector<DWORD> took(plan::LATE_READS, 0);
    for (uint32_t i = 0; i < plan::LATE_READS; ++i)
        took[i] = elapsed_ms([&] {
            results[i] = ctx.lib.rd_str(0, static_cast<int32_t>(plan::late_read_address(i)),
                                        plan::LATE_READ_BYTES, buffers[i].bytes());
        });
    for (uint32_t i = 0; i < plan::LATE_READS; ++i)
        ctx.checks.note(fault + ": read " + std::to_string(i) + " returned " + std::to_string(results[i]) +
                        " after " + std::to_string(took[i]) + " ms");

    // Whatever a read returns, success means the card's bytes at its own
    // address, and a failure leaves the buffer as it was.
    for (uint32_t i = 0; i < plan::LATE_READS; ++i) {
        const uint32_t address = plan::late_read_address(i);
        const std::string what = fault + ": read " + std::to_string(i) + " at " + std::to_string(address);
        if (results[i] == RC_OK)
            expect_buffer(ctx.checks, buffers[i], plan::pattern(address, plan::LATE_READ_BYTES),
                          what + " gives the card's bytes there");
        else
            expect_buffer(ctx.checks, buffers[i], {}, what + " failed and left the buffer untouched");
    }
    // The late reply's read gives up at the first-byte deadline; every later
    // read succeeds, read 1 after its resync, which waits only for the late
    // reply and its own echo and runs into no deadline.
    ctx.checks.expect_eq(results[0], RC_LINK, fault + ": read 0 gives 4");
    ctx.checks.expect_between(took[0], tavrix::FIRST_BYTE_DEADLINE_MS, tavrix::FIRST_BYTE_DEADLINE_MS + SLACK,
                              fault + ": read 0 returns at the first-byte deadline (ms)");
    for (uint32_t i = 1; i < plan::LATE_READS; ++i)
        ctx.checks.expect_eq(results[i], RC_OK, fault + ": read " + std::to_string(i) + " gives 0");
    ctx.checks.expect_between(took[1], 0, tavrix::FIRST_BYTE_DEADLINE_MS - 1,
                              fault + ": read 1 and its resync run into no deadline (ms)");

    // The late reply did come, and the resync's echo swallowed it.
    bool read = false;
    const std::vector<Frame> frames = frames_seen(ctx, ctx.reader_a, &read);
    if (!read) return;
    const std::vector<Bytes> expected = plan::late_reply_requests(SETTLE_ECHO);
    ctx.checks.expect_eq(describe(only(frames, Direction::host)), describe(expected),
                         fault + ": read 0, the resync echo, reads 1 to 9, each once");
    ctx.checks.expect_eq(static_cast<int64_t>(only(frames, Direction::reader).size()),
                         static_cast<int64_t>(expected.size()), fault + ": the reader answered every request");
    ctx.checks.expect(only(frames, Direction::junk).empty(), fault + ": no junk on the line");
    ctx.checks.expect_eq(ctx.lib.inquire(0), RC_INQUIRE_OK, fault + ": inquire afterwards");
}

}  // namespace
}  // namespace e2e

E2E_GROUP(late_reply, "a reply after the deadline: read 0 gives 4, the resync swallows it, reads 1-9 get their bytes") {
    if (!e2e::prepare_card(ctx) || !e2e::open_port(ctx, e2e::PORT_READER_A)) return;
    ctx.checks.expect_eq(ctx.lib.power_on(), RC_OK, "power_on");
    ctx.checks.expect_eq(ctx.lib.sele_card(tavrix::CARD_24C64), RC_OK, "sele_card(27)");
    for (uint32_t delay_ms : e2e::line_plan::LATE_DELAYS_MS) e2e::run_delay(ctx, delay_ms);
    ctx.checks.expect_eq(ctx.lib.close_com(), RC_OK, "close_com");
}
