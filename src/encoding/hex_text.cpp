#include "hex_text.h"

namespace {

// -1 for a character that is not a hex digit.
int digit_value(uint8_t c) {
    if (c >= '0' && c <= '9') return c - 0x30;
    if (c >= 'A' && c <= 'F') return c - 0x37;
    if (c >= 'a' && c <= 'f') return c - 0x57;
    return -1;
}

uint8_t nibble_digit(uint8_t v) { return static_cast<uint8_t>(v < 10 ? 0x30 + v : 0x37 + v); }

}  // namespace

int32_t hex_to_bytes(uint32_t count, uint8_t* buffer) {
    for (uint32_t i = 0; i < count; ++i) {
        const int high = digit_value(buffer[2 * i]);
        if (high < 0) return static_cast<int32_t>(i + 1);
        const int low = digit_value(buffer[2 * i + 1]);
        if (low < 0) return static_cast<int32_t>(i + 1);
        // Position i lies before every character still to be read.
        buffer[i] = static_cast<uint8_t>((high << 4) + low);
    }
    return 0;
}

void bytes_to_hex(uint32_t count, uint8_t* buffer) {
    // Last byte first, so that no byte is overwritten before it is read.
    for (uint32_t i = count; i >= 1; --i) {
        const uint8_t b = buffer[i - 1];
        buffer[2 * i - 1] = nibble_digit(b & 0x0F);
        buffer[2 * i - 2] = nibble_digit(b >> 4);
    }
}

int32_t first_bad_hex_pair(uint32_t count, const uint8_t* text) {
    for (uint32_t i = 0; i < count; ++i) {
        if (digit_value(text[2 * i]) < 0 || digit_value(text[2 * i + 1]) < 0) {
            return static_cast<int32_t>(i + 1);
        }
    }
    return 0;
}
