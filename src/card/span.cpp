// The span mover: pieces through a work buffer, hex text turned at its ends.
#include "card/span.h"

#include <stddef.h>

#include "encoding/hex_text.h"
#include "link/arguments.h"
#include "link/link.h"
#include "tavrix.h"
#include "tavrix_protocol.h"

using namespace tavrix;

static_assert(SPAN_PIECE_BYTES > 0 && SPAN_PIECE_BYTES <= READ_WRITE_MAX_COUNT,
              "a piece is one request the reader takes");

namespace {

// Room for a piece's hex text, which is turned in place.
constexpr uint32_t WORK_BUFFER_BYTES = 2 * SPAN_PIECE_BYTES;

uint32_t width_of(span_form form) { return form == span_form::hex_text ? 2 : 1; }

}  // namespace

// Addresses advance in 32 bits without overflow; 16 of them travel.
int32_t read_span(uint8_t zone, int32_t address, int32_t count, uint8_t* destination, span_form form) {
    if (count < 0) return RC_VERIFY;
    uint8_t work[WORK_BUFFER_BYTES];
    const uint32_t width = width_of(form);
    uint32_t current = static_cast<uint32_t>(address);
    for (uint32_t offset = 0; offset < static_cast<uint32_t>(count);) {
        const uint32_t left = static_cast<uint32_t>(count) - offset;
        const uint32_t piece = left < SPAN_PIECE_BYTES ? left : SPAN_PIECE_BYTES;
        uint8_t block[4];
        make_address_block(block, static_cast<int32_t>(current), zone, static_cast<uint8_t>(piece));
        const int32_t rc = data_exchange(CMD_READ, block, work, piece);
        if (rc != RC_OK) return rc;
        if (form == span_form::hex_text) bytes_to_hex(piece, work);
        copy_bytes(destination + size_t{width} * offset, work, width * piece);
        current += piece;
        offset += piece;
    }
    return RC_OK;
}

int32_t write_span(uint8_t zone, int32_t address, int32_t count, const uint8_t* source, span_form form) {
    if (count < 0) return RC_VERIFY;
    if (form == span_form::hex_text && first_bad_hex_pair(static_cast<uint32_t>(count), source) != 0) return RC_VERIFY;
    uint8_t work[WORK_BUFFER_BYTES];
    const uint32_t width = width_of(form);
    uint32_t current = static_cast<uint32_t>(address);
    for (uint32_t offset = 0; offset < static_cast<uint32_t>(count);) {
        const uint32_t left = static_cast<uint32_t>(count) - offset;
        const uint32_t piece = left < SPAN_PIECE_BYTES ? left : SPAN_PIECE_BYTES;
        copy_bytes(work, source + size_t{width} * offset, width * piece);
        if (form == span_form::hex_text) hex_to_bytes(piece, work);
        uint8_t block[4];
        make_address_block(block, static_cast<int32_t>(current), zone, static_cast<uint8_t>(piece));
        const int32_t rc = two_phase_command(CMD_WRITE, block, work, piece);
        if (rc != RC_OK) return rc;
        current += piece;
        offset += piece;
    }
    return RC_OK;
}
