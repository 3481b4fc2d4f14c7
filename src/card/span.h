// Moving spans of card memory in pieces of at most 64 bytes.
#ifndef TAVRIX_CARD_SPAN_H
#define TAVRIX_CARD_SPAN_H

#include <stdint.h>

// Takes the next piece of at most limit bytes off the remaining count.
int32_t take_piece(int32_t* remaining, int32_t limit);

// Reads count bytes from the address on into the destination. A count of 0
// or less sends nothing. A result reply ends the read with its result byte,
// and a result byte of 0 (no data came) with RC_LINK.
int32_t read_span(uint8_t zone, int32_t address, int32_t count, uint8_t* destination);

// Writes count bytes from the source to the card at the address.
int32_t write_span(uint8_t zone, int32_t address, int32_t count, const uint8_t* source);

#endif
