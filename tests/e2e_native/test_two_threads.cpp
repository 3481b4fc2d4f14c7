// Two threads on one port: one loops control calls, one loops span reads.
// The library's lock makes them take turns call by call, so every result is
// right, only whole calls reach the line, and the line is free at once
// afterwards. And the lock is fair: a thread that loops calls keeps another
// thread's single call waiting only for the calls queued before it.
#include <chrono>
#include <iostream>
#include <thread>

#include "harness/frame_record.h"
#include "harness/library_fixture.h"
#include "line_plans.h"

using namespace e2e;
namespace plan = e2e::line_plan;

namespace {

using Clock = std::chrono::steady_clock;

// The exports, as the plans call them.
struct Exports {
    int32_t chkcom(int32_t value) { return ::chkcom(value); }
    int32_t sele_card(int32_t type) { return ::sele_card(type); }
    int32_t power_on() { return ::power_on(); }
    int32_t inquire(int32_t device) { return ::inquire(device); }
    int32_t rd_str(int32_t zone, int32_t address, int32_t count, unsigned char* buffer) {
        return ::rd_str(zone, address, count, buffer);
    }
};

void pause_between_calls() { std::this_thread::sleep_for(std::chrono::microseconds(plan::THREAD_PAUSE_US)); }

}  // namespace

class TwoThreadsTest : public LibraryTest {};

TEST_F(TwoThreadsTest, ControlCallsAndSpanReadsTakeTurnsWholeCallByWholeCall) {
    start_reader("24c64");
    reader().control("setmem 0 " + plan::packed_hex(plan::pattern(0, plan::SPAN_AREA_BYTES)));
    ASSERT_EQ(init_com(slot().index()), RC_OK);
    ASSERT_EQ(power_on(), RC_OK);
    ASSERT_EQ(sele_card(tavrix::CARD_24C64), RC_OK);
    reader().control("clear");

    const Clock::time_point start = Clock::now();
    const auto go_on = [start] { return Clock::now() - start < std::chrono::milliseconds(plan::THREAD_RUN_LIMIT_MS); };
    plan::ThreadOutcome control, span;
    std::thread control_thread([&] {
        Exports calls;
        control = plan::control_loop(calls, pause_between_calls, go_on);
    });
    std::thread span_thread([&] {
        Exports calls;
        span = plan::span_loop(calls, pause_between_calls, go_on);
    });
    control_thread.join();
    span_thread.join();
    EXPECT_EQ(control.made, plan::THREAD_CALLS) << "control calls made within " << plan::THREAD_RUN_LIMIT_MS << " ms";
    EXPECT_EQ(span.made, plan::THREAD_CALLS) << "span reads made within " << plan::THREAD_RUN_LIMIT_MS << " ms";
    EXPECT_EQ(control.wrong, 0u) << control.first_wrong;
    EXPECT_EQ(span.wrong, 0u) << span.first_wrong;

    // Every request whole and every call's requests together, one reply each.
    const std::vector<LineFrame> record = frame_record(reader());
    const auto requests = frames_of(record, 'H');
    const plan::InterleavingReport report = plan::match_whole_calls(requests, plan::THREAD_CALLS);
    EXPECT_EQ(report.error, "");
    if (report.error.empty()) {
        EXPECT_GE(report.switches, plan::THREAD_CALLS / 10) << "the threads' calls must meet on the line";
    }
    EXPECT_EQ(frames_of(record, 'R').size(), requests.size());
    EXPECT_TRUE(frames_of(record, 'J').empty());
    std::cout << requests.size() << " requests; the line went from one thread's calls to the other's "
              << report.switches << " times\n";

    // Nothing piled up: one call right after is answered at once, alone.
    reader().control("clear");
    const Clock::time_point asked = Clock::now();
    EXPECT_EQ(inquire(0), RC_INQUIRE_OK);
    EXPECT_LT(Clock::now() - asked, std::chrono::milliseconds(200));
    const std::vector<plan::FrameBytes> alone = {plan::control_request({plan::ControlCall::inquire, 0})};
    EXPECT_EQ(frames_of(frame_record(reader()), 'H'), alone);
}

TEST_F(TwoThreadsTest, ASingleCallWaitsOnlyForTheCallsQueuedBeforeIt) {
    start_reader("24c64");
    reader().control("setmem 0 " + plan::packed_hex(plan::pattern(0, plan::SPAN_AREA_BYTES)));
    ASSERT_EQ(init_com(slot().index()), RC_OK);
    ASSERT_EQ(power_on(), RC_OK);
    ASSERT_EQ(sele_card(tavrix::CARD_24C64), RC_OK);

    for (uint32_t round = 0; round < plan::FAIR_ROUNDS; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        plan::FairShare share;
        plan::ThreadOutcome loop;
        plan::FairOutcome singles;
        std::thread loop_thread([&] {
            Exports calls;
            loop = plan::fair_loop(calls, share);
        });
        std::thread single_thread([&] {
            Exports calls;
            singles = plan::fair_single_calls(calls, share);
        });
        loop_thread.join();
        single_thread.join();
        EXPECT_EQ(singles.made, plan::FAIR_SINGLE_CALLS);
        EXPECT_EQ(singles.wrong, 0u) << singles.first_wrong;
        EXPECT_EQ(loop.wrong, 0u) << loop.first_wrong;
        EXPECT_LT(loop.made, plan::FAIR_LOOP_LIMIT) << "the single calls never got their turn";
        EXPECT_LE(singles.median_wait(), plan::FAIR_WAIT_BOUND) << "span reads that ended while a typical chkcom waited";
        std::cout << singles.median_wait() << " span reads ended while a typical chkcom waited, at most "
                  << singles.longest_wait() << "; " << loop.made << " span reads in all\n";
    }
}
