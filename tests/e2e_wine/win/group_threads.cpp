// Two threads on one port: one loops control calls, one loops span reads.
// The library's lock makes them take turns call by call, so every result is
// right, only whole calls reach the line, and the line is free at once
// afterwards.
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

// Runs both loops at once. The loops stop calling at the run limit, and no
// call takes more than a few seconds; a thread still running well after
// that is stopped, so that nothing outlives the runs it writes to.
bool run_both(Context& ctx, ThreadRun& control, ThreadRun& span) {
    control.start = span.start = GetTickCount();
    HANDLE threads[2] = {CreateThread(nullptr, 0, control_thread, &control, 0, nullptr),
                         CreateThread(nullptr, 0, span_thread, &span, 0, nullptr)};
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

}  // namespace
}  // namespace e2e

E2E_GROUP(threads, "two threads, control calls and span reads: right results, whole calls, a free line after") {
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
    ctx.checks.expect_eq(ctx.lib.close_com(), RC_OK, "close_com");
}
