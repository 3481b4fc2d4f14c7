// SLE4442 (and SLE4432, the same chip without a code): 256 bytes of main
// memory, 32 protection bits over bytes 0-31, 4 bytes of security memory.
#ifndef TAVRIX_SIM_CARD_4442_H
#define TAVRIX_SIM_CARD_4442_H

#include <array>

#include "card.h"

namespace tavrix::sim {

class Sle4442Card : public Card {
public:
    static constexpr uint32_t SIZE = 256;
    static constexpr uint32_t PROTECTED_BYTES = 32;
    static constexpr uint32_t CODE_LENGTH = 3;
    static constexpr uint8_t COUNTER_MASK = 0x07;

    // Zones of the address block.
    static constexpr uint8_t ZONE_MAIN = 0;
    static constexpr uint8_t ZONE_PROTECTION = 1;  // one byte (0/1) per bit
    static constexpr uint8_t ZONE_SECURITY = 2;    // counter + code

    explicit Sle4442Card(bool has_code);

    std::string type_name() const override { return has_code_ ? "4442" : "4432"; }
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
    // The security memory as a read shows it: the code hidden until verified.
    Bytes visible_security() const;
    uint8_t write_main(Phase phase, uint32_t address, const Bytes& data, uint8_t count);
    uint8_t write_protection(Phase phase, uint32_t address, const Bytes& data, uint8_t count);
    uint8_t write_security(Phase phase, uint32_t address, const Bytes& data, uint8_t count);

    bool has_code_;
    bool unlocked_ = false;
    Bytes memory_;
    std::array<bool, PROTECTED_BYTES> unprotected_;
    std::array<uint8_t, 4> security_;
    AttemptCounter counter_{COUNTER_MASK};
};

}  // namespace tavrix::sim

#endif
