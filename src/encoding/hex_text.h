// Hex text: two characters per byte, high nibble first; upper case out,
// either case in. Both conversions work in place on one buffer.
#ifndef TAVRIX_ENCODING_HEX_TEXT_H
#define TAVRIX_ENCODING_HEX_TEXT_H

#include <stdint.h>

// Converts 2 x count characters at the buffer's start into count bytes.
// Returns 0, or the 1-based number of the first pair holding a bad digit;
// from that pair on the buffer still holds its characters.
int32_t hex_to_bytes(uint32_t count, uint8_t* buffer);

// Replaces count bytes at the buffer's start by their 2 x count characters.
void bytes_to_hex(uint32_t count, uint8_t* buffer);

// The same test hex_to_bytes makes, without converting: 0 when all count
// pairs are good, else the 1-based number of the first bad pair.
int32_t first_bad_hex_pair(uint32_t count, const uint8_t* text);

#endif
