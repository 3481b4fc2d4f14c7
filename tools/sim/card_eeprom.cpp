#include "card_eeprom.h"

#include "tavrix_protocol.h"

namespace tavrix::sim {

using namespace reader_error;

EepromCard::EepromCard(std::string name, uint32_t size)
    : name_(std::move(name)), memory_(size, 0xFF) {}

// Parts up to 2 KiB take one address byte, the 24C64 two.
bool EepromCard::accepts_select(uint8_t code) const {
    const bool long_address = memory_.size() > 2048;
    return code == (long_address ? CARD_24C64 : CARD_24C_SHORT_ADDRESS);
}

// The chip ignores address bits above its size and rolls over from its last
// byte to byte 0, for reads and writes alike. The reader cuts writes at page
// boundaries itself, so a write never wraps inside a page.
uint8_t EepromCard::read(uint8_t zone, uint32_t address, uint8_t count, Bytes& out) {
    if (zone != 0) return BAD_ZONE;
    out.clear();
    for (uint32_t i = 0; i < count; ++i) out.push_back(memory_[(address + i) % memory_.size()]);
    return OK;
}

uint8_t EepromCard::write(Phase phase, uint8_t zone, uint32_t address, const Bytes& data,
                          uint8_t) {
    if (zone != 0) return BAD_ZONE;
    if (phase == Phase::header) return OK;
    for (size_t i = 0; i < data.size(); ++i) memory_[(address + i) % memory_.size()] = data[i];
    mark_changed();
    return OK;
}

}  // namespace tavrix::sim
