#include "card_4442.h"

#include <algorithm>

#include "tavrix_protocol.h"

namespace tavrix::sim {

using namespace reader_error;

Sle4442Card::Sle4442Card(bool has_code)
    : ProtectedMemoryCard(has_code, SIZE, PROTECTED_BYTES, CODE_LENGTH, COUNTER_MASK) {
    std::copy(ATR_4442, ATR_4442 + 4, memory_.begin());
    security_ = {COUNTER_MASK, 0xFF, 0xFF, 0xFF};
}

bool Sle4442Card::accepts_select(uint8_t code) const { return code == CARD_4442; }

uint8_t Sle4442Card::read(uint8_t zone, uint32_t address, uint8_t count, Bytes& out) {
    switch (zone) {
    case ZONE_MAIN:
        // The chip stops at the end of memory; the reader refuses such a read.
        if (!span_fits(address, count, SIZE)) return OUT_OF_RANGE;
        out.assign(memory_.begin() + address, memory_.begin() + address + count);
        return OK;
    case ZONE_PROTECTION:
        return read_protect(0, address, count, out);
    case ZONE_SECURITY: {
        if (!has_code()) return NOT_SUPPORTED;
        if (!span_fits(address, count, security_.size())) return OUT_OF_RANGE;
        const Bytes shown = visible_security();
        out.assign(shown.begin() + address, shown.begin() + address + count);
        return OK;
    }
    default:
        return BAD_ZONE;
    }
}

uint8_t Sle4442Card::write(Phase phase, uint8_t zone, uint32_t address, const Bytes& data,
                           uint8_t count) {
    switch (zone) {
    case ZONE_MAIN: return write_main(phase, address, data, count);
    case ZONE_PROTECTION: return write_protection(phase, address, data, count);
    case ZONE_SECURITY: return write_security(phase, address, data, count);
    default: return BAD_ZONE;
    }
}

uint8_t Sle4442Card::write_security(Phase phase, uint32_t address, const Bytes& data,
                                    uint8_t count) {
    if (!has_code()) return NOT_SUPPORTED;
    if (!span_fits(address, count, security_.size())) return OUT_OF_RANGE;
    if (!writable()) return LOCKED;
    if (phase == Phase::header) return OK;
    for (uint32_t i = 0; i < count; ++i) security_[address + i] = data[i];
    security_[0] &= COUNTER_MASK;
    mark_changed();
    return OK;
}

}  // namespace tavrix::sim
