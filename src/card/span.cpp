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

enum class direction { read, write };

// One loop for both directions: a read fills the destination, a write sends
// the source. Addresses advance in 32 bits without overflow; 16 of them
// travel.
int32_t move_span(direction way, uint8_t zone, int32_t address, int32_t count, span_form form,
                  uint8_t* destination, const uint8_t* source) {
    if (count < 0) return RC_VERIFY;
    uint8_t work[WORK_BUFFER_BYTES];
    const uint32_t width = form == span_form::hex_text ? 2 : 1;
    uint32_t current = static_cast<uint32_t>(address);
    for (uint32_t offset = 0; offset < static_cast<uint32_t>(count);) {
        const uint32_t left = static_cast<uint32_t>(count) - offset;
        const uint32_t piece = left < SPAN_PIECE_BYTES ? left : SPAN_PIECE_BYTES;
        uint8_t block[4];
        make_address_block(block, static_cast<int32_t>(current), zone, static_cast<uint8_t>(piece));
        int32_t rc = RC_OK;
        if (way == direction::read) {
            // Copied only once whole: a failing piece leaves the caller's buffer.
            rc = data_exchange(CMD_READ, block, work, piece);
            if (rc == RC_OK && form == span_form::hex_text) bytes_to_hex(piece, work);
            if (rc == RC_OK) copy_bytes(destination + size_t{width} * offset, work, width * piece);
        } else {
            copy_bytes(work, source + size_t{width} * offset, width * piece);
            if (form == span_form::hex_text) hex_to_bytes(piece, work);
            rc = two_phase_command(CMD_WRITE, block, work, piece);
        }
        if (rc != RC_OK) return rc;
        current += piece;
        offset += piece;
    }
    return RC_OK;
}

}  // namespace

int32_t read_span(uint8_t zone, int32_t address, int32_t count, uint8_t* destination, span_form form) {
    return move_span(direction::read, zone, address, count, form, destination, nullptr);
}

int32_t write_span(uint8_t zone, int32_t address, int32_t count, const uint8_t* source, span_form form) {
    // The whole text first, so that bad text writes nothing at all.
    if (form == span_form::hex_text && count > 0 && first_bad_hex_pair(static_cast<uint32_t>(count), source) != 0) {
        return RC_VERIFY;
    }
    return move_span(direction::write, zone, address, count, form, nullptr, source);
}
