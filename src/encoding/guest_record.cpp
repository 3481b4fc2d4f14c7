/*
 * Reads a guest card's plain block 0 and runs the ciphered parts through the triplet cipher. The
 * header test and directory lookup work on block 0 as it stands, while blocks and the card code
 * are changed in place under a key the caller supplies.
 */
#include "encoding/guest_record.h"

#include "encoding/triplet_cipher.h"

using namespace tavrix;

namespace {

constexpr uint32_t GROUPS_PER_BLOCK = 10;  // bytes 1 to 30

}  // namespace

bool has_guest_header(const uint8_t block0[32]) {
    for (int i = 0; i < 4; ++i) {
        if (block0[i] != ATR_4442[i]) return false;
    }
    return true;
}

uint8_t record_check_byte(const uint8_t block[32]) {
    uint32_t sum = 0;
    for (int i = 0; i < 31; ++i) sum += block[i];
    return static_cast<uint8_t>(0xFF - (sum & 0xFF));
}

// Entry 0 must be zero, and the first mark among entries 1 to 6 wins: a mark at k = 2 gives 32 * 3
// = 96.
int32_t find_record_address(const uint8_t block0[32]) {
    if (block0[GUEST_DIRECTORY_START] != 0x00) return 0;
    for (int32_t k = 1; k < GUEST_DIRECTORY_ENTRIES; ++k) {
        if (block0[GUEST_DIRECTORY_START + k] == GUEST_RECORD_MARK) return GUEST_BLOCK_SIZE * (k + 1);
    }
    return 0;
}

void encipher_guest_block(const uint8_t key[3], uint8_t block[32]) { scramble_triplets(GROUPS_PER_BLOCK, key, block + 1); }

void decipher_guest_block(const uint8_t key[3], uint8_t block[32]) { unscramble_triplets(GROUPS_PER_BLOCK, key, block + 1); }

void encipher_card_code(const uint8_t key[3], uint8_t code[3]) { scramble_triplets(1, key, code); }
