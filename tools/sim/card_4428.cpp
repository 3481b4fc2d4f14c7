#include "card_4428.h"

#include "tavrix_protocol.h"

namespace tavrix::sim {

using namespace reader_error;

// Every byte carries a protection bit; the counter starts with 8 attempts.
Sle4428Card::Sle4428Card(bool has_code)
    : ProtectedMemoryCard(has_code, SIZE, SIZE, CODE_LENGTH, 0xFF) {}

bool Sle4428Card::accepts_select(uint8_t code) const { return code == CARD_4428; }

// The library writes codes as 3 bytes; this chip keeps the first two.
uint8_t Sle4428Card::write_code(Phase phase, const Bytes& code, uint8_t length) {
    if (!has_code()) return NOT_SUPPORTED;
    if (length != CODE_LENGTH && length != CODE_LENGTH + 1) return BAD_LENGTH;
    return store_code(phase, code);
}

}  // namespace tavrix::sim
