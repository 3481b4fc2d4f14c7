#include "card/span.h"

#include "link/link.h"
#include "tavrix.h"
#include "tavrix_protocol.h"

using namespace tavrix;

namespace {
int32_t piece_length(int32_t remaining) {
    return remaining >= static_cast<int32_t>(READ_WRITE_MAX_COUNT) ? static_cast<int32_t>(READ_WRITE_MAX_COUNT)
                                                                  : remaining;
}
}  // namespace

// Addresses advance in 32 bits without overflow; 16 of them travel.
int32_t read_span(uint8_t zone, int32_t start, int32_t count, uint8_t* destination) {
    uint32_t address = static_cast<uint32_t>(start);
    int32_t remaining = count;
    int32_t offset = 0;
    while (remaining > 0) {
        const int32_t piece = piece_length(remaining);
        uint8_t block[4];
        make_address_block(block, static_cast<int32_t>(address), zone, static_cast<uint8_t>(piece));
        address += READ_WRITE_MAX_COUNT;
        remaining -= static_cast<int32_t>(READ_WRITE_MAX_COUNT);

        const int32_t rc = data_exchange(CMD_READ, block, destination + offset, static_cast<uint32_t>(piece));
        if (rc != RC_OK) return rc;
        offset += piece;
    }
    return RC_OK;
}

int32_t write_span(uint8_t zone, int32_t start, int32_t count, const uint8_t* source) {
    uint32_t address = static_cast<uint32_t>(start);
    int32_t remaining = count;
    int32_t offset = 0;
    while (remaining > 0) {
        const int32_t piece = piece_length(remaining);
        uint8_t block[4];
        make_address_block(block, static_cast<int32_t>(address), zone, static_cast<uint8_t>(piece));
        address += READ_WRITE_MAX_COUNT;
        remaining -= static_cast<int32_t>(READ_WRITE_MAX_COUNT);

        const int32_t rc = two_phase_command(CMD_WRITE, block, source + offset, static_cast<uint32_t>(piece));
        if (rc != RC_OK) return rc;
        offset += piece;
    }
    return RC_OK;
}
