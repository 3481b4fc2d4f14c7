#include "card_4428.h"

#include "tavrix_protocol.h"

namespace tavrix::sim {

using namespace reader_error;

// Every byte carries a protection bit; the counter starts with 8 attempts.
Sle4428Card::Sle4428Card(bool has_code)
    : ProtectedMemoryCard(has_code, SIZE, SIZE, CODE_LENGTH, 0xFF) {}

bool Sle4428Card::accepts_select(uint8_t code) const { return code == CARD_4428; }

uint8_t Sle4428Card::read(uint8_t zone, uint32_t address, uint8_t count, Bytes& out) {
    if (zone == ZONE_PROTECTION) return read_protect(0, address, count, out);
    if (zone != ZONE_MAIN) return BAD_ZONE;
    if (!span_fits(address, count, SIZE)) return OUT_OF_RANGE;
    out.clear();
    for (uint32_t at = address; at < address + count; ++at)
        out.push_back(hidden(at) ? 0x00 : memory_[at]);
    return OK;
}

// Protecting compares the data with the byte, as on the 4442.
uint8_t Sle4428Card::write(Phase phase, uint8_t zone, uint32_t address, const Bytes& data,
                           uint8_t count) {
    switch (zone) {
    case ZONE_MAIN: return write_main(phase, address, data, count);
    case ZONE_PROTECTION: return write_protection(phase, address, data, count);
    default: return BAD_ZONE;
    }
}

// The library writes codes as 3 bytes; this chip keeps the first two.
uint8_t Sle4428Card::write_code(Phase phase, const Bytes& code, uint8_t length) {
    if (!has_code()) return NOT_SUPPORTED;
    if (length != CODE_LENGTH && length != CODE_LENGTH + 1) return BAD_LENGTH;
    return store_code(phase, code);
}

}  // namespace tavrix::sim
