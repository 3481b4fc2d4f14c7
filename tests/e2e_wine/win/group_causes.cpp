// Why a call failed (tavrix_last_error) and what a result means
// (tavrix_result_text), through the DLL against the simulator: a few of the
// transport's causes, a success that clears them, and each thread's own,
// also for more threads than the DLL keeps at once when each has ended.
#include <string>

#include "scenario.h"
#include "tavrix_protocol.h"

namespace e2e {
namespace {

std::string last_error(Library& lib) {
    char text[512];
    const int32_t length = lib.tavrix_last_error(text, sizeof text);
    return length >= 0 && length < static_cast<int32_t>(sizeof text) ? std::string(text) : "(too long)";
}

struct CauseCase {
    std::string fault;
    const char* call_name;
    int32_t (*call)(Library&);
    int32_t expected;
    std::string cause;
};

void check_causes(Context& ctx) {
    const CauseCase cases[] = {
        {"silent", "power_on", [](Library& l) { return l.power_on(); }, RC_LINK,
         "power_on: POWER on: no reply within 1000 ms"},
        {"cut:3", "power_on", [](Library& l) { return l.power_on(); }, RC_LINK,
         "power_on: POWER on: the reply stopped after 3 of 4 bytes"},
        {"badcheck", "chkcom", [](Library& l) { return l.chkcom(0x05); }, RC_VERIFY,
         "chkcom: ECHO value 0x05: the reply came whole, but its check byte is wrong: noise on the line, or the "
         "wrong speed"},
        {junk_fault(result_reply(0x57)), "sele_card", [](Library& l) { return l.sele_card(tavrix::CARD_4442); },
         0x57, "sele_card: SELECT card type 42: the reader refused the command: result byte 0x57"},
    };
    for (const CauseCase& c : cases) {
        const std::string name = std::string(c.call_name) + " with " + c.fault;
        if (!queue_fault(ctx, ctx.reader_a, c.fault)) return;
        ctx.checks.expect_eq(c.call(ctx.lib), c.expected, name + ": result");
        ctx.checks.expect_eq(last_error(ctx.lib), c.cause, name + ": tavrix_last_error");
        if (!settle_line(ctx)) return;
        // A success clears it.
        ctx.checks.expect_eq(ctx.lib.inquire(0), RC_INQUIRE_OK, "inquire after " + name);
        ctx.checks.expect_eq(last_error(ctx.lib), std::string(), "no cause after the inquire that followed " + name);
    }
    ctx.checks.expect_eq(std::string(ctx.lib.tavrix_result_text(0x57)),
                         std::string("the reader refused the command: result byte 0x57"),
                         "tavrix_result_text of a reader's byte");
    ctx.checks.expect_eq(std::string(ctx.lib.tavrix_result_text(RC_INQUIRE_OK)),
                         std::string("success of inquire: the reader answers"), "tavrix_result_text of 100");
}

struct ThreadRun {
    Library* lib;
    std::string cause;
};

DWORD WINAPI fail_an_open(LPVOID parameter) {
    ThreadRun* run = static_cast<ThreadRun*>(parameter);
    run->lib->init_com(8);
    run->cause = last_error(*run->lib);
    return 0;
}

// Each thread's cause is its own; one that ended gives its place back, so
// many threads in turn each keep theirs.
void check_threads(Context& ctx) {
    queue_fault(ctx, ctx.reader_a, "silent");
    ctx.lib.power_on();
    const std::string own = last_error(ctx.lib);
    const std::string other = "init_com: port index 8 names no port: the library serves 0 to 7 (COM1 to COM8)";
    for (int i = 0; i < 100; ++i) {
        ThreadRun run{&ctx.lib, ""};
        HANDLE thread = CreateThread(nullptr, 0, fail_an_open, &run, 0, nullptr);
        if (!ctx.checks.expect(thread != nullptr, "a thread starts")) return;
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        if (!ctx.checks.expect_eq(run.cause, other, "thread " + std::to_string(i) + " keeps its own cause")) return;
    }
    ctx.checks.expect_eq(last_error(ctx.lib), own, "this thread's cause stays its own");
    settle_line(ctx);
}

}  // namespace
}  // namespace e2e

E2E_GROUP(causes, "why calls failed and results in words: tavrix_last_error, tavrix_result_text") {
    if (!e2e::open_port(ctx, e2e::PORT_READER_A)) return;
    e2e::check_causes(ctx);
    e2e::check_threads(ctx);
    ctx.checks.expect_eq(ctx.lib.close_com(), RC_OK, "close_com");
}
