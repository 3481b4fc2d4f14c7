// Two threads on one port: one loops control calls, one loops span reads.
// The library's lock makes them take turns call by call, so every result is
// right, only whole calls reach the line, and the line is free at once
// afterwards. And the lock is fair: a thread that loops calls keeps another
// thread's single call waiting only for the calls queued before it.
#include "card_sim.h"
#include "line_plans.h"
#include "scenario.h"
#include "tavrix_protocol.h"

namespace e2e {
namespace {

namespace plan = line_plan;

// One thread's loop: the library, when the run started, what it saw.
struct ThreadRun {
    Library* lib = nullptr;
    DWORD start = 0;
    plan::ThreadOutcome outcome;
};

// The pause between a thread's calls, spun on the performance counter:
// Sleep cannot wait less than a millisecond.
void pause_between_calls() {
    LARGE_INTEGER frequency, start, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    const LONGLONG ticks = frequency.QuadPart * plan::THREAD_PAUSE_US / 1000000;
    do {
        QueryPerformanceCounter(&now);
    } while (now.QuadPart - start.QuadPart < ticks);
}

DWORD WINAPI control_thread(LPVOID argument) {
    ThreadRun& run = *static_cast<ThreadRun*>(argument);
    run.outcome = plan::control_loop(*run.lib, pause_between_calls,
                                     [&run] { return GetTickCount() - run.start < plan::THREAD_RUN_LIMIT_MS; });
    return 0;
}

DWORD WINAPI span_thread(LPVOID argument) {
    ThreadRun& run = *static_cast<ThreadRun*>(argument);
    run.outcome = plan::span_loop(*run.lib, pause_between_calls,
                                  [&run] { return GetTickCount() - run.start < plan::THREAD_RUN_LIMIT_MS; });
    return 0;
}

// Runs two threads at once. The loops stop calling at their limits, and no
// call takes more than a few seconds; a thread still running well after
// that is stopped, so that nothing outlives the runs it writes to.
bool run_together(Context& ctx, LPTHREAD_START_ROUTINE first, void* first_run, LPTHREAD_START_ROUTINE second,
                  void* second_run) {
    HANDLE threads[2] = {CreateThread(nullptr, 0, first, first_run, 0, nullptr),
                         CreateThread(nullptr, 0, second, second_run, 0, nullptr)};
    bool ended = ctx.checks.expect(threads[0] != nullptr && threads[1] != nullptr, "both threads start");
    if (ended) {
        ended = ctx.checks.expect(
            WaitForMultipleObjects(2, threads, TRUE, plan::THREAD_RUN_LIMIT_MS + 30000) == WAIT_OBJECT_0,
            "both threads end");
        if (!ended)
            for (HANDLE thread : threads) TerminateThread(thread, 1);
    }
    for (HANDLE thread : threads)
        if (thread != nullptr) CloseHandle(thread);
    return ended;
}

bool run_both(Context& ctx, ThreadRun& control, ThreadRun& span) {
    control.start = span.start = GetTickCount();
    return run_together(ctx, control_thread, &control, span_thread, &span);
}

// The fair lock's run: one thread loops span reads, the other makes single
// chkcom calls between them.
struct FairRun {
    Library* lib = nullptr;
    plan::FairShare share;
    plan::ThreadOutcome loop;
    plan::FairOutcome singles;
};

DWORD WINAPI fair_loop_thread(LPVOID argument) {
    FairRun& run = *static_cast<FairRun*>(argument);
    run.loop = plan::fair_loop(*run.lib, run.share);
    return 0;
}

DWORD WINAPI fair_single_thread(LPVOID argument) {
    FairRun& run = *static_cast<FairRun*>(argument);
    run.singles = plan::fair_single_calls(*run.lib, run.share);
    return 0;
}

void check_whole_calls(Context& ctx) {
    bool read = false;
    const std::vector<Frame> frames = frames_seen(ctx, ctx.reader_a, &read);
    if (!read) return;
    const std::vector<Bytes> requests = only(frames, Direction::host);
    const plan::InterleavingReport report = plan::match_whole_calls(requests, plan::THREAD_CALLS);
    ctx.checks.expect(report.error.empty(), "every request is whole and every call's requests follow each other",
                      report.error);
    ctx.checks.note(std::to_string(requests.size()) + " requests; the line went from one thread's calls to the " +
                    "other's " + std::to_string(report.switches) + " times");
    if (report.error.empty())
        ctx.checks.expect_between(report.switches, plan::THREAD_CALLS / 10, 2 * plan::THREAD_CALLS,
                                  "the threads' calls met on the line (switches)");
    ctx.checks.expect_eq(static_cast<int64_t>(only(frames, Direction::reader).size()),
                         static_cast<int64_t>(requests.size()), "one reply for every request");
    ctx.checks.expect(only(frames, Direction::junk).empty(), "no junk on the line");
}

// Nothing piled up: one call right after is answered at once, alone.
void check_line_free(Context& ctx) {
    if (!clear_frames(ctx, ctx.reader_a)) return;
    int32_t result = -1;
    const DWORD took = elapsed_ms([&] { result = ctx.lib.inquire(0); });
    ctx.checks.expect_eq(result, RC_INQUIRE_OK, "inquire right after both threads stopped");
    ctx.checks.expect_between(took, 0, 200, "inquire is answered at once (ms)");
    expect_requests(ctx, ctx.reader_a, {plan::control_request({plan::ControlCall::inquire, 0})},
                    "inquire's request is the only one");
}

void check_fair_turns(Context& ctx) {
    for (uint32_t round = 0; round < plan::FAIR_ROUNDS; ++round) {
        const std::string in_round = " (round " + std::to_string(round) + ")";
        FairRun run;
        run.lib = &ctx.lib;
        if (!run_together(ctx, fair_loop_thread, &run, fair_single_thread, &run)) return;
        ctx.checks.expect_eq(run.singles.made, plan::FAIR_SINGLE_CALLS, "single chkcom calls made" + in_round);
        ctx.checks.expect(run.singles.wrong == 0, "every single chkcom gives 0" + in_round, run.singles.first_wrong);
        ctx.checks.expect(run.loop.wrong == 0, "every looping span read gives 0 and the card's bytes" + in_round,
                          run.loop.first_wrong);
        ctx.checks.expect(run.loop.made < plan::FAIR_LOOP_LIMIT, "the single calls got their turn" + in_round,
                          std::to_string(run.loop.made) + " span reads ran meanwhile");
        ctx.checks.expect_between(run.singles.median_wait(), 0, plan::FAIR_WAIT_BOUND,
                                  "span reads that ended while a typical chkcom waited, at most" + in_round);
        ctx.checks.note(std::to_string(run.singles.longest_wait()) + " span reads at most ended while one chkcom waited" +
                        in_round);
        ctx.checks.note(std::to_string(run.loop.made) + " span reads looped while " +
                        std::to_string(run.singles.made) + " single chkcom calls were made" + in_round);
    }
}

}  // namespace
}  // namespace e2e

