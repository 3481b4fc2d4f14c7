// The guest card's layout: a 4442-kind card with a directory in block 0,
// block 1 and a record block, both enciphered under a key taken from block 0.
// The calls that read and write the card are in src/card/guest_card_calls.cpp.
#ifndef TAVRIX_ENCODING_GUEST_RECORD_H
#define TAVRIX_ENCODING_GUEST_RECORD_H

#include <stdint.h>

#include "tavrix_protocol.h"

// The layout's facts (the shared definition).
using tavrix::GUEST_BLOCK_SIZE;
using tavrix::GUEST_DIRECTORY_ENTRIES;
using tavrix::GUEST_DIRECTORY_START;
using tavrix::GUEST_RECORD_MARK;
constexpr int32_t GUEST_TEXT_LENGTH = 192;

// Key byte j is the inverted 8-bit sum of block 0's bytes at the fixed
// positions CARD_KEY_POSITIONS[j] (the shared definition).
using tavrix::derive_card_key;

// True when block 0 starts with the 4442 answer-to-reset header.
bool has_guest_header(const uint8_t block0[32]);

// The inverted 8-bit sum of bytes 0 to 30.
uint8_t record_check_byte(const uint8_t block[32]);

// The card address of the record block, or 0 when the directory has none
// (or its entry 0 is not zero).
int32_t find_record_address(const uint8_t block0[32]);

// Enciphers (deciphers) bytes 1 to 30 of block 1 or the record block in
// place; bytes 0 and 31 are left as they are.
void encipher_guest_block(const uint8_t key[3], uint8_t block[32]);
void decipher_guest_block(const uint8_t key[3], uint8_t block[32]);

// Enciphers the 3-byte card code as one group, as the card holds it.
void encipher_card_code(const uint8_t key[3], uint8_t code[3]);

#endif
