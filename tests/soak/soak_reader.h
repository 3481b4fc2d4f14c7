// The reader's side of each request, as the soak's calls use it: the
// exchanges with the reader's refusals and effects, the chunk loops of the
// memory calls, and the guest card's key and cipher (through the library's
// own text calls).
#ifndef TAVRIX_SOAK_READER_H
#define TAVRIX_SOAK_READER_H

#include "soak_model.h"

namespace soak {

Bytes hex(const uint8_t* bytes, size_t count);  // upper-case hex text
Bytes hex(const Bytes& bytes);
Bytes unhex(const Bytes& text);

// The guest card's key as 6 hex characters and a zero byte.
Bytes card_key_text(const Card& card);
// Enciphers (or deciphers) bytes 1 to 30 of a block in place.
void cipher_block(const Card& card, uint8_t* block, bool encipher);
// The inverted sum of bytes 0 to 30.
uint8_t check_byte(const uint8_t* block);

Exchange select_4442(bool ignored);
Exchange power(bool on, bool ignored);
uint8_t range_refusal(const Card& card, uint32_t address, uint32_t count, uint32_t size);
Exchange read(const Card& card, uint32_t address, uint32_t count);
Exchange write_header(const Card& card, uint32_t address, uint32_t count);
Exchange write_data(const Card& card, uint32_t address, Bytes bytes);
Exchange code_header(const Card& card);
Exchange code_data(const Card& card, const Bytes& code);
Exchange security_read(const Card& card);
// The security memory as a read gives it: the code as 00 until verified.
Bytes security_bytes(const Card& card);
Bytes card_span(const Card& card, uint32_t address, uint32_t count);

// Reads (32 bytes a chunk) append what they bring to written, as bytes or
// as text; writes send a header and a data frame a chunk. The first failure
// ends either.
int32_t read_chunks(Session& s, uint32_t address, uint32_t count, Bytes& written, bool text);
int32_t write_chunks(Session& s, uint32_t address, const Bytes& bytes);
// Header and code, both acknowledged.
int32_t present(Session& s, const Bytes& code);

}  // namespace soak

#endif
