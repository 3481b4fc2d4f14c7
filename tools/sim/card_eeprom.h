// I2C EEPROM cards, 24C01A to 24C64: plain memory, no security, no header.
#ifndef TAVRIX_SIM_CARD_EEPROM_H
#define TAVRIX_SIM_CARD_EEPROM_H

#include "card.h"

namespace tavrix::sim {

class EepromCard : public Card {
public:
    // name: "24c01a" ... "24c64"; size in bytes.
    EepromCard(std::string name, uint32_t size);

    std::string type_name() const override { return name_; }
    bool accepts_select(uint8_t code) const override;

    uint8_t read(uint8_t zone, uint32_t address, uint8_t count, Bytes& out) override;
    uint8_t write(Phase phase, uint8_t zone, uint32_t address, const Bytes& data,
                  uint8_t count) override;

    Bytes& memory() override { return memory_; }

private:
    std::string name_;
    Bytes memory_;
};

}  // namespace tavrix::sim

#endif
