// Broken, late and silent replies: the code each call returns, and when.
#include <functional>

#include "scenario.h"
#include "tavrix_protocol.h"

namespace e2e {
namespace {

using Call = std::function<int32_t(Library&)>;

constexpr DWORD FIRST = tavrix::FIRST_BYTE_DEADLINE_MS;
constexpr DWORD NEXT = tavrix::NEXT_BYTE_DEADLINE_MS;
// Slack for a busy machine above each deadline; the waits themselves are
// busy polls, so they do not end early.
constexpr DWORD SLACK = 300;

struct Timing {
    DWORD low;
    DWORD high;
};
constexpr Timing AT_ONCE{0, SLACK};
constexpr Timing AFTER_FIRST_DEADLINE{FIRST, FIRST + SLACK};
constexpr Timing AFTER_NEXT_DEADLINE{NEXT, NEXT + SLACK};

struct FaultCase {
    std::string fault;
    const char* call_name;
    Call call;
    int32_t expected;
    Timing timing;
    DWORD settle_ms;  // until every byte the simulator still sends has come
};

const Call power_on = [](Library& l) { return l.power_on(); };
const Call hand_shake = [](Library& l) { return l.hand_shake(); };
const Call chkcom_05 = [](Library& l) { return l.chkcom(0x05); };
const Call sele_card_42 = [](Library& l) { return l.sele_card(tavrix::CARD_4442); };

std::vector<FaultCase> fault_cases() {
    Bytes wrong_pattern(tavrix::HANDSHAKE_PATTERN, tavrix::HANDSHAKE_PATTERN + 4);
    wrong_pattern[3] ^= 0x01;
    return {
        {"silent", "hand_shake", hand_shake, RC_LINK, AFTER_FIRST_DEADLINE, 0},
        {"silent", "power_on", power_on, RC_LINK, AFTER_FIRST_DEADLINE, 0},
        {"delay:1500", "power_on", power_on, RC_LINK, AFTER_FIRST_DEADLINE, 800},
        {"delay:600", "chkcom(0x05)", chkcom_05, RC_OK, {550, FIRST}, 0},
        {"badcheck", "power_on", power_on, RC_VERIFY, AT_ONCE, 0},
        {"badcheck", "chkcom(0x05)", chkcom_05, RC_VERIFY, AT_ONCE, 0},
        {"badcheck", "hand_shake", hand_shake, RC_VERIFY, AT_ONCE, 0},
        {"status2", "power_on", power_on, RC_LINK, AT_ONCE, 0},
        {"status2", "hand_shake", hand_shake, RC_LINK, AT_ONCE, 0},
        {"badlead", "sele_card(42)", sele_card_42, RC_LINK, AT_ONCE, 0},
        {"badlead", "hand_shake", hand_shake, RC_LINK, AT_ONCE, 0},
        {junk_fault({0xFF}), "power_on", power_on, RC_LINK, AT_ONCE, 0},
        // A data reply where a result reply belongs.
        {junk_fault(data_reply({0x11})), "power_on", power_on, RC_LINK, AT_ONCE, 0},
        // Well-formed replies with the wrong content.
        {junk_fault(data_reply({0x06})), "chkcom(0x05)", chkcom_05, RC_VERIFY, AT_ONCE, 0},
        {junk_fault(data_reply(wrong_pattern)), "hand_shake", hand_shake, RC_VERIFY, AT_ONCE, 0},
        // Replies that stop: the wait for the missing byte is the short one.
        {"cut:1", "power_on", power_on, RC_LINK, AFTER_NEXT_DEADLINE, 0},
        {"cut:3", "power_on", power_on, RC_LINK, AFTER_NEXT_DEADLINE, 0},
        {"cut:6", "hand_shake", hand_shake, RC_LINK, AFTER_NEXT_DEADLINE, 0},
        // Slow lines: gaps under the byte deadline are fine, over it fail.
        {"gap:40", "hand_shake", hand_shake, RC_OK, {3 * 40, 7 * 40 + 3 * SLACK}, 0},
        {"gap:250", "power_on", power_on, RC_LINK, AFTER_NEXT_DEADLINE, 800},
    };
}

void run_case(Context& ctx, const FaultCase& c) {
    std::string name = std::string(c.call_name) + " with " + c.fault;
    if (!queue_fault(ctx, ctx.reader_a, c.fault)) return;
    int32_t result = -1;
    DWORD took = elapsed_ms([&] { result = c.call(ctx.lib); });
    ctx.checks.expect_eq(result, c.expected, name + ": result");
    ctx.checks.expect_between(took, c.timing.low, c.timing.high, name + ": ms until it returns");
    Sleep(c.settle_ms + LINE_QUIET_MS);
    // Whatever the broken reply left behind, the next exchange is clean.
    ctx.checks.expect_eq(ctx.lib.inquire(0), RC_INQUIRE_OK, "inquire after " + name);
}

}  // namespace
}  // namespace e2e

E2E_GROUP(faults, "result codes and timing of broken, late and silent replies") {
    if (!e2e::open_port(ctx, e2e::PORT_READER_A)) return;
    for (const e2e::FaultCase& c : e2e::fault_cases()) e2e::run_case(ctx, c);
    ctx.checks.expect_eq(ctx.lib.close_com(), RC_OK, "close_com");
}
