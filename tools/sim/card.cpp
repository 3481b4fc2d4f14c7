/*
 * Holds the answers of a card that lacks a command, and the code check that chip families share. A
 * family overrides the commands it has; the others fall through to NOT_SUPPORTED. present_code
 * drives an AttemptCounter over a counter byte that the card itself stores.
 */
#include "card.h"

#include <algorithm>

namespace tavrix::sim {

using namespace reader_error;

uint8_t Card::read(uint8_t, uint32_t, uint8_t, Bytes&) { return NOT_SUPPORTED; }
uint8_t Card::write(Phase, uint8_t, uint32_t, const Bytes&, uint8_t) { return NOT_SUPPORTED; }
uint8_t Card::erase(uint8_t, uint32_t, uint8_t) { return NOT_SUPPORTED; }
uint8_t Card::check_code(Phase, uint8_t, const Bytes&, uint8_t) { return NOT_SUPPORTED; }
uint8_t Card::check_erase_key(Phase, uint8_t, const Bytes&, uint8_t) { return NOT_SUPPORTED; }
uint8_t Card::change_code(Phase, uint8_t, uint32_t, const Bytes&, uint8_t) {
    return NOT_SUPPORTED;
}
uint8_t Card::write_code(Phase, const Bytes&, uint8_t) { return NOT_SUPPORTED; }
uint8_t Card::read_protect(uint8_t, uint32_t, uint8_t, Bytes&) { return NOT_SUPPORTED; }
uint8_t Card::read_security(uint8_t, Bytes&) { return NOT_SUPPORTED; }

uint8_t Card::present_code(Phase phase, const AttemptCounter& attempts, uint8_t& counter,
                           const uint8_t* stored, const Bytes& code, bool& verified) {
    // Tested in both phases, so a blocked card refuses before the code is sent.
    if (attempts.exhausted(counter)) return CARD_BLOCKED;
    if (phase == Phase::header) return OK;
    counter = attempts.after_attempt(counter);
    // Compares as many bytes as code holds; stored must have at least that many.
    const bool match = std::equal(code.begin(), code.end(), stored);
    if (match) counter = attempts.restored(counter);
    verified = match;
    mark_changed();
    return match ? OK : WRONG_CODE;
}

int AttemptCounter::left(uint8_t counter) const {
    int n = 0;
    // Each round clears the lowest set bit: 0x06 becomes 0x04, then 0, which counts 2.
    for (uint8_t bits = counter & mask_; bits != 0; bits &= bits - 1) ++n;
    return n;
}

uint8_t AttemptCounter::after_attempt(uint8_t counter) const {
    // With mask 0x07 the counter runs 0x07, 0x03, 0x01, 0x00. Bits outside the mask are kept.
    for (int bit = 7; bit >= 0; --bit) {
        const uint8_t m = static_cast<uint8_t>(1u << bit);
        if ((mask_ & m) && (counter & m)) return static_cast<uint8_t>(counter & ~m);
    }
    return counter;
}

}  // namespace tavrix::sim
