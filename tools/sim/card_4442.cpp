/*
 * Adds to the shared protected-memory card what is particular to this chip: its select code, its
 * initial contents and a separate security zone with the counter and code. The base class passes
 * zones it does not know to the two extra-zone methods here.
 */
#include "card_4442.h"

#include <algorithm>

#include "tavrix_protocol.h"

namespace tavrix::sim {

using namespace reader_error;

Sle4442Card::Sle4442Card(bool has_code)
    : ProtectedMemoryCard(has_code, SIZE, PROTECTED_BYTES, CODE_LENGTH, COUNTER_MASK) {
    std::copy(ATR_4442, ATR_4442 + 4, memory_.begin());
    // A fresh card has all three attempts left and a code of three FF bytes.
    security_ = {COUNTER_MASK, 0xFF, 0xFF, 0xFF};
}

bool Sle4442Card::accepts_select(uint8_t code) const { return code == CARD_4442; }

uint8_t Sle4442Card::read_extra_zone(uint8_t zone, uint32_t address, uint8_t count, Bytes& out) {
    if (zone != ZONE_SECURITY) return BAD_ZONE;
    if (!has_code()) return NOT_SUPPORTED;
    if (!span_fits(address, count, security_.size())) return OUT_OF_RANGE;
    // Takes the masked copy, so the code reads as 00 until it is verified.
    const Bytes shown = visible_security();
    out.assign(shown.begin() + address, shown.begin() + address + count);
    return OK;
}

uint8_t Sle4442Card::write_extra_zone(Phase phase, uint8_t zone, uint32_t address,
                                      const Bytes& data, uint8_t count) {
    if (zone != ZONE_SECURITY) return BAD_ZONE;
    if (!has_code()) return NOT_SUPPORTED;
    if (!span_fits(address, count, security_.size())) return OUT_OF_RANGE;
    if (!writable()) return LOCKED;
    if (phase == Phase::header) return OK;
    for (uint32_t i = 0; i < count; ++i) security_[address + i] = data[i];
    // The counter has just three bits: writing 0xFF to address 0 stores 0x07.
    security_[0] &= COUNTER_MASK;
    mark_changed();
    return OK;
}

}  // namespace tavrix::sim
