// The tests' one model of the guest card's key, held against the library's
// derive_card_key. It is written apart from it on purpose: it takes only the
// position table, a fact of the card layout, from the shared header, and
// does its own sum and inversion, so a fault in the library's arithmetic
// shows as a mismatch instead of being copied into the expected values.
#ifndef TAVRIX_TESTS_GUEST_KEY_ORACLE_H
#define TAVRIX_TESTS_GUEST_KEY_ORACLE_H

#include <array>
#include <cstdint>

#include "tavrix_protocol.h"

namespace guest_oracle {

// Key byte j: 0xFF minus the low byte of the sum of the four bytes of block 0
// at CARD_KEY_POSITIONS[j].
inline std::array<uint8_t, 3> card_key(const uint8_t* block0) {
    std::array<uint8_t, 3> key{};
    for (int j = 0; j < 3; ++j) {
        unsigned sum = 0;
        for (int i = 0; i < 4; ++i) sum += block0[tavrix::CARD_KEY_POSITIONS[j][i]];
        key[j] = static_cast<uint8_t>(0xFF - (sum & 0xFF));
    }
    return key;
}

}  // namespace guest_oracle

#endif
