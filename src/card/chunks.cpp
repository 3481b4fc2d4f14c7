// Spans chunk by chunk through a work buffer, as bytes or hex text.
#include "card/chunks.h"

#include <stddef.h>

#include "card/span.h"
#include "encoding/hex_text.h"
#include "link/arguments.h"
#include "tavrix.h"

namespace {

constexpr int32_t CHUNK = 32;

}  // namespace

int32_t read_chunks(int32_t zone, int32_t address, int32_t count, uint8_t* destination, bool as_text) {
    if (count < 0) return RC_VERIFY;
    uint8_t chunk_buffer[2 * CHUNK];
    const uint32_t width = as_text ? 2 : 1;
    int32_t remaining = count;
    uint32_t offset = 0;
    uint32_t current = static_cast<uint32_t>(address);
    do {
        const int32_t chunk = take_piece(&remaining, CHUNK);
        const int32_t rc = read_span(static_cast<uint8_t>(zone), static_cast<int32_t>(current), chunk, chunk_buffer);
        if (rc != RC_OK) return rc;
        if (as_text) bytes_to_hex(static_cast<uint32_t>(chunk), chunk_buffer);
        copy_bytes(destination + size_t{width} * offset, chunk_buffer, width * static_cast<uint32_t>(chunk));
        current += CHUNK;
        offset += static_cast<uint32_t>(chunk);
    } while (remaining != 0);
    return RC_OK;
}

int32_t write_chunks(int32_t zone, int32_t address, int32_t count, const uint8_t* source, bool as_text) {
    if (count < 0) return RC_VERIFY;
    if (as_text && first_bad_hex_pair(static_cast<uint32_t>(count), source) != 0) return RC_VERIFY;
    uint8_t chunk_buffer[2 * CHUNK];
    const uint32_t width = as_text ? 2 : 1;
    int32_t remaining = count;
    uint32_t offset = 0;
    uint32_t current = static_cast<uint32_t>(address);
    do {
        const int32_t chunk = take_piece(&remaining, CHUNK);
        copy_bytes(chunk_buffer, source + size_t{width} * offset, width * static_cast<uint32_t>(chunk));
        if (as_text) hex_to_bytes(static_cast<uint32_t>(chunk), chunk_buffer);
        const int32_t rc = write_span(static_cast<uint8_t>(zone), static_cast<int32_t>(current), chunk, chunk_buffer);
        if (rc != RC_OK) return rc;
        current += static_cast<uint32_t>(chunk);
        offset += static_cast<uint32_t>(chunk);
    } while (remaining != 0);
    return RC_OK;
}
