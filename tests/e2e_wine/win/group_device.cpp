// Every family of device-handle calls through the DLL: the card type probes,
// the span readers and writers of every card type, the code presenters and
// code writers, the identification texts and the constant answers.
#include <functional>

#include "card_sim.h"
#include "constant_answers.h"
#include "memory_helpers.h"
#include "reader_errors.h"
#include "scenario.h"
#include "tavrix_protocol.h"

namespace e2e {
namespace {

namespace refusal = tavrix::sim::reader_error;

constexpr int32_t DEVICE = TAVRIX_DEVICE_HANDLE;
constexpr int32_t ZONE_ARGUMENT = 5;  // the zoned calls ignore it: zone 0 all the same
// Milliseconds a silent probe may take beyond the reply deadline before the timing check fails.
constexpr DWORD SLACK = 300;

// Select codes spelled out rather than taken from the header.
constexpr uint8_t SELECT_4442 = 0x2A;
constexpr uint8_t SELECT_24C64 = 0x1B;

// The first frame expected from each span reader; the span writers must not send it.
const Bytes POWER_ON = request(tavrix::CMD_POWER, {tavrix::POWER_ON_ARG});

// ---- Card type probes

struct Probe {
    const char* name;
    // Taking the type from the header's declaration brings the calling convention along. decltype
    // does not evaluate the name, so this use needs no link to the function itself.
    decltype(&::chk_4442) call;
    uint8_t select;
    int32_t number;
};

// The number belongs to the call and not to the select code: 0x1B goes with 7 for chk_24c64 and
// with 53 for chk_ssf1101, while chk_card matches chk_4442 in both.
std::vector<Probe> probes(const Library& lib) {
    return {{"chk_4442", lib.chk_4442, SELECT_4442, 21},
            {"chk_card", lib.chk_card, SELECT_4442, 21},
            {"chk_24c64", lib.chk_24c64, SELECT_24C64, 7},
            {"chk_ssf1101", lib.chk_ssf1101, SELECT_24C64, 53}};
}

// The first pass checks number and frame with an undisturbed reader. The second disturbs the reply
// and expects the same number, so with the port open a probe's result does not tell which card is
// present.
void check_probes(Context& ctx) {
    for (const Probe& probe : probes(ctx.lib)) {
        const std::string name = probe.name;
        if (!clear_frames(ctx, ctx.reader_a)) return;
        ctx.checks.expect_eq(probe.call(DEVICE), probe.number,
                             name + " returns " + std::to_string(probe.number));
        expect_request_list(ctx, ctx.reader_a, {request(tavrix::CMD_SELECT, {probe.select})},
                            name + " sends only the select with " + std::to_string(probe.select));
    }
    // Whatever the reader answers, the number stays.
    const std::vector<Probe> all = probes(ctx.lib);
    // The pairs hold references into all, so that vector must outlive the loop and stay unchanged.
    // The indexes rely on the row order in probes(): all[2] is chk_24c64, which meets the silent
    // reader.
    const std::pair<const Probe&, const char*> answered[] = {
        {all[0], "result:0x46"}, {all[1], "badcheck"}, {all[2], "silent"}, {all[3], "status2"}};
    for (const auto& [probe, fault] : answered) {
        const std::string what = std::string(probe.name) + " answered by " + fault;
        if (!settle_line(ctx) || !queue_fault(ctx, ctx.reader_a, fault)) return;
        int32_t result = -1;
        const DWORD took = elapsed_ms([&] { result = probe.call(DEVICE); });
        Sleep(LINE_QUIET_MS);
        ctx.checks.expect_eq(result, probe.number,
                             what + ": still " + std::to_string(probe.number));
        // fault is a plain character pointer, so without the std::string the comparison would be
        // between addresses.
        if (std::string(fault) == "silent")
            ctx.checks.expect_between(took, tavrix::FIRST_BYTE_DEADLINE_MS,
                                      tavrix::FIRST_BYTE_DEADLINE_MS + SLACK,
                                      what + ": after the reply deadline");
    }
    // The last row queued a fault as well, so the line is settled before the span checks use it.
    settle_line(ctx);
}

// ---- Span readers and writers: (offset, length, buffer) on a card of the
// fitting model; the chips without a model use the nearest one.

using SpanCall = std::function<int32_t(int32_t offset, int32_t length, unsigned char* buffer)>;
using Reader4 = decltype(&::srd_4442);
using Reader5 = decltype(&::srd_102);
using Writer4 = decltype(&::swr_4442);
using Writer5 = decltype(&::swr_102);

// The four overloads bring differing signatures down to one SpanCall, and overload resolution
// picks the wrapper by the type of the function pointer. Each lambda holds a copy of that pointer,
// so it must not be called once the library is unloaded.
SpanCall span_call(Reader4 call) {
    return [call](int32_t offset, int32_t length, unsigned char* buffer) {
        return call(DEVICE, offset, length, buffer);
    };
}
SpanCall span_call(Reader5 call) {
    return [call](int32_t offset, int32_t length, unsigned char* buffer) {
        return call(DEVICE, ZONE_ARGUMENT, offset, length, buffer);
    };
}
SpanCall span_call(Writer4 call) {
    return [call](int32_t offset, int32_t length, unsigned char* buffer) {
        return call(DEVICE, offset, length, buffer);
    };
}
SpanCall span_call(Writer5 call) {
    return [call](int32_t offset, int32_t length, unsigned char* buffer) {
        return call(DEVICE, ZONE_ARGUMENT, offset, length, buffer);
    };
}

// Reader rows leave code empty and writer rows leave before empty. A writer row needs an offset of
// at least 1 and room for one byte after its span, because run_writer() also looks at both
// neighbours.
struct SpanCase {
    const char* name;
    SpanCall call;
    const char* card;
    uint32_t offset;
    uint32_t length;
    std::vector<Bytes> before;  // readers: what precedes the pieces
    Bytes code;                 // writers: the code presented first (none: empty)
};

// 29 is odd, so no value repeats within 256 bytes, and a piece that lands in the wrong place or
// arrives twice shows up. The cast wraps around: seed 0x10 gives 10, 2D, 4A and so on up to F8,
// then 15.
Bytes pattern(size_t length, uint8_t seed) {
    Bytes bytes(length);
    for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(seed + 29 * i);
    return bytes;
}

// The macro makes both the label and the member access from one name, so the two cannot drift
// apart. The 4442 and 24C64 readers must also select their card type after power-on; the others
// must not. Offsets such as 0x110 and 0x1F80 do not fit in one byte, so a call that kept just the
// low byte would fail.
std::vector<SpanCase> readers(const Library& l) {
    const std::vector<Bytes> power = {POWER_ON};
    const std::vector<Bytes> power_4442 = {POWER_ON, request(tavrix::CMD_SELECT, {SELECT_4442})};
    const std::vector<Bytes> power_24c64 = {POWER_ON, request(tavrix::CMD_SELECT, {SELECT_24C64})};
    // clang-format off
#define READER(name, card, offset, length, before) \
    {#name, span_call(l.name), card, offset, length, before, {}}
    // clang-format on
    return {
        READER(srd_4442, "4442", 0x10, 100, power_4442),
        READER(srd_24c64, "24c64", 0x1F80, 100, power_24c64),
        READER(srd_4432, "4432", 0x10, 100, power),
        READER(srd_24c01a, "24c01a", 0x10, 100, power),
        READER(srd_24c02, "24c02", 0x10, 100, power),
        READER(srd_24c04, "24c04", 0x110, 100, power),
        READER(srd_24c08, "24c08", 0x210, 100, power),
        READER(srd_24c16, "24c16", 0x410, 100, power),
        READER(srd_93c46, "24c02", 0x10, 100, power),
        READER(srd_93c46a, "24c02", 0x10, 100, power),
        READER(srd_eeprom, "24c02", 0x10, 100, power),
        READER(srd_4404, "4432", 0x10, 100, power),
        READER(srd_4406, "4432", 0x10, 100, power),
        READER(srd_4418, "4418", 0x110, 100, power),
        READER(srd_4428, "4428", 0x110, 100, power),
        // The 102's first application zone: 64 bytes from 22.
        READER(srd_102, "102", 22, 60, power),
        READER(srd_1604, "1604", 48, 100, power),
        READER(srd_1604b, "1604", 48, 100, power),
        READER(srd_45d041, "24c02", 0x10, 100, power),
        READER(srd_ssf1101, "24c02", 0x10, 100, power),
    };
#undef READER
}

// Spans and neighbours have to fit the card. A 24C01A has 128 bytes, so its row starts at 0x11:
// bytes 17 to 116, neighbour 117, where 0x21 would run past the end. The 102 row writes 23 to 82,
// and its neighbours 22 and 83 still lie in the zone of 64 bytes from 22.
std::vector<SpanCase> writers(const Library& l) {
    // The codes have names because the commas in a braced list would split it into several macro
    // arguments; {} has none and can be passed as it is.
    const Bytes code_4442 = {0xFF, 0xFF, 0xFF}, code_4428 = {0xFF, 0xFF}, transport = {0xF0, 0xF0};
    // clang-format off
#define WRITER(name, card, offset, length, code) \
    {#name, span_call(l.name), card, offset, length, {}, code}
    // clang-format on
    return {
        WRITER(swr_4442, "4442", 0x21, 100, code_4442),
        WRITER(pwr_4442, "4442", 0x21, 100, code_4442),
        WRITER(swr_4428, "4428", 0x121, 100, code_4428),
        WRITER(pwr_4428, "4428", 0x121, 100, code_4428),
        WRITER(swr_4418, "4418", 0x121, 100, {}),
        WRITER(pwr_4418, "4418", 0x121, 100, {}),
        WRITER(swr_4432, "4432", 0x21, 100, {}),
        WRITER(pwr_4432, "4432", 0x21, 100, {}),
        WRITER(swr_4404, "4432", 0x21, 100, {}),
        WRITER(swr_4406, "4432", 0x21, 100, {}),
        WRITER(swr_24c01a, "24c01a", 0x11, 100, {}),
        WRITER(swr_24c02, "24c02", 0x21, 100, {}),
        WRITER(swr_24c04, "24c04", 0x121, 100, {}),
        WRITER(swr_24c08, "24c08", 0x221, 100, {}),
        WRITER(swr_24c16, "24c16", 0x421, 100, {}),
        WRITER(swr_24c64, "24c64", 0x1F81, 100, {}),
        WRITER(swr_93c46, "24c02", 0x21, 100, {}),
        WRITER(swr_93c46a, "24c02", 0x21, 100, {}),
        WRITER(swr_eeprom, "24c02", 0x21, 100, {}),
        WRITER(swr_102, "102", 23, 60, transport),
        WRITER(swr_1604, "1604", 49, 100, transport),
        WRITER(swr_1604b, "1604", 49, 100, transport),
        WRITER(swr_45d041, "24c02", 0x21, 100, {}),
        WRITER(swr_ssf1101, "24c02", 0x21, 100, {}),
    };
#undef WRITER
}

// Puts known bytes on the card, reads them through the DLL, then checks the frames on the line and
// the bytes in the buffer. clear_frames comes last in the setup so that the list holds just the
// call's own requests.
void run_reader(Context& ctx, const SpanCase& c) {
    const std::string name = std::string(c.name) + " of " + std::to_string(c.length) + " bytes";
    const Bytes data = pattern(c.length, static_cast<uint8_t>(c.offset));
    if (!insert_card(ctx, ctx.reader_a, c.card) ||
        !set_card_memory(ctx, ctx.reader_a, c.offset, data) || !clear_frames(ctx, ctx.reader_a))
        return;
    // The buffer is exactly as long as the span. 100 is not a multiple of 32, so a call that
    // stored a full last piece would write past the end.
    GuardedBuffer buffer(c.length);
    ctx.checks.expect_eq(c.call(c.offset, c.length, buffer.bytes()), RC_OK,
                         name + " from a " + c.card + " card");
    expect_request_list(ctx, ctx.reader_a, concat(c.before, piecewise_reads(0, c.offset, c.length)),
                        name + ": " + (c.before.size() > 1 ? "power-on and select" : "power-on") +
                            ", then zone 0 in pieces of 32");
    expect_buffer(ctx.checks, buffer, data, name + ": the card's bytes, nothing past them");
}

// The writers send no power-on themselves, so the card is powered here and, where the row has a
// code, unlocked before the write. A failed result is recorded and the run goes on; it stops when
// the card, its memory or the frame log cannot be reached.
void run_writer(Context& ctx, const SpanCase& c) {
    const std::string name = std::string(c.name) + " of " + std::to_string(c.length) + " bytes";
    if (!insert_card(ctx, ctx.reader_a, c.card)) return;
    ctx.checks.expect_eq(ctx.lib.power_on(), RC_OK, name + ": power_on first");
    if (!c.code.empty())
        ctx.checks.expect_eq(
            ctx.lib.chk_sc_str(0, static_cast<int32_t>(c.code.size()), c.code.data()), RC_OK,
            name + ": the card's code presented first");
    // One byte on each side shows that nothing else was written.
    std::optional<Bytes> around = card_memory(ctx, ctx.reader_a, c.offset - 1, c.length + 2);
    // Clearing after the power-on and the code keeps their frames out of the list checked below.
    if (!around || !clear_frames(ctx, ctx.reader_a)) return;
    Bytes data = pattern(c.length, static_cast<uint8_t>(c.offset));
    // The 102 and 1604 only clear bits on a write; the fresh card is all ones.
    ctx.checks.expect_eq(c.call(c.offset, c.length, data.data()), RC_OK,
                         name + " to a " + c.card + " card");
    expect_request_list(ctx, ctx.reader_a, piecewise_writes(0, c.offset, data),
                        name + ": nothing first, then zone 0 in pieces of 32");
    // around becomes the expected picture. For 100 bytes it holds 102: indexes 1 to 100 are
    // replaced, while 0 and 101 keep what the card held before the write.
    std::copy(data.begin(), data.end(), around->begin() + 1);
    if (std::optional<Bytes> after = card_memory(ctx, ctx.reader_a, c.offset - 1, c.length + 2))
        expect_bytes(ctx.checks, *after, *around,
                     name + ": the card holds the bytes, its neighbours unchanged");
}

// Only the low 16 bits of a length slot count.
void check_length_slots(Context& ctx) {
    // The low 16 bits of 0x10028 are 0x28, which is 40. buffer and data hold just 40 bytes, so a
    // call that used the whole value would run far past both.
    constexpr int32_t LENGTH_SLOT = 0x10000 + 40;
    const Bytes data = pattern(40, 0x33);
    if (!insert_card(ctx, ctx.reader_a, "24c02") ||
        !set_card_memory(ctx, ctx.reader_a, 0x30, data) || !clear_frames(ctx, ctx.reader_a))
        return;
    GuardedBuffer buffer(40);
    ctx.checks.expect_eq(ctx.lib.srd_24c02(DEVICE, 0x30, LENGTH_SLOT, buffer.bytes()), RC_OK,
                         "srd_24c02 with the length slot 0x10028");
    expect_request_list(ctx, ctx.reader_a, concat({POWER_ON}, piecewise_reads(0, 0x30, 40)),
                        "srd_24c02 with the length slot 0x10028 reads 40 bytes");
    expect_buffer(ctx.checks, buffer, data,
                  "srd_24c02 with the length slot 0x10028: 40 bytes in the buffer");
    if (!clear_frames(ctx, ctx.reader_a)) return;
    // The read above has already powered the card, and the write must not send a power-on of its
    // own, so the two calls have to stay in this order.
    ctx.checks.expect_eq(ctx.lib.swr_24c02(DEVICE, 0x80, LENGTH_SLOT, data.data()), RC_OK,
                         "swr_24c02 with the length slot 0x10028");
    expect_request_list(ctx, ctx.reader_a, piecewise_writes(0, 0x80, data),
                        "swr_24c02 with the length slot 0x10028 writes 40 bytes");
}

// ---- Code presenters and code writers

using Presenter = decltype(&::csc_4442);
using CodeWriter = decltype(&::wsc_4442);

// text is the code in hex digits as the call takes it, and code is the same in bytes as the line
// must carry it. length counts bytes and not digits, so FFFFFF goes with 3.
struct PresenterCase {
    const char* name;
    Presenter call;
    const char* card;
    int32_t length;
    const char* text;
    Bytes code;
    int32_t result;
};

// F0F0, f0f0 and F0f0 must all give the bytes F0 F0, so either case of hex digit is accepted. The
// last row expects a wrong code to be sent like any other and the reader's refusal to come back as
// the result.
std::vector<PresenterCase> presenters(const Library& l) {
    const Bytes ff3 = {0xFF, 0xFF, 0xFF}, ff2 = {0xFF, 0xFF}, transport = {0xF0, 0xF0};
    return {
        {"csc_4442", l.csc_4442, "4442", 3, "FFFFFF", ff3, RC_OK},
        {"csc_4428", l.csc_4428, "4428", 2, "ffff", ff2, RC_OK},
        {"csc_4406", l.csc_4406, "4442", 3, "FFFFFF", ff3, RC_OK},
        {"csc_4404", l.csc_4404, "4442", 3, "ffffff", ff3, RC_OK},
        {"csc_1604", l.csc_1604, "1604", 2, "F0F0", transport, RC_OK},
        {"csc_1604b", l.csc_1604b, "1604", 2, "f0f0", transport, RC_OK},
        {"csc_102", l.csc_102, "102", 2, "F0f0", transport, RC_OK},
        {"csc_4442 with a wrong code",
         l.csc_4442,
         "4442",
         3,
         "010203",
         {0x01, 0x02, 0x03},
         refusal::WRONG_CODE},
    };
}

// The result, the frames and the card's own state are checked separately, so a call that reports
// success without unlocking the card still fails.
void run_presenter(Context& ctx, const PresenterCase& c) {
    const std::string name = std::string(c.name) + "(" + c.text + ")";
    if (!insert_card(ctx, ctx.reader_a, c.card)) return;
    ctx.checks.expect_eq(ctx.lib.power_on(), RC_OK, name + ": power_on first");
    if (!clear_frames(ctx, ctx.reader_a)) return;
    ctx.checks.expect_eq(c.call(DEVICE, c.length, c.text), c.result,
                         name + " on a " + c.card + " card: result");
    // For csc_1604 with F0F0 this is the header 00 00 00 02, then F0 F0.
    expect_request_list(
        ctx, ctx.reader_a,
        two_phase(tavrix::CMD_CHECK_CODE, {0, 0, 0, static_cast<uint8_t>(c.length)}, c.code),
        name + ": header for zone 0, then the code bytes");
    if (std::optional<std::string> unlocked = card_state(ctx, ctx.reader_a, "unlocked"))
        ctx.checks.expect_eq(*unlocked, c.result == RC_OK ? "yes" : "no",
                             name + ": the card unlocked or not");
}

struct CodeWriterCase {
    const char* name;
    CodeWriter call;
    const char* card;
    Bytes present;       // the card's code, presented first
    // The comparison starts at hex digit 2, behind the one-byte counter, and takes two digits per
    // stored byte: a card that keeps 2 must show A1B2, one that keeps 3 A1B2C3.
    size_t code_stored;  // how many of the 3 bytes the card keeps
};

std::vector<CodeWriterCase> code_writers(const Library& l) {
    const Bytes ff3 = {0xFF, 0xFF, 0xFF}, ff2 = {0xFF, 0xFF}, transport = {0xF0, 0xF0};
    return {
        {"wsc_4442", l.wsc_4442, "4442", ff3, 3},
        {"wsc_4428", l.wsc_4428, "4428", ff2, 2},
        {"wsc_4406", l.wsc_4406, "4442", ff3, 3},
        {"wsc_4404", l.wsc_4404, "4442", ff3, 3},
        {"wsc_1604", l.wsc_1604, "1604", transport, 2},
        {"wsc_1604b", l.wsc_1604b, "1604", transport, 2},
        {"wsc_102", l.wsc_102, "102", transport, 2},
    };
}

// The present code goes to the card before the new one is written, and the frames are cleared in
// between so that only the write is compared.
void run_code_writer(Context& ctx, const CodeWriterCase& c) {
    const Bytes code = {0xA1, 0xB2, 0xC3};
    const std::string name = std::string(c.name) + "(a1b2c3)";
    if (!insert_card(ctx, ctx.reader_a, c.card)) return;
    ctx.checks.expect_eq(ctx.lib.power_on(), RC_OK, name + ": power_on first");
    ctx.checks.expect_eq(
        ctx.lib.chk_sc_str(0, static_cast<int32_t>(c.present.size()), c.present.data()), RC_OK,
        name + ": the card's code presented first");
    if (!clear_frames(ctx, ctx.reader_a)) return;
    // The second argument is ignored.
    ctx.checks.expect_eq(c.call(DEVICE, 2, "a1b2c3"), RC_OK, name + " on a " + c.card + " card");
    // The header says 3 although the call was given 2, and the third byte is sent even to cards
    // that keep two.
    expect_request_list(ctx, ctx.reader_a, two_phase(tavrix::CMD_WRITE_CODE, {0, 0, 0, 3}, code),
                        name + ": header 00 00 00 03, then A1 B2 C3");
    // The counter comes first.
    if (std::optional<Bytes> security = card_security(ctx, ctx.reader_a))
        ctx.checks.expect_eq(packed_hex(*security).substr(2, 2 * c.code_stored),
                             packed_hex(code).substr(0, 2 * c.code_stored),
                             name + ": the card's new code");
}

// ---- Identification texts: copied from the library, the reader untouched.

void check_texts(Context& ctx) {
    const std::string version = std::string("QX-MEM V1.0") + "       ";  // 11 characters, 7 blanks
    const std::string device_id = "TAVRIX-QX-000001";
    // copied is the first length characters of the text, or all of it when length is larger:
    // srd_snr gives TAVRI for 5 and the same 16 characters for 16 and 40. The result is RC_OK
    // either way.
    struct TextCase {
        const char* name;
        decltype(&::srd_ver) call;
        int32_t length;
        std::string copied;
    };
    const Library& l = ctx.lib;
    const TextCase cases[] = {
        {"srd_ver", l.srd_ver, 11, version.substr(0, 11)},
        {"srd_ver", l.srd_ver, 18, version},
        {"srd_ver", l.srd_ver, 40, version},
        {"srd_snr", l.srd_snr, 5, device_id.substr(0, 5)},
        {"srd_snr", l.srd_snr, 16, device_id},
        {"srd_snr", l.srd_snr, 40, device_id},
        {"srd_dvsc", l.srd_dvsc, 16, device_id},
        {"srd_dvsc", l.srd_dvsc, 40, device_id},
        {"swr_dvsc", l.swr_dvsc, 16, device_id},
        {"swr_dvsc", l.swr_dvsc, 40, device_id},
        {"cmp_dvsc", l.cmp_dvsc, 16, device_id},
        {"cmp_dvsc", l.cmp_dvsc, 40, device_id},
    };
    for (const TextCase& c : cases) {
        const std::string name = std::string(c.name) + " with length " + std::to_string(c.length);
        // 40 is the largest length in the table, so even a call that filled the whole length would
        // stay inside the buffer, where the check for nothing after the text can see it.
        GuardedBuffer buffer(40);
        if (!clear_frames(ctx, ctx.reader_a)) return;
        ctx.checks.expect_eq(c.call(DEVICE, c.length, buffer.bytes()), RC_OK, name + ": result");
        expect_buffer(ctx.checks, buffer, bytes_of(c.copied),
                      name + ": [" + c.copied + "], nothing after it");
        expect_request_list(ctx, ctx.reader_a, {}, name + ": nothing reaches the reader");
    }
}

}  // namespace
}  // namespace e2e

// A card is in place before the port opens, and the later checks insert the models they need. The
// tables are built from the function pointers in ctx.lib, so the library has to stay loaded
// throughout.
E2E_GROUP(device,
          "every device-handle family: probes, span readers and writers, codes, texts, constants") {
    if (!e2e::insert_card(ctx, ctx.reader_a, "4442") || !e2e::open_port(ctx, e2e::PORT_READER_A))
        return;
    e2e::check_probes(ctx);
    for (const e2e::SpanCase& c : e2e::readers(ctx.lib)) e2e::run_reader(ctx, c);
    for (const e2e::SpanCase& c : e2e::writers(ctx.lib)) e2e::run_writer(ctx, c);
    e2e::check_length_slots(ctx);
    for (const e2e::PresenterCase& c : e2e::presenters(ctx.lib)) e2e::run_presenter(ctx, c);
    for (const e2e::CodeWriterCase& c : e2e::code_writers(ctx.lib)) e2e::run_code_writer(ctx, c);
    e2e::check_texts(ctx);
    e2e::check_constant_answers(ctx);
    // This has to come before the last loop: with the port open a probe gives its number even when
    // the reader stays silent, and only with it closed must it return RC_LINK.
    ctx.checks.expect_eq(ctx.lib.close_com(), RC_OK, "close_com");
    // With the port closed a probe's select cannot be sent.
    for (const e2e::Probe& probe : e2e::probes(ctx.lib))
        ctx.checks.expect_eq(probe.call(e2e::DEVICE), RC_LINK,
                             std::string(probe.name) + " with the port closed gives 4");
}
