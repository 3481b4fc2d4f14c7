// The exact frames of every reader control call, and what each call makes
// of the reply.
#include <functional>

#include "scenario.h"
#include "tavrix_protocol.h"

namespace e2e {
namespace {

using Call = std::function<int32_t(Library&)>;

// An array passed as a pointer loses its length, so the callers hand over sizeof, which for bytes
// is the element count.
Bytes word(const uint8_t* bytes, size_t count) {
    return Bytes(bytes, bytes + count);
}

// With echo the reader sends the request's data back in a data reply and the call reports a fixed
// success code. With result the reader sends one byte, which the call returns unchanged.
enum class Reply { echo, result };

// request is the complete frame the call must put on the line, check byte included. echo_success
// is not read for result rows, which hold 0 there.
struct ControlCase {
    const char* name;
    Call call;
    Bytes request;
    Reply reply;
    int32_t echo_success;  // result of an echo-style call whose reply matched
};

// Wide arguments are cut to a byte: 0x1C3 goes out as C3, 300 (0x12C) as 2C, 0x1FE as FE.
// inquire(12345) must send 30 and dv_beep(999, 5) just the 5, so their first arguments must not
// reach the line.
std::vector<ControlCase> control_cases() {
    using namespace tavrix;
    return {
        {"hand_shake()", [](Library& l) { return l.hand_shake(); },
         request(CMD_HANDSHAKE, word(HANDSHAKE_PATTERN, sizeof HANDSHAKE_PATTERN)), Reply::echo,
         RC_OK},
        {"chkcom(0x5A)", [](Library& l) { return l.chkcom(0x5A); }, request(CMD_ECHO, {0x5A}),
         Reply::echo, RC_OK},
        {"chkcom(0x1C3) (low 8 bits)", [](Library& l) { return l.chkcom(0x1C3); },
         request(CMD_ECHO, {0xC3}), Reply::echo, RC_OK},
        {"inquire(12345)", [](Library& l) { return l.inquire(12345); }, request(CMD_ECHO, {30}),
         Reply::echo, RC_INQUIRE_OK},
        {"sele_card(42)", [](Library& l) { return l.sele_card(CARD_4442); },
         request(CMD_SELECT, {CARD_4442}), Reply::result, 0},
        {"sele_card(300) (low 8 bits)", [](Library& l) { return l.sele_card(300); },
         request(CMD_SELECT, {0x2C}), Reply::result, 0},
        {"power_on()", [](Library& l) { return l.power_on(); }, request(CMD_POWER, {POWER_ON_ARG}),
         Reply::result, 0},
        {"power_off()", [](Library& l) { return l.power_off(); },
         request(CMD_POWER, {POWER_OFF_ARG}), Reply::result, 0},
        {"turn_on(128)", [](Library& l) { return l.turn_on(TAVRIX_DEVICE_HANDLE); },
         request(CMD_POWER, {POWER_ON_ARG}), Reply::result, 0},
        {"turn_off(128)", [](Library& l) { return l.turn_off(TAVRIX_DEVICE_HANDLE); },
         request(CMD_POWER, {POWER_OFF_ARG}), Reply::result, 0},
        {"get_status(128, &out)",
         [](Library& l) {
             // The stored value is dropped, since run_case() compares the return value;
             // check_status_out_integer() looks at the out-integer.
             int32_t out = 0;
             return l.get_status(TAVRIX_DEVICE_HANDLE, &out);
         },
         request(CMD_POWER, {POWER_ON_ARG}), Reply::result, 0},
        {"get_status0(128, &out)",
         [](Library& l) {
             int32_t out = 0;
             return l.get_status0(TAVRIX_DEVICE_HANDLE, &out);
         },
         request(CMD_POWER, {POWER_ON_ARG}), Reply::result, 0},
        {"stop()", [](Library& l) { return l.stop(); },
         request(CMD_STOP, word(STOP_WORD, sizeof STOP_WORD)), Reply::result, 0},
        {"beep(5)", [](Library& l) { return l.beep(5); }, request(CMD_BEEP, {5}), Reply::result, 0},
        {"beep(0x1FE) (low 8 bits)", [](Library& l) { return l.beep(0x1FE); },
         request(CMD_BEEP, {0xFE}), Reply::result, 0},
        {"dv_beep(999, 5)", [](Library& l) { return l.dv_beep(999, 5); }, request(CMD_BEEP, {5}),
         Reply::result, 0},
        {"card_out()", [](Library& l) { return l.card_out(); },
         request(CMD_CARD_OUT, word(CARD_OUT_WORD, sizeof CARD_OUT_WORD)), Reply::result, 0},
        {"fuse()", [](Library& l) { return l.fuse(); },
         request(CMD_FUSE, word(FUSE_WORD, sizeof FUSE_WORD)), Reply::result, 0},
    };
}

// One call: exactly one request, the expected one, and a result that follows
// from the reply the simulator sent.
void run_case(Context& ctx, const ControlCase& c) {
    // Frames left from earlier calls would otherwise count as requests of this one.
    if (!clear_frames(ctx, ctx.reader_a)) return;
    int32_t result = c.call(ctx.lib);
    bool read = false;
    // read tells a failed fetch from an empty list; an empty list goes on to the checks, because
    // it means the call sent nothing.
    std::vector<Frame> frames = frames_seen(ctx, ctx.reader_a, &read);
    if (!read) return;
    std::string name = c.name;
    // Comparing the whole list as text also catches a second request, or a missing one, which
    // shows as (none).
    ctx.checks.expect_eq(describe(only(frames, Direction::host)), describe({c.request}),
                         name + " sends exactly its request");
    std::vector<Bytes> replies = only(frames, Direction::reader);
    if (!ctx.checks.expect_eq(static_cast<int64_t>(replies.size()), 1, name + " got one reply"))
        return;
    if (c.reply == Reply::echo) {
        // Strips lead, command and check byte: 80 01 5A 24 leaves 5A, which data_reply() wraps
        // again as the reader's answer.
        Bytes payload(c.request.begin() + 2, c.request.end() - 1);
        ctx.checks.expect_eq(to_hex(replies[0]), to_hex(data_reply(payload)),
                             name + " was answered with its echo");
        ctx.checks.expect_eq(result, c.echo_success, name + " result for a matching echo");
        return;
    }
    // The expected value comes from the reply on the line and not from a constant, so a refusal by
    // the simulator passes as long as the call returns that same byte.
    int reader_result = result_byte_of(replies[0]);
    if (!ctx.checks.expect(reader_result >= 0, name + " was answered with a result reply",
                           "reply [" + to_hex(replies[0]) + "]"))
        return;
    ctx.checks.expect_eq(result, reader_result, name + " returns the reader's result byte");
}

// The library's frames against literal bytes, in case a code in the shared
// header and the library's use of it went wrong together.
void check_literal_frames(Context& ctx) {
    struct Literal {
        const char* name;
        Call call;
        Bytes frame;
    };
    // The check bytes are written out as well: 80 07 05 adds up to 8C, and 73 completes it to FF.
    const Literal literals[] = {
        {"power_on()", [](Library& l) { return l.power_on(); }, {0x80, 0x03, 0x00, 0x7C}},
        {"power_off()", [](Library& l) { return l.power_off(); }, {0x80, 0x03, 0x01, 0x7B}},
        {"sele_card(42)", [](Library& l) { return l.sele_card(42); }, {0x80, 0x02, 0x2A, 0x53}},
        {"inquire(0)", [](Library& l) { return l.inquire(0); }, {0x80, 0x01, 0x1E, 0x60}},
        {"dv_beep(1, 5)", [](Library& l) { return l.dv_beep(1, 5); }, {0x80, 0x07, 0x05, 0x73}},
    };
    for (const Literal& literal : literals) {
        if (!clear_frames(ctx, ctx.reader_a)) return;
        literal.call(ctx.lib);
        expect_requests(ctx, ctx.reader_a, {literal.frame},
                        std::string(literal.name) + " on the wire");
    }
}

// A result byte chosen by the reader comes back unchanged from every call
// that reads a result reply.
void check_result_passthrough(Context& ctx) {
    constexpr uint8_t READER_RESULT = 0x37;
    for (const ControlCase& c : control_cases()) {
        if (c.reply != Reply::result) continue;
        // The fault is queued anew before each call, with its number in decimal: 0x37 becomes
        // result:55.
        if (!queue_fault(ctx, ctx.reader_a, "result:" + std::to_string(READER_RESULT))) return;
        ctx.checks.expect_eq(c.call(ctx.lib), READER_RESULT,
                             std::string(c.name) + " passes the reader's 0x37 through");
    }
}

// Echo calls make 10 of a result reply where they expected their echo.
void check_echo_answered_by_result(Context& ctx) {
    for (const ControlCase& c : control_cases()) {
        if (c.reply != Reply::echo) continue;
        // A result byte of 0 means success to the other calls, so getting 10 here shows that an
        // echo call judges the kind of reply and does not just pass the byte on.
        if (!queue_fault(ctx, ctx.reader_a, "result:0")) return;
        ctx.checks.expect_eq(c.call(ctx.lib), RC_VERIFY,
                             std::string(c.name) + " answered by a result reply gives 10");
    }
}

// get_status and get_status0 report power-on twice: result and out-integer.
void check_status_out_integer(Context& ctx) {
    using StatusCall = int32_t(TAVRIX_CALL*)(int32_t, int32_t*);
    const std::pair<const char*, StatusCall> calls[] = {{"get_status", ctx.lib.get_status},
                                                        {"get_status0", ctx.lib.get_status0}};
    struct Outcome {
        const char* fault;
        int32_t result;
        int32_t stored;
    };
    // Only result 0 stores 1. A reader result of 3 and a missing reply both store 0, and the
    // return value tells those two apart.
    const Outcome outcomes[] = {{"result:0", 0, 1}, {"result:3", 3, 0}, {"silent", RC_LINK, 0}};
    for (const auto& [name, call] : calls) {
        for (const Outcome& outcome : outcomes) {
            if (!settle_line(ctx) || !queue_fault(ctx, ctx.reader_a, outcome.fault)) return;
            // 77 is neither 0 nor 1, so a call that leaves the out-integer untouched fails the
            // check below.
            int32_t powered = 77;
            std::string what = std::string(name) + " with reply fault " + outcome.fault;
            ctx.checks.expect_eq(call(TAVRIX_DEVICE_HANDLE, &powered), outcome.result,
                                 what + ": result");
            ctx.checks.expect_eq(powered, outcome.stored, what + ": out-integer");
        }
    }
}

}  // namespace
}  // namespace e2e

// The port stays open across all the checks. One that gives up early just returns here, so the
// later ones and close_com still run; a failed open skips them all.
E2E_GROUP(control, "frames and results of the reader control calls") {
    if (!e2e::open_port(ctx, e2e::PORT_READER_A)) return;
    for (const e2e::ControlCase& c : e2e::control_cases()) e2e::run_case(ctx, c);
    e2e::check_literal_frames(ctx);
    e2e::check_result_passthrough(ctx);
    e2e::check_echo_answered_by_result(ctx);
    e2e::check_status_out_integer(ctx);
    ctx.checks.expect_eq(ctx.lib.close_com(), RC_OK, "close_com");
}
