// SLE4442 (and SLE4432, the same chip without a code): 256 bytes of main
// memory, 32 protection bits over bytes 0-31, 4 bytes of security memory.
#ifndef TAVRIX_SIM_CARD_4442_H
#define TAVRIX_SIM_CARD_4442_H

#include <array>

#include "card_protected.h"

namespace tavrix::sim {

class Sle4442Card : public ProtectedMemoryCard {
public:
    static constexpr uint32_t SIZE = 256;
    static constexpr uint32_t PROTECTED_BYTES = 32;
    static constexpr uint32_t CODE_LENGTH = 3;
    static constexpr uint8_t COUNTER_MASK = 0x07;

    // Zone of the address block beyond main memory and protection.
    static constexpr uint8_t ZONE_SECURITY = 2;  // counter + code

    explicit Sle4442Card(bool has_code);

    std::string type_name() const override { return has_code() ? "4442" : "4432"; }
    bool accepts_select(uint8_t code) const override;

private:
    uint8_t* counter_and_code() override { return security_.data(); }
    uint8_t read_extra_zone(uint8_t zone, uint32_t address, uint8_t count, Bytes& out) override;
    uint8_t write_extra_zone(Phase phase, uint8_t zone, uint32_t address, const Bytes& data,
                             uint8_t count) override;

    std::array<uint8_t, 1 + CODE_LENGTH> security_;
};

}  // namespace tavrix::sim

#endif
