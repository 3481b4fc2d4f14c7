// The library's cipher over groups of three bytes under a three-byte key.
#ifndef TAVRIX_ENCODING_TRIPLET_CIPHER_H
#define TAVRIX_ENCODING_TRIPLET_CIPHER_H

#include <stdint.h>

uint8_t rotate_left8(uint32_t n, uint8_t v);
uint8_t rotate_right8(uint32_t n, uint8_t v);

// Enciphers (deciphers) count groups of 3 bytes in place. Key byte 0 works
// on group byte 2, key byte 1 on byte 1, key byte 2 on byte 0.
void scramble_triplets(uint32_t count, const uint8_t key[3], uint8_t* data);
void unscramble_triplets(uint32_t count, const uint8_t key[3], uint8_t* data);

#endif
