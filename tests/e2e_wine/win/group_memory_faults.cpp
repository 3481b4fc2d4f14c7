// Memory reads that break off: the code each call returns and exactly what
// it leaves in the caller's buffer, byte by byte up to the guard bytes past
// its end; and bad hex text, which stops a call before its first frame.
#include <functional>

#include "card_sim.h"
#include "memory_helpers.h"
#include "scenario.h"
#include "tavrix_protocol.h"

namespace e2e {
namespace {

constexpr uint32_t SPAN = 96;  // three chunks or pieces of 32 bytes
constexpr DWORD SLACK = 300;   // above a deadline, for a busy machine

enum class Reader { rd_str, rd_asc, srd_4442 };

struct ReadFaultCase {
    std::string what;
    std::string fault;  // "after:N" lets the N requests before it pass
    Reader reader;
    int32_t result;
    uint32_t pieces_kept;  // pieces of 32 bytes in the caller's buffer afterwards
    uint32_t reads_sent;
    bool waits_deadline;  // a reply never came: the call waits out the 1000 ms
};

std::vector<ReadFaultCase> read_fault_cases() {
    return {
        {"result 0x21 to the 2nd of 3 chunks of rd_str", "result:0x21 after:1", Reader::rd_str,
         0x21, 1, 2, false},
        {"result 0x21 to the 3rd chunk of rd_asc", "result:0x21 after:2", Reader::rd_asc, 0x21, 2,
         3, false},
        // srd_4442 powers on and selects before its first piece.
        {"result 0x21 to the 3rd piece of srd_4442", "result:0x21 after:4", Reader::srd_4442, 0x21,
         2, 3, false},
        {"a bad check byte on the 1st chunk of rd_str", "badcheck", Reader::rd_str, RC_VERIFY, 0, 1,
         false},
        {"a bad check byte on the 2nd chunk of rd_asc", "badcheck after:1", Reader::rd_asc,
         RC_VERIFY, 1, 2, false},
        {"a silent reader on rd_str", "silent", Reader::rd_str, RC_LINK, 0, 1, true},
        {"no reply to srd_4442's power-on: the read goes ahead", "silent", Reader::srd_4442, RC_OK,
         3, 3, true},
        // A result reply carrying 0 brings no data: a link failure, not success.
        {"result 0 to the 1st chunk of rd_str", "result:0", Reader::rd_str, RC_LINK, 0, 1, false},
        {"result 0 to the 2nd chunk of rd_str", "result:0 after:1", Reader::rd_str, RC_LINK, 1, 2,
         false},
        {"result 0 to the 1st chunk of rd_asc", "result:0", Reader::rd_asc, RC_LINK, 0, 1, false},
        {"result 0 to the 2nd piece of srd_4442", "result:0 after:3", Reader::srd_4442, RC_LINK, 1,
         2, false},
    };
}

void run_read_fault(Context& ctx, const ReadFaultCase& c, const Bytes& card) {
    const bool text = c.reader == Reader::rd_asc;
    GuardedBuffer buffer(text ? 2 * SPAN : SPAN);
    if (!settle_line(ctx) || !clear_frames(ctx, ctx.reader_a) || !queue_fault(ctx, ctx.reader_a, c.fault))
        return;
    int32_t result = -1;
    const DWORD took = elapsed_ms([&] {
        switch (c.reader) {
            case Reader::rd_str:
                result = ctx.lib.rd_str(0, 0, SPAN, buffer.bytes());
                break;
            case Reader::rd_asc:
                result = ctx.lib.rd_asc(0, 0, SPAN, buffer.text());
                break;
            case Reader::srd_4442:
                result = ctx.lib.srd_4442(TAVRIX_DEVICE_HANDLE, 0, SPAN, buffer.bytes());
                break;
        }
    });
    Sleep(LINE_QUIET_MS);
    ctx.checks.expect_eq(result, c.result, c.what + ": result");
    if (c.waits_deadline)
        ctx.checks.expect_between(took, tavrix::FIRST_BYTE_DEADLINE_MS,
                                  tavrix::FIRST_BYTE_DEADLINE_MS + SLACK,
                                  c.what + ": ms until it returns");
    else
        ctx.checks.expect_between(took, 0, SLACK, c.what + ": returns at once");

    std::vector<Bytes> requests = piecewise_reads(0, 0, SPAN);
    requests.resize(c.reads_sent);
    if (c.reader == Reader::srd_4442) {
        std::vector<Bytes> preparation = {request(tavrix::CMD_POWER, {tavrix::POWER_ON_ARG}),
                                          request(tavrix::CMD_SELECT, {tavrix::CARD_4442})};
        // An unanswered power-on leaves the line unsure: the select resyncs first.
        if (c.fault == "silent") preparation.insert(preparation.begin() + 1, resync_after_settle());
        requests = concat(preparation, requests);
    }
    expect_request_list(
        ctx, ctx.reader_a, requests,
        c.what + ": " + std::to_string(c.reads_sent) + " read requests, then nothing");
    const Bytes kept(card.begin(), card.begin() + PIECE_BYTES * c.pieces_kept);
    expect_buffer(ctx.checks, buffer, text ? bytes_of(packed_hex(kept)) : kept,
                  c.what + ": " + std::to_string(c.pieces_kept) +
                      " pieces in the buffer, every other byte untouched");
}

// The protection and security reads answered by a result reply: its byte,
// or 4 for a 0, and the destination untouched.
void check_security_reads(Context& ctx) {
    using Read = std::function<int32_t(Library&, GuardedBuffer&)>;
    struct SecurityRead {
        const char* name;
        size_t size;
        Read read;
        Bytes left_after_failure;
    };
    // rsc_4442 hands back the code its preset text stands for, even then.
    const std::string preset(tavrix::RSC_4442_PRESET_TEXT, sizeof tavrix::RSC_4442_PRESET_TEXT);
    const Bytes preset_code = parse_hex(preset.substr(2)).value_or(Bytes{});
    const SecurityRead reads[] = {
        {"rd_sm", 8, [](Library& l, GuardedBuffer& b) { return l.rd_sm(b.text()); }, {}},
        {"rd_sm_str", 4, [](Library& l, GuardedBuffer& b) { return l.rd_sm_str(b.bytes()); }, {}},
        {"rd_pm", 8, [](Library& l, GuardedBuffer& b) { return l.rd_pm(0, 0, 0, b.text()); }, {}},
        {"rd_pmbit",
         5,
         [](Library& l, GuardedBuffer& b) { return l.rd_pmbit(0, 0, 5, b.text()); },
         {}},
        {"rsc_4442", 3,
         [](Library& l, GuardedBuffer& b) {
             return l.rsc_4442(TAVRIX_DEVICE_HANDLE, 0, b.bytes());
         },
         preset_code},
    };
    const std::pair<const char*, int32_t> replies[] = {{"result:0", RC_LINK},
                                                       {"result:0x21", 0x21}};
    for (const SecurityRead& read : reads) {
        for (const auto& [fault, result] : replies) {
            const std::string what = std::string(read.name) + " answered by " + fault;
            GuardedBuffer buffer(read.size);
            if (!queue_fault(ctx, ctx.reader_a, fault)) return;
            ctx.checks.expect_eq(read.read(ctx.lib, buffer), result, what + ": result");
            expect_buffer(
                ctx.checks, buffer, read.left_after_failure,
                what + (read.left_after_failure.empty() ? ": destination untouched"
                                                        : ": the preset code, nothing more"));
        }
    }
}

// Text with a pair that is not hex: 10, and not one frame.
void check_bad_hex(Context& ctx) {
    std::string long_text;
    for (int i = 0; i < 70; ++i) long_text += "5A";
    long_text[2 * 69 + 1] = 'G';  // in the last of three chunks
    const std::pair<std::string, std::function<int32_t(Library&)>> calls[] = {
        {"wr_asc of 70 bytes, bad pair in the last chunk",
         [long_text](Library& l) { return l.wr_asc(0, 0x40, 70, long_text.c_str()); }},
        {"chk_sc with 12345G", [](Library& l) { return l.chk_sc(0, 3, "12345G"); }},
        {"wr_sc with G23456", [](Library& l) { return l.wr_sc("G23456"); }},
        {"csc_4442 with 12 456",
         [](Library& l) { return l.csc_4442(TAVRIX_DEVICE_HANDLE, 3, "12 456"); }},
        {"wsc_4442 with 12x456",
         [](Library& l) { return l.wsc_4442(TAVRIX_DEVICE_HANDLE, 0, "12x456"); }},
    };
    std::optional<Bytes> before = card_memory(ctx, ctx.reader_a, 0x40, 70);
    std::optional<Bytes> security_before = card_security(ctx, ctx.reader_a);
    if (!before || !security_before) return;
    for (const auto& [what, call] : calls) {
        if (!clear_frames(ctx, ctx.reader_a)) return;
        ctx.checks.expect_eq(call(ctx.lib), RC_VERIFY, what + ": result");
        expect_request_list(ctx, ctx.reader_a, {}, what + ": nothing reaches the reader");
    }
    if (std::optional<Bytes> after = card_memory(ctx, ctx.reader_a, 0x40, 70))
        expect_bytes(ctx.checks, *after, *before, "the card's memory is as before");
    if (std::optional<Bytes> after = card_security(ctx, ctx.reader_a))
        expect_bytes(ctx.checks, *after, *security_before,
                     "the card's code and counter are as before");
}

// Bytes that differ from their neighbours and from an erased card.
Bytes pattern(size_t length) {
    Bytes bytes(length);
    for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(0x21 + 53 * i);
    return bytes;
}

}  // namespace
}  // namespace e2e

E2E_GROUP(memory_faults,
          "reads that break off leave exactly the pieces before; bad hex sends nothing") {
    const e2e::Bytes card = e2e::pattern(e2e::SPAN);
    if (!e2e::insert_card(ctx, ctx.reader_a, "4442") ||
        !e2e::set_card_memory(ctx, ctx.reader_a, 0, card) ||
        !e2e::open_port(ctx, e2e::PORT_READER_A))
        return;
    ctx.checks.expect_eq(ctx.lib.power_on(), RC_OK, "power_on");
    ctx.checks.expect_eq(ctx.lib.sele_card(tavrix::CARD_4442), RC_OK, "sele_card(42)");
    // With the code presented, a write that should not happen would change the card.
    ctx.checks.expect_eq(ctx.lib.chk_sc(0, 3, "FFFFFF"), RC_OK, "chk_sc presents the card's code");
    for (const e2e::ReadFaultCase& c : e2e::read_fault_cases()) e2e::run_read_fault(ctx, c, card);
    e2e::check_security_reads(ctx);
    e2e::check_bad_hex(ctx);
    ctx.checks.expect_eq(ctx.lib.close_com(), RC_OK, "close_com");
}