E2E_GROUP(threads,
          "two threads, control calls and span reads: right results, whole calls, a free line after; a fair lock") {
    namespace plan = e2e::line_plan;
    if (!e2e::insert_card(ctx, ctx.reader_a, "24c64") ||
        !e2e::set_card_memory(ctx, ctx.reader_a, 0, plan::pattern(0, plan::SPAN_AREA_BYTES)) ||
        !e2e::open_port(ctx, e2e::PORT_READER_A))
        return;
    ctx.checks.expect_eq(ctx.lib.power_on(), RC_OK, "power_on");
    ctx.checks.expect_eq(ctx.lib.sele_card(tavrix::CARD_24C64), RC_OK, "sele_card(27)");
    if (!e2e::clear_frames(ctx, ctx.reader_a)) return;
    e2e::ThreadRun control, span;
    control.lib = span.lib = &ctx.lib;
    if (!e2e::run_both(ctx, control, span)) return;
    const std::string within = " within " + std::to_string(plan::THREAD_RUN_LIMIT_MS) + " ms";
    ctx.checks.expect_eq(control.outcome.made, plan::THREAD_CALLS, "control calls made" + within);
    ctx.checks.expect_eq(span.outcome.made, plan::THREAD_CALLS, "span reads made" + within);
    ctx.checks.expect(control.outcome.wrong == 0,
                      "every control call (chkcom of its value, sele_card, power_on, inquire) right",
                      std::to_string(control.outcome.wrong) + " wrong:" + control.outcome.first_wrong);
    ctx.checks.expect(span.outcome.wrong == 0,
                      "every span read of 32 to 100 bytes gives 0 and the card's bytes, nothing past them",
                      std::to_string(span.outcome.wrong) + " wrong:" + span.outcome.first_wrong);
    e2e::check_whole_calls(ctx);
    e2e::check_line_free(ctx);
    e2e::check_fair_turns(ctx);
    ctx.checks.expect_eq(ctx.lib.close_com(), RC_OK, "close_com");
}
