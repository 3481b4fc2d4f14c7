// A 4442 card through the handle-less calls: security codes and the error
// counter, code changes, spans as bytes and as hex text, the code read back,
// protection bits, and a write refused on a protected byte. What each call
// reports is compared with what the simulated card holds.
#include <algorithm>
#include <functional>

#include "card_sim.h"
#include "memory_helpers.h"
#include "reader_errors.h"
#include "scenario.h"
#include "tavrix_protocol.h"

namespace e2e {
namespace {

namespace refusal = tavrix::sim::reader_error;
using Call = std::function<int32_t(Library&)>;

// The 4442's error counter: three attempts left, and two after a wrong code.
constexpr uint8_t THREE_LEFT = 0x07;
// The set bits count the attempts: 0x07 is 111 in binary, 0x03 is 011.
constexpr uint8_t TWO_LEFT = 0x03;
// The code a newly inserted card starts with; the second step presents it successfully before
// anything has changed it.
const Bytes FRESH_CODE = {0xFF, 0xFF, 0xFF};
const Bytes SECOND_CODE = {0x12, 0x34, 0x56};
const Bytes THIRD_CODE = {0xA1, 0xB2, 0xC3};
const Bytes WRONG_CODE = {0x01, 0x02, 0x03};
const Bytes HIDDEN_CODE = {0x00, 0x00, 0x00};  // what the card shows until it is presented

// Lays out the four bytes of security memory, counter first: security(0x03, FF FF FF) gives 03 FF
// FF FF.
Bytes security(uint8_t counter, const Bytes& code) {
    Bytes bytes(1 + code.size());
    bytes[0] = counter;
    std::copy(code.begin(), code.end(), bytes.begin() + 1);
    return bytes;
}

// The two frames that present a code: a header whose last parameter announces 3 bytes, then the
// code itself. They are the same for a right and a wrong code; only the reader's answer differs.
std::vector<Bytes> presented(const Bytes& code) {
    return two_phase(tavrix::CMD_CHECK_CODE, {0, 0, 0, 3}, code);
}

std::vector<Bytes> code_written(const Bytes& code) {
    return two_phase(tavrix::CMD_WRITE_CODE, {0, 0, 0, 3}, code);
}

// One call on the card's code, then the security memory: as the card stores
// it, and as rd_sm and rd_sm_str report it.
struct CodeStep {
    std::string what;
    Call call;
    int32_t result;
    // The frames the simulator must have received for this call alone.
    std::vector<Bytes> requests;
    // The counter and code the simulated card really holds, whether or not the code has been
    // presented.
    Bytes stored;
    // What the library can read back. After a wrong code it differs from the stored bytes: the
    // card may store 03 FF FF FF but shows 03 00 00 00.
    Bytes shown;
};

// The order matters, as each step starts from the card the previous one left. A wrong code takes
// the counter from 07 to 03 and hides the code, and the right one brings both back. Each change of
// code comes while the current code is presented, and is followed by the old code failing and the
// new one passing. The last step leaves THIRD_CODE stored and presented, which the later checks
// rely on.
std::vector<CodeStep> code_steps() {
    // The lambda keeps only the pointer, so the text must outlive the step; the string literals
    // passed here do.
    auto chk_sc = [](const char* text) {
        return [text](Library& l) { return l.chk_sc(0, 3, text); };
    };
    // The bytes are copied into the returned lambda, so data() still points at live memory when
    // the step runs later.
    auto chk_sc_str = [](Bytes code) {
        // Only the low 8 bits of the length argument count.
        return [code](Library& l) { return l.chk_sc_str(0, 0x103, code.data()); };
    };
    return {
        {"chk_sc with a wrong code", chk_sc("010203"), refusal::WRONG_CODE, presented(WRONG_CODE),
         security(TWO_LEFT, FRESH_CODE), security(TWO_LEFT, HIDDEN_CODE)},
        {"chk_sc with the right code in lower case", chk_sc("ffffff"), RC_OK, presented(FRESH_CODE),
         security(THREE_LEFT, FRESH_CODE), security(THREE_LEFT, FRESH_CODE)},
        {"chk_sc_str with a wrong code", chk_sc_str(WRONG_CODE), refusal::WRONG_CODE,
         presented(WRONG_CODE), security(TWO_LEFT, FRESH_CODE), security(TWO_LEFT, HIDDEN_CODE)},
        {"chk_sc_str with the right code", chk_sc_str(FRESH_CODE), RC_OK, presented(FRESH_CODE),
         security(THREE_LEFT, FRESH_CODE), security(THREE_LEFT, FRESH_CODE)},
        {"wr_sc 123456", [](Library& l) { return l.wr_sc("123456"); }, RC_OK,
         code_written(SECOND_CODE), security(THREE_LEFT, SECOND_CODE),
         security(THREE_LEFT, SECOND_CODE)},
        {"chk_sc with the code before wr_sc", chk_sc("FFFFFF"), refusal::WRONG_CODE,
         presented(FRESH_CODE), security(TWO_LEFT, SECOND_CODE), security(TWO_LEFT, HIDDEN_CODE)},
        {"chk_sc with the code wr_sc wrote", chk_sc("123456"), RC_OK, presented(SECOND_CODE),
         security(THREE_LEFT, SECOND_CODE), security(THREE_LEFT, SECOND_CODE)},
        {"wr_sc_str A1 B2 C3", [](Library& l) { return l.wr_sc_str(THIRD_CODE.data()); }, RC_OK,
         code_written(THIRD_CODE), security(THREE_LEFT, THIRD_CODE),
         security(THREE_LEFT, THIRD_CODE)},
        {"chk_sc_str with the code before wr_sc_str", chk_sc_str(SECOND_CODE), refusal::WRONG_CODE,
         presented(SECOND_CODE), security(TWO_LEFT, THIRD_CODE), security(TWO_LEFT, HIDDEN_CODE)},
        {"chk_sc_str with the code wr_sc_str wrote", chk_sc_str(THIRD_CODE), RC_OK,
         presented(THIRD_CODE), security(THREE_LEFT, THIRD_CODE), security(THREE_LEFT, THIRD_CODE)},
    };
}

// Runs one step and compares three views of the security memory: the simulator's own, the hex text
// from rd_sm and the raw bytes from rd_sm_str. The request list is checked before the two reads,
// because their frames would otherwise be counted with the step's.
void run_code_step(Context& ctx, const CodeStep& step) {
    if (!clear_frames(ctx, ctx.reader_a)) return;
    ctx.checks.expect_eq(step.call(ctx.lib), step.result, step.what + ": result");
    expect_request_list(ctx, ctx.reader_a, step.requests,
                        step.what + ": the header, then the code");
    if (std::optional<Bytes> stored = card_security(ctx, ctx.reader_a))
        expect_bytes(ctx.checks, *stored, step.stored,
                     step.what + ": the card stores " + packed_hex(step.stored));
    // Four bytes make exactly 8 hex characters, with no room for a terminating zero; a call that
    // wrote one would hit the guard bytes.
    GuardedBuffer text(8);
    ctx.checks.expect_eq(ctx.lib.rd_sm(text.text()), RC_OK, step.what + ": rd_sm");
    expect_buffer(ctx.checks, text, bytes_of(packed_hex(step.shown)),
                  step.what + ": rd_sm gives " + packed_hex(step.shown));
    GuardedBuffer raw(4);
    ctx.checks.expect_eq(ctx.lib.rd_sm_str(raw.bytes()), RC_OK, step.what + ": rd_sm_str");
    expect_buffer(ctx.checks, raw, step.shown, step.what + ": rd_sm_str gives the same 4 bytes");
}

// Bytes that differ from their neighbours and from an erased card.
Bytes pattern(size_t length, uint8_t seed) {
    Bytes bytes(length);
    // Wraps modulo 256: seed 0x11 gives 11, 36, 5B and so on. As 37 is odd, no value comes back
    // within 256 bytes, so a chunk that is repeated or out of place shows up.
    for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(seed + 37 * i);
    return bytes;
}

// Writes a span that does not divide evenly into chunks, then reads it back as bytes and as hex
// text. The reads are compared with what the simulator holds, not with what was sent, so they are
// judged apart from the write.
void check_spans(Context& ctx) {
    constexpr uint32_t AT = 0x40;
    // From 0x40 the chunks start at 0x40, 0x60 and 0x80, and the last byte lands at 0x85.
    const Bytes data = pattern(70, 0x11);  // chunks of 32, 32 and 6
    if (!clear_frames(ctx, ctx.reader_a)) return;
    ctx.checks.expect_eq(ctx.lib.wr_str(0, AT, 70, data.data()), RC_OK,
                         "wr_str of 70 bytes at 0x40");
    expect_request_list(ctx, ctx.reader_a, piecewise_writes(0, AT, data),
                        "wr_str sends chunks of 32, 32 and 6 bytes, each a header and its data");
    std::optional<Bytes> stored = card_memory(ctx, ctx.reader_a, AT, 70);
    if (!stored) return;
    expect_bytes(ctx.checks, *stored, data, "the card holds what wr_str wrote");

    GuardedBuffer raw(70);
    if (!clear_frames(ctx, ctx.reader_a)) return;
    // Only the low 8 bits of the zone argument travel.
    ctx.checks.expect_eq(ctx.lib.rd_str(0x1200, AT, 70, raw.bytes()), RC_OK, "rd_str of the span");
    expect_request_list(ctx, ctx.reader_a, piecewise_reads(0, AT, 70),
                        "rd_str reads 32, 32 and 6 bytes, zone byte 0 from the argument 0x1200");
    expect_buffer(ctx.checks, raw, *stored, "rd_str gives the card's bytes and nothing past them");

    // Two characters for each of the 70 bytes and none for a terminator.
    GuardedBuffer text(140);
    ctx.checks.expect_eq(ctx.lib.rd_asc(0, AT, 70, text.text()), RC_OK, "rd_asc of the span");
    expect_buffer(ctx.checks, text, bytes_of(packed_hex(*stored)),
                  "rd_asc gives the card's bytes as upper-case hex, 140 characters exactly");

    // Written at 0xB0, past the end of the earlier span, with digits and letters in both halves of
    // the bytes so that the lower-case text is really converted.
    const Bytes written = {0x0A, 0x1B, 0xC3, 0xD4, 0xEF};
    if (!clear_frames(ctx, ctx.reader_a)) return;
    ctx.checks.expect_eq(ctx.lib.wr_asc(0, 0xB0, 5, "0a1bc3d4ef"), RC_OK,
                         "wr_asc with lower-case text");
    expect_request_list(ctx, ctx.reader_a, write_requests(0, 0xB0, written),
                        "wr_asc sends the bytes the text stands for");
    if (std::optional<Bytes> card = card_memory(ctx, ctx.reader_a, 0xB0, 5))
        expect_bytes(ctx.checks, *card, written, "the card holds 0A 1B C3 D4 EF");
}

// The code in use is THIRD_CODE, presented.
void check_code_read_back(Context& ctx) {
    // The request reads four bytes, but the caller gets only three: with the counter 07 in front,
    // a call that did not skip it would give 07 A1 B2.
    GuardedBuffer code(3);
    if (!clear_frames(ctx, ctx.reader_a)) return;
    ctx.checks.expect_eq(ctx.lib.rsc_4442(TAVRIX_DEVICE_HANDLE, 0, code.bytes()), RC_OK,
                         "rsc_4442 while the code is presented");
    expect_request_list(ctx, ctx.reader_a, {{0x80, 0x11, 0x00, 0x00, 0x00, 0x04, 0x6A}},
                        "rsc_4442 reads the security memory: 80 11 00 00 00 04 6A");
    expect_buffer(ctx.checks, code, THIRD_CODE,
                  "rsc_4442 gives the code A1 B2 C3, not the counter");

    // Power off ends the card's session: it hides the code again.
    ctx.checks.expect_eq(ctx.lib.power_off(), RC_OK, "power_off");
    ctx.checks.expect_eq(ctx.lib.power_on(), RC_OK, "power_on");
    GuardedBuffer hidden(3);
    ctx.checks.expect_eq(ctx.lib.rsc_4442(TAVRIX_DEVICE_HANDLE, 0, hidden.bytes()), RC_OK,
                         "rsc_4442 in a new session");
    expect_buffer(ctx.checks, hidden, HIDDEN_CODE, "rsc_4442 gives what the card shows: 00 00 00");
    // The new session began with no code presented, and check_protection goes on to write to the
    // card.
    ctx.checks.expect_eq(ctx.lib.chk_sc(0, 3, "A1B2C3"), RC_OK, "chk_sc presents the code again");
}

// Protects a single byte and follows the effect through each call that reports it: the bits one at
// a time, all in one call, packed as hex, and finally a refused write. The simulator's own bit
// string is the reference. It needs the card's code presented.
void check_protection(Context& ctx) {
    constexpr uint32_t BYTE = 10;
    const Bytes value = {0x5A};
    // Protection is set by writing to zone 1 the value the byte already holds, so byte 10 is first
    // given a known one.
    ctx.checks.expect_eq(ctx.lib.wr_str(0, BYTE, 1, value.data()), RC_OK, "wr_str 5A to byte 10");
    if (!clear_frames(ctx, ctx.reader_a)) return;
    ctx.checks.expect_eq(ctx.lib.wr_str(1, BYTE, 1, value.data()), RC_OK,
                         "wr_str of byte 10's value to zone 1 protects it");
    expect_request_list(ctx, ctx.reader_a, write_requests(1, BYTE, value),
                        "the protecting write carries zone byte 1");
    std::optional<std::string> bits = card_protection(ctx, ctx.reader_a);
    if (!bits) return;
    // One character per address from 0 to 31, where 0 means protected: ten ones, the zero for byte
    // 10, then 21 ones.
    ctx.checks.expect_eq(*bits, std::string(10, '1') + "0" + std::string(21, '1'),
                         "the card's protection bits: byte 10 protected, the rest not");

    if (!clear_frames(ctx, ctx.reader_a)) return;
    std::string one_by_one;
    std::vector<Bytes> requests;
    // The running flag stands last in the condition below, so rd_pmbit is still called at every
    // address after a failure; put first, it would cut the calls short and the request list would
    // no longer match.
    bool each_ok = true;
    for (uint8_t address = 0; address < 32; ++address) {
        GuardedBuffer bit(1);
        each_ok =
            ctx.lib.rd_pmbit(0, address, 1, bit.text()) == RC_OK && bit.guards_intact() && each_ok;
        // Added even when the call failed, so the string keeps one character per address and a
        // mismatch shows at the right place.
        one_by_one += static_cast<char>(bit.bytes()[0]);
        requests.push_back(request(tavrix::CMD_READ_PROTECT, {address, 0, 0, 1}));
    }
    ctx.checks.expect(each_ok, "rd_pmbit of one bit at each address 0 to 31: 0 and one character");
    expect_request_list(ctx, ctx.reader_a, requests, "rd_pmbit asks for one bit at each address");
    ctx.checks.expect_eq(one_by_one, *bits, "rd_pmbit bit by bit gives the card's protection bits");
    GuardedBuffer all(32);
    ctx.checks.expect_eq(ctx.lib.rd_pmbit(0, 0, 32, all.text()), RC_OK, "rd_pmbit of 32 bits");
    expect_buffer(ctx.checks, all, bytes_of(*bits), "rd_pmbit gives all 32 in one call");

    // The 32 bits fill 4 bytes, hence 8 hex characters. With only byte 10 protected, the second
    // byte loses the value 0x04: FF becomes FB.
    GuardedBuffer packed(8);
    if (!clear_frames(ctx, ctx.reader_a)) return;
    ctx.checks.expect_eq(ctx.lib.rd_pm(1, 2, 3, packed.text()), RC_OK, "rd_pm");
    expect_request_list(ctx, ctx.reader_a, {request(tavrix::CMD_READ_PROTECT, {0, 0, 0, 0x20})},
                        "rd_pm asks for all 32 bits whatever its first three arguments");
    // Bit 10 is bit 2 of the second packed byte.
    expect_buffer(ctx.checks, packed, bytes_of("FFFBFFFF"),
                  "rd_pm packs them lowest bit first: FFFBFFFF");

    // The four bytes take in byte 10 and its unprotected neighbours 8, 9 and 11. Comparing them
    // all afterwards shows that the refusal covers the whole write, not just the protected byte.
    std::optional<Bytes> before = card_memory(ctx, ctx.reader_a, 8, 4);
    // The third value, 03, is the one aimed at byte 10, which holds 5A.
    const Bytes attempt = {0x01, 0x02, 0x03, 0x04};
    if (!before || !clear_frames(ctx, ctx.reader_a)) return;
    ctx.checks.expect_eq(ctx.lib.wr_str(0, 8, 4, attempt.data()), refusal::PROTECTED,
                         "wr_str over the protected byte gives the reader's 0x56");
    // The refusal answers the data frame, not the header, so both frames are expected and nothing
    // after them.
    expect_request_list(ctx, ctx.reader_a, write_requests(0, 8, attempt),
                        "the refused write ends with its data frame");
    if (std::optional<Bytes> after = card_memory(ctx, ctx.reader_a, 8, 4))
        expect_bytes(ctx.checks, *after, *before, "the card keeps bytes 8 to 11 as they were");
}

}  // namespace
}  // namespace e2e

E2E_GROUP(memory, "4442 card memory, codes, error counter, protection bits through the DLL") {
    if (!e2e::insert_card(ctx, ctx.reader_a, "4442") || !e2e::open_port(ctx, e2e::PORT_READER_A))
        return;
    ctx.checks.expect_eq(ctx.lib.power_on(), RC_OK, "power_on");
    ctx.checks.expect_eq(ctx.lib.sele_card(tavrix::CARD_4442), RC_OK, "sele_card(42)");
    // The steps come first because check_code_read_back expects THIRD_CODE, which they leave on
    // the card; that check in turn presents the code again for check_protection.
    for (const e2e::CodeStep& step : e2e::code_steps()) e2e::run_code_step(ctx, step);
    e2e::check_spans(ctx);
    e2e::check_code_read_back(ctx);
    e2e::check_protection(ctx);
    // Reached even when one of the checks above returned early, so the port is not left open for
    // the next group.
    ctx.checks.expect_eq(ctx.lib.close_com(), RC_OK, "close_com");
}
