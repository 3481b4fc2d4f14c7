// SLE4428 (and SLE4418, the same chip without a code): 1024 bytes with one
// protection bit per byte; the error counter and the 2-byte code live in the
// last three bytes of memory.
#ifndef TAVRIX_SIM_CARD_4428_H
#define TAVRIX_SIM_CARD_4428_H

#include "card_protected.h"

namespace tavrix::sim {

class Sle4428Card : public ProtectedMemoryCard {
public:
    static constexpr uint32_t SIZE = 1024;
    static constexpr uint32_t COUNTER_ADDRESS = 1021;
    static constexpr uint32_t CODE_ADDRESS = 1022;
    static constexpr uint32_t CODE_LENGTH = 2;

    static constexpr uint8_t ZONE_MAIN = 0;
    static constexpr uint8_t ZONE_PROTECTION = 1;

    explicit Sle4428Card(bool has_code);

    std::string type_name() const override { return has_code() ? "4428" : "4418"; }
    bool accepts_select(uint8_t code) const override;

    uint8_t read(uint8_t zone, uint32_t address, uint8_t count, Bytes& out) override;
    uint8_t write(Phase phase, uint8_t zone, uint32_t address, const Bytes& data,
                  uint8_t count) override;
    uint8_t write_code(Phase phase, const Bytes& code, uint8_t length) override;

private:
    uint8_t* counter_and_code() override { return memory_.data() + COUNTER_ADDRESS; }
    bool hidden(uint32_t address) const {
        return has_code() && !unlocked() && address >= CODE_ADDRESS;
    }
};

}  // namespace tavrix::sim

#endif
