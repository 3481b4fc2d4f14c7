// SLE4428 (and SLE4418, the same chip without a code): 1024 bytes with one
// protection bit per byte; the error counter and the 2-byte code live in the
// last three bytes of memory.
#ifndef TAVRIX_SIM_CARD_4428_H
#define TAVRIX_SIM_CARD_4428_H

#include "card.h"

namespace tavrix::sim {

class Sle4428Card : public Card {
public:
    static constexpr uint32_t SIZE = 1024;
    static constexpr uint32_t COUNTER_ADDRESS = 1021;
    static constexpr uint32_t CODE_ADDRESS = 1022;
    static constexpr uint32_t CODE_LENGTH = 2;

    static constexpr uint8_t ZONE_MAIN = 0;
    static constexpr uint8_t ZONE_PROTECTION = 1;

    explicit Sle4428Card(bool has_code);

    std::string type_name() const override { return has_code_ ? "4428" : "4418"; }
    bool accepts_select(uint8_t code) const override;
    void power_on() override { unlocked_ = false; }
    void power_off() override { unlocked_ = false; }

    uint8_t read(uint8_t zone, uint32_t address, uint8_t count, Bytes& out) override;
    uint8_t write(Phase phase, uint8_t zone, uint32_t address, const Bytes& data,
                  uint8_t count) override;
    uint8_t check_code(Phase phase, uint8_t zone, const Bytes& code, uint8_t length) override;
    uint8_t change_code(Phase phase, uint8_t zone, uint32_t address, const Bytes& data,
                        uint8_t count) override;
    uint8_t write_code(Phase phase, const Bytes& code, uint8_t length) override;
    uint8_t read_protect(uint8_t zone, uint32_t address, uint8_t count, Bytes& out) override;
    uint8_t read_security(uint8_t count, Bytes& out) override;

    Bytes& memory() override { return memory_; }
    std::string protection_bits() const override;
    bool set_protection_bits(const std::string& bits) override;
    Bytes security() const override;
    bool set_security(const Bytes& bytes) override;

    bool unlocked() const override { return writable(); }
    std::optional<uint8_t> error_counter() const override;
    int attempts_left() const override;

private:
    bool writable() const { return !has_code_ || unlocked_; }
    bool hidden(uint32_t address) const {
        return has_code_ && !unlocked_ && address >= CODE_ADDRESS;
    }

    bool has_code_;
    bool unlocked_ = false;
    Bytes memory_;
    std::vector<bool> unprotected_;
    AttemptCounter counter_{0xFF};
};

}  // namespace tavrix::sim

#endif
