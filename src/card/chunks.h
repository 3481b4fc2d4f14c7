// Spans moved chunk by chunk (at most 32 bytes) through a work buffer, as
// the handle-less and the device-handle memory calls do.
#ifndef TAVRIX_CARD_CHUNKS_H
#define TAVRIX_CARD_CHUNKS_H

#include <stdint.h>

// Reads count bytes (0 or more) from the address; as_text turns each chunk
// into hex before copying it. A failing chunk leaves the caller's buffer as
// the chunks before it left it. A negative count gives RC_VERIFY.
int32_t read_chunks(int32_t zone, int32_t address, int32_t count, uint8_t* destination, bool as_text);

// Writes count bytes (0 or more). Hex text is checked whole before the
// first frame, so bad text writes nothing rather than part of the data.
int32_t write_chunks(int32_t zone, int32_t address, int32_t count, const uint8_t* source, bool as_text);

#endif
