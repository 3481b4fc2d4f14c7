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

    explicit Sle4428Card(bool has_code);

    std::string type_name() const override { return has_code() ? "4428" : "4418"; }
    bool accepts_select(uint8_t code) const override;

    uint8_t write_code(Phase phase, const Bytes& code, uint8_t length) override;

private:
    uint8_t* counter_and_code() override { return memory_.data() + COUNTER_ADDRESS; }
    // The code reads as 00 until verified.
    bool hidden(uint32_t address) const override {
        return has_code() && !unlocked() && address >= CODE_ADDRESS;
    }
};

}  // namespace tavrix::sim

#endif
