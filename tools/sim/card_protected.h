// What the SLE4442 and SLE4428 families share: a main memory whose first
// bytes each carry a protection bit, and (on the coded chips) an error
// counter followed by a code that, once presented, opens memory to writes.
// Each chip says where it keeps the counter and the code and how its zones
// are laid out; the rules for codes and protection live here once.
#ifndef TAVRIX_SIM_CARD_PROTECTED_H
#define TAVRIX_SIM_CARD_PROTECTED_H

#include "card.h"

namespace tavrix::sim {

class ProtectedMemoryCard : public Card {
public:
    // Zones of the address block that every chip of the families has.
    static constexpr uint8_t ZONE_MAIN = 0;
    static constexpr uint8_t ZONE_PROTECTION = 1;  // one byte (0/1) per bit

    void power_on() override { unlocked_ = false; }
    void power_off() override { unlocked_ = false; }

    // Main memory and protection bits here; other zones go to the chip.
    uint8_t read(uint8_t zone, uint32_t address, uint8_t count, Bytes& out) override;
    uint8_t write(Phase phase, uint8_t zone, uint32_t address, const Bytes& data,
                  uint8_t count) override;
    uint8_t check_code(Phase phase, uint8_t zone, const Bytes& code, uint8_t length) override;
    // The address is the position within the code, zone 0 the only code.
    uint8_t change_code(Phase phase, uint8_t zone, uint32_t address, const Bytes& data,
                        uint8_t count) override;
    uint8_t write_code(Phase phase, const Bytes& code, uint8_t length) override;
    uint8_t read_protect(uint8_t zone, uint32_t address, uint8_t count, Bytes& out) override;
    // The counter and code as a read shows them, padded with 00 to 4 bytes.
    uint8_t read_security(uint8_t count, Bytes& out) override;

    Bytes& memory() override { return memory_; }
    std::string protection_bits() const override;
    bool set_protection_bits(const std::string& bits) override;
    Bytes security() const override;
    bool set_security(const Bytes& bytes) override;

    bool unlocked() const override { return writable(); }
    std::optional<uint8_t> error_counter() const override;
    int attempts_left() const override;

protected:
    ProtectedMemoryCard(bool has_code, uint32_t size, uint32_t protected_bytes,
                        uint32_t code_length, uint8_t counter_mask);

    // Where the chip keeps its error counter, directly followed by the code.
    virtual uint8_t* counter_and_code() = 0;
    const uint8_t* counter_and_code() const {
        return const_cast<ProtectedMemoryCard*>(this)->counter_and_code();
    }

    // Zones beyond main memory and protection: none unless the chip has them.
    virtual uint8_t read_extra_zone(uint8_t, uint32_t, uint8_t, Bytes&) {
        return reader_error::BAD_ZONE;
    }
    virtual uint8_t write_extra_zone(Phase, uint8_t, uint32_t, const Bytes&, uint8_t) {
        return reader_error::BAD_ZONE;
    }
    // A main memory byte that reads as 00 for now.
    virtual bool hidden(uint32_t) const { return false; }

    bool has_code() const { return has_code_; }
    bool writable() const { return !has_code_ || unlocked_; }
    // Counter and code, the code shown as 00 until verified.
    Bytes visible_security() const;

    // All or nothing: a protected byte that would change refuses the write.
    uint8_t write_main(Phase phase, uint32_t address, const Bytes& data, uint8_t count);
    // Protecting a byte takes its current value as data, as the chip demands.
    uint8_t write_protection(Phase phase, uint32_t address, const Bytes& data, uint8_t count);
    // Replaces the code with the first code-length bytes of code.
    uint8_t store_code(Phase phase, const Bytes& code);

    Bytes memory_;

private:
    bool has_code_;
    bool unlocked_ = false;
    uint32_t code_length_;
    std::vector<bool> unprotected_;
    AttemptCounter counter_;
};

}  // namespace tavrix::sim

#endif
