// The whole 8 KiB of a 24C64 card written and read back, through the
// handle-less calls and through the device-handle calls, in pieces of 32
// bytes to the last address.
#include "card_sim.h"
#include "memory_helpers.h"
#include "scenario.h"
#include "tavrix_protocol.h"

namespace e2e {
namespace {

// This is 256 pieces of 32 bytes. The last piece starts at 8192 - 32 = 8160, which is 0x1FE0.
constexpr uint32_t CARD_BYTES = 8192;

// Different in every 256-byte page, so that a piece sent to the wrong
// address, or a wrapped high address byte, shows.
Bytes pattern(uint8_t seed) {
    Bytes bytes(CARD_BYTES);
    // The cast keeps the sum modulo 256. 131 * i alone repeats every 256 bytes, so the page number
    // times 7 is what tells pages apart: with seed 0x3C byte 0 is 0x3C and byte 256 is 0x43.
    for (uint32_t i = 0; i < CARD_BYTES; ++i)
        bytes[i] = static_cast<uint8_t>(seed + 131 * i + 7 * (i >> 8));
    return bytes;
}

// Looks at the simulator's card memory directly, so a write error cannot be hidden by a matching
// error in the library's own read. Without a memory dump nothing is compared.
void expect_card_holds(Context& ctx, const Bytes& data, const std::string& name) {
    if (std::optional<Bytes> card = card_memory(ctx, ctx.reader_a, 0, CARD_BYTES))
        expect_bytes(ctx.checks, *card, data, name);
}

// The frames are cleared before each call, because the request lists must match that one call
// exactly.
void check_handle_less(Context& ctx) {
    const Bytes data = pattern(0x3C);
    if (!clear_frames(ctx, ctx.reader_a)) return;
    ctx.checks.expect_eq(ctx.lib.wr_str(0, 0, CARD_BYTES, data.data()), RC_OK,
                         "wr_str of 8192 bytes");
    expect_request_list(ctx, ctx.reader_a, piecewise_writes(0, 0, data),
                        "wr_str writes 256 chunks of 32 bytes, addresses 0 to 0x1FE0");
    expect_card_holds(ctx, data, "the card holds all 8192 bytes wr_str wrote");

    GuardedBuffer back(CARD_BYTES);
    if (!clear_frames(ctx, ctx.reader_a)) return;
    ctx.checks.expect_eq(ctx.lib.rd_str(0, 0, CARD_BYTES, back.bytes()), RC_OK,
                         "rd_str of 8192 bytes");
    expect_request_list(ctx, ctx.reader_a, piecewise_reads(0, 0, CARD_BYTES),
                        "rd_str reads 256 chunks of 32 bytes");
    expect_buffer(ctx.checks, back, data, "rd_str gives the 8192 bytes back, nothing past them");
}

void check_device_calls(Context& ctx) {
    // Another seed than in check_handle_less makes every byte differ from what that check left on
    // the card, so a write that did nothing would show.
    const Bytes data = pattern(0xA5);
    if (!clear_frames(ctx, ctx.reader_a)) return;
    ctx.checks.expect_eq(ctx.lib.swr_24c64(TAVRIX_DEVICE_HANDLE, 0, CARD_BYTES, data.data()), RC_OK,
                         "swr_24c64 of 8192 bytes");
    expect_request_list(ctx, ctx.reader_a, piecewise_writes(0, 0, data),
                        "swr_24c64 writes 256 pieces of 32 bytes and nothing before them");
    expect_card_holds(ctx, data, "the card holds all 8192 bytes swr_24c64 wrote");

    GuardedBuffer back(CARD_BYTES);
    if (!clear_frames(ctx, ctx.reader_a)) return;
    ctx.checks.expect_eq(ctx.lib.srd_24c64(TAVRIX_DEVICE_HANDLE, 0, CARD_BYTES, back.bytes()),
                         RC_OK, "srd_24c64 of 8192 bytes");
    // srd_24c64 has to send these two itself, even though the card is already powered and
    // selected, while swr_24c64 above must not.
    const std::vector<Bytes> preparation = {request(tavrix::CMD_POWER, {tavrix::POWER_ON_ARG}),
                                            request(tavrix::CMD_SELECT, {tavrix::CARD_24C64})};
    expect_request_list(ctx, ctx.reader_a, concat(preparation, piecewise_reads(0, 0, CARD_BYTES)),
                        "srd_24c64 powers on, selects 27, then reads 256 pieces of 32 bytes");
    expect_buffer(ctx.checks, back, data, "srd_24c64 gives the 8192 bytes back, nothing past them");
}

}  // namespace
}  // namespace e2e

E2E_GROUP(eeprom, "8 KiB of a 24C64 card written and read back, handle-less and device-handle") {
    if (!e2e::insert_card(ctx, ctx.reader_a, "24c64") || !e2e::open_port(ctx, e2e::PORT_READER_A))
        return;
    // Power and selection come first because the request lists of wr_str, rd_str and swr_24c64
    // contain neither.
    ctx.checks.expect_eq(ctx.lib.power_on(), RC_OK, "power_on");
    ctx.checks.expect_eq(ctx.lib.sele_card(tavrix::CARD_24C64), RC_OK, "sele_card(27)");
    e2e::check_handle_less(ctx);
    e2e::check_device_calls(ctx);
    ctx.checks.expect_eq(ctx.lib.close_com(), RC_OK, "close_com");
}
