// The cipher core: plain byte operations with no other part of the library,
// so that the simulator links it as it is (the tavrix_cipher target).
#include "triplet_cipher.h"

// The count is taken modulo 8. The shift works on a widened value, so the cast drops what passed
// bit 7: n = 3, v = 0x81 gives 0x408 | 0x04, cut to 0x0C.
uint8_t rotate_left8(uint32_t n, uint8_t v) {
    n &= 7;
    if (n == 0) return v;
    return static_cast<uint8_t>((v << n) | (v >> (8 - n)));
}

uint8_t rotate_right8(uint32_t n, uint8_t v) {
    n &= 7;
    if (n == 0) return v;
    return static_cast<uint8_t>((v >> n) | (v << (8 - n)));
}

namespace {
uint8_t high(uint8_t v) { return v >> 4; }
uint8_t low(uint8_t v) { return v & 0x0F; }
uint8_t join(uint8_t high_nibble, uint8_t low_nibble) {
    return static_cast<uint8_t>((high_nibble << 4) | low_nibble);
}
}  // namespace

void scramble_triplets(uint32_t count, const uint8_t key[3], uint8_t* data) {
    const uint32_t r0 = key[0] & 7u, r1 = key[1] & 7u, r2 = key[2] & 7u;
    for (uint32_t g = 0; g < count; ++g) {
        uint8_t* d = data + 3 * static_cast<uint64_t>(g);
        // All three bytes are read before any is written, since the group is changed in place.
        // With key[0] = 0x0B and d[2] = 0x5A, the XOR gives 0x51 and rotating by 3 gives 0x8A; its
        // A becomes the high nibble of d[2], its 8 the low nibble of d[0].
        const uint8_t t0 = rotate_left8(r0, static_cast<uint8_t>(d[2] ^ key[0]));
        const uint8_t t1 = rotate_left8(r1, static_cast<uint8_t>(d[1] ^ key[1]));
        const uint8_t t2 = rotate_left8(r2, static_cast<uint8_t>(d[0] ^ key[2]));
        d[2] = join(low(t0), high(t1));
        d[1] = join(low(t1), high(t2));
        d[0] = join(low(t2), high(t0));
    }
}

void unscramble_triplets(uint32_t count, const uint8_t key[3], uint8_t* data) {
    const uint32_t r0 = key[0] & 7u, r1 = key[1] & 7u, r2 = key[2] & 7u;
    for (uint32_t g = 0; g < count; ++g) {
        uint8_t* d = data + 3 * static_cast<uint64_t>(g);
        // Undoes the steps in reverse order: the nibbles are rejoined into t0, t1 and t2 first,
        // then rotated back, then XORed.
        const uint8_t u0 = join(low(d[0]), high(d[2]));
        const uint8_t u1 = join(low(d[2]), high(d[1]));
        const uint8_t u2 = join(low(d[1]), high(d[0]));
        d[2] = static_cast<uint8_t>(rotate_right8(r0, u0) ^ key[0]);
        d[1] = static_cast<uint8_t>(rotate_right8(r1, u1) ^ key[1]);
        d[0] = static_cast<uint8_t>(rotate_right8(r2, u2) ^ key[2]);
    }
}
