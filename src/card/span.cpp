/*
 * Moves a span of card memory by cutting it into pieces and running one exchange per piece.
 * Reading and writing share a single loop, which stops at the first failure and returns its code,
 * so earlier pieces stay moved.
 */
#include "card/span.h"

#include "link/link.h"
#include "tavrix.h"
#include "tavrix_protocol.h"

using namespace tavrix;

// With a limit of 64, a remaining count of 100 gives 64, then 36, and leaves 0.
int32_t take_piece(int32_t* remaining, int32_t limit) {
    if (*remaining > limit) {
        *remaining -= limit;
        return limit;
    }
    const int32_t piece = *remaining;
    *remaining = 0;
    return piece;
}

namespace {

// One loop for both directions: reads fill destination, writes send source.
// Addresses advance in 32 bits without overflow; 16 of them travel.
int32_t move_span(uint8_t zone, int32_t start, int32_t count, uint8_t* destination, const uint8_t* source) {
    uint32_t address = static_cast<uint32_t>(start);
    int32_t remaining = count;
    int32_t offset = 0;
    while (remaining > 0) {
        const int32_t piece = take_piece(&remaining, static_cast<int32_t>(READ_WRITE_MAX_COUNT));
        uint8_t block[4];
        make_address_block(block, static_cast<int32_t>(address), zone, static_cast<uint8_t>(piece));
        address += READ_WRITE_MAX_COUNT;
        // The destination pointer alone chooses the direction, so a read must never pass null.
        const int32_t rc = destination
                               ? data_exchange(CMD_READ, block, destination + offset, static_cast<uint32_t>(piece))
                               : two_phase_command(CMD_WRITE, block, source + offset, static_cast<uint32_t>(piece));
        if (rc != RC_OK) return rc;
        // The address may overshoot after a short last piece, but the offset follows the real
        // sizes.
        offset += piece;
    }
    return RC_OK;
}

}  // namespace

int32_t read_span(uint8_t zone, int32_t start, int32_t count, uint8_t* destination) {
    return move_span(zone, start, count, destination, nullptr);
}

int32_t write_span(uint8_t zone, int32_t start, int32_t count, const uint8_t* source) {
    return move_span(zone, start, count, nullptr, source);
}
