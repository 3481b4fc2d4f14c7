// Moving spans of card memory: one reader exchange per piece of at most
// SPAN_PIECE_BYTES, through a work buffer, as bytes or as hex text.
#ifndef TAVRIX_CARD_SPAN_H
#define TAVRIX_CARD_SPAN_H

#include <stdint.h>

// The most bytes one CMD_READ or CMD_WRITE of the library carries (the
// reader takes up to READ_WRITE_MAX_COUNT).
constexpr uint32_t SPAN_PIECE_BYTES = 32;

// How the caller's side of a span is held: the bytes themselves, or two hex
// characters per byte (upper case out, either case in).
enum class span_form { bytes, hex_text };

// Reads count bytes (0 or more) from the address on into the destination,
// in the form asked for. A result reply ends the read with its result byte,
// and a result byte of 0 (no data came) with RC_LINK. A failing piece leaves
// the destination as the pieces before it left it. A negative count sends
// nothing and gives RC_VERIFY.
int32_t read_span(uint8_t zone, int32_t address, int32_t count, uint8_t* destination, span_form form);

// Writes count bytes (0 or more) from the source to the card at the
// address. Hex text is checked whole before the first frame, so bad text
// writes nothing rather than part of the data. A negative count sends
// nothing and gives RC_VERIFY.
int32_t write_span(uint8_t zone, int32_t address, int32_t count, const uint8_t* source, span_form form);

#endif
