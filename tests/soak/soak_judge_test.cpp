// The soak's judgement by results: what it lets pass as a failure and what
// it counts as a wrong result, on a made-up card and caller buffer.
#include <gtest/gtest.h>

#include "soak_judge.h"
#include "tavrix.h"

namespace soak {
namespace {

Card card_with(uint8_t fill) {
    Card card;
    card.memory.fill(fill);
    card.security = {0x07, 1, 2, 3};
    card.protection.fill(1);
    return card;
}

// A read of two bytes that the fault-free call answers with 11 22, and a
// write of two bytes at 100 that the fault-free call leaves on the card.
TEST(SoakJudge, OnlyASuccessIsHeldToTheFaultFreeCall) {
    const Card before = card_with(0xAA);
    Card written = before;
    written.memory[100] = 0x5A;
    written.memory[101] = 0x5B;
    Card half = before;
    half.memory[100] = 0x5A;
    Card stray = before;
    stray.memory[7] = 0x01;
    Card security_changed = before;
    security_changed.security[0] = 0x06;
    const Expected read_ok{RC_OK, {0x11, 0x22}};
    const Expected write_ok{RC_OK, {}};
    const Expected refused{0x55, {}};
    struct Case {
        const char* name;
        int32_t result;
        Expected clean;
        Card clean_card;
        Card actual;
        Bytes in_buffer;  // what the call left in its two bytes
        bool wrong, card_change;
    };
    const Case cases[] = {
        {"read, right data", RC_OK, read_ok, before, before, {0x11, 0x22}, false, false},
        {"read, data of another address", RC_OK, read_ok, before, before, {0x11, 0x23}, true, false},
        {"read failed, buffer touched", RC_LINK, read_ok, before, before, {0x11, 0xEE}, false, false},
        {"write with its bytes on the card", RC_OK, write_ok, written, written, {0xEE, 0xEE}, false, false},
        {"write without its bytes on the card", RC_OK, write_ok, written, before, {0xEE, 0xEE}, true, false},
        {"write half done, reported done", RC_OK, write_ok, written, half, {0xEE, 0xEE}, true, false},
        {"write half done, failed", RC_LINK, write_ok, written, half, {0xEE, 0xEE}, false, false},
        {"write failed, another byte changed", RC_LINK, write_ok, written, stray, {0xEE, 0xEE}, false, true},
        {"write failed, security changed", RC_VERIFY, write_ok, written, security_changed, {0xEE, 0xEE}, false, true},
        {"refused write reported done", RC_OK, refused, before, before, {0xEE, 0xEE}, true, false},
        {"refused write, its refusal", 0x55, refused, before, before, {0xEE, 0xEE}, false, false},
        {"refused write, its refusal, card written", 0x55, refused, before, written, {0xEE, 0xEE}, true, false},
        {"stale refusal byte", 0x64, write_ok, written, before, {0xEE, 0xEE}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CallerBuffer buffer(2);
        buffer.data()[0] = c.in_buffer[0];
        buffer.data()[1] = c.in_buffer[1];
        const Verdict v = judge_by_results(c.result, c.clean, c.clean_card, before, c.actual, buffer, {});
        EXPECT_EQ(v.wrong_result, c.wrong);
        EXPECT_EQ(v.card_change, c.card_change);
        EXPECT_FALSE(v.guard_violation);
        EXPECT_EQ(v.problems.empty(), !c.wrong && !c.card_change) << v.problems;
    }
}

TEST(SoakJudge, AFailureMustNotWritePastTheBuffer) {
    const Card card = card_with(0xAA);
    CallerBuffer buffer(2);
    buffer.data()[2] = 0x00;  // the first guard byte
    const Verdict v = judge_by_results(RC_LINK, {RC_OK, {0x11, 0x22}}, card, card, card, buffer, {});
    EXPECT_TRUE(v.guard_violation);
    EXPECT_FALSE(v.wrong_result);
}

}  // namespace
}  // namespace soak
