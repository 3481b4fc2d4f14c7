// The guest card: a 4442-kind card with a directory in block 0, block 1 and
// a record block, both enciphered under a key taken from block 0.
#ifndef TAVRIX_ENCODING_GUEST_CARD_H
#define TAVRIX_ENCODING_GUEST_CARD_H

#include <stdint.h>

constexpr int32_t GUEST_BLOCK_SIZE = 32;
constexpr uint8_t GUEST_RECORD_MARK = 0x14;
constexpr int32_t GUEST_DIRECTORY_START = 14;  // entries 0..6 at bytes 14..20
constexpr int32_t GUEST_DIRECTORY_ENTRIES = 7;
constexpr int32_t GUEST_TEXT_LENGTH = 192;

// Key byte j is the inverted 8-bit sum of block 0's bytes at the fixed
// positions CARD_KEY_POSITIONS[j].
void derive_card_key(const uint8_t block0[32], uint8_t key[3]);

// The inverted 8-bit sum of bytes 0 to 30.
uint8_t record_check_byte(const uint8_t block[32]);

// The card address of the record block, or 0 when the directory has none
// (or its entry 0 is not zero).
int32_t find_record_address(const uint8_t block0[32]);

#endif
