// Byte-mapped models of the AT88SC102 and AT88SC1604 secure memories: a
// security code with an attempts counter, application zones with erase keys
// (and, on the 1604, zone codes), and an issuer fuse. Bits are only cleared
// by writes and only set by erases, as on the chips.
#ifndef TAVRIX_SIM_CARD_SECURE_H
#define TAVRIX_SIM_CARD_SECURE_H

#include "card.h"

namespace tavrix::sim {

struct AppZoneLayout {
    uint32_t offset, size;
    uint32_t key_offset, key_length;  // erase key
    uint32_t code_offset, code_length;  // zone code; length 0: none
    uint32_t code_counter_offset;
};

struct SecureCardLayout {
    std::string name;
    uint8_t select_code;
    uint32_t size;
    Bytes fabrication;  // fixed bytes from address 0
    uint32_t issuer_offset, issuer_length;
    uint32_t code_offset;  // the security code, CODE_LENGTH bytes
    Bytes transport_code;
    uint32_t counter_offset;
    uint8_t counter_mask;
    uint32_t secret_offset, secret_length;  // readable only with the code verified
    std::vector<AppZoneLayout> zones;
};

const SecureCardLayout& layout_102();
const SecureCardLayout& layout_1604();

class SecureZoneCard : public Card {
public:
    static constexpr uint32_t CODE_LENGTH = 2;
    // CMD_CHANGE_CODE zones from here on name the erase keys of zones 1, 2...
    static constexpr uint8_t ERASE_KEY_ZONES = 5;

    explicit SecureZoneCard(const SecureCardLayout& layout);

    std::string type_name() const override { return layout_.name; }
    bool accepts_select(uint8_t code) const override { return code == layout_.select_code; }
    void power_on() override { end_session(); }
    void power_off() override { end_session(); }

    uint8_t read(uint8_t zone, uint32_t address, uint8_t count, Bytes& out) override;
    uint8_t write(Phase phase, uint8_t zone, uint32_t address, const Bytes& data,
                  uint8_t count) override;
    uint8_t erase(uint8_t zone, uint32_t address, uint8_t value) override;
    uint8_t check_code(Phase phase, uint8_t zone, const Bytes& code, uint8_t length) override;
    uint8_t check_erase_key(Phase phase, uint8_t zone, const Bytes& key, uint8_t length) override;
    uint8_t change_code(Phase phase, uint8_t zone, uint32_t address, const Bytes& data,
                        uint8_t count) override;
    uint8_t write_code(Phase phase, const Bytes& code, uint8_t length) override;
    uint8_t read_security(uint8_t count, Bytes& out) override;
    uint8_t fuse() override;

    Bytes& memory() override { return memory_; }
    Bytes security() const override;
    bool set_security(const Bytes& bytes) override;
    bool fused() const override { return fused_; }
    void set_fused(bool fused) override { fused_ = fused; mark_changed(); }

    bool unlocked() const override { return code_ok_; }
    std::optional<uint8_t> error_counter() const override { return memory_[layout_.counter_offset]; }
    int attempts_left() const override;

private:
    struct Span { uint32_t start, length; };
    void end_session();
    // The absolute span of an address in a zone (0 = the whole map).
    uint8_t locate(uint8_t zone, uint32_t address, uint32_t count, Span& span) const;
    // Zone index (0-based) of an absolute address, or -1.
    int app_zone_of(uint32_t at) const;
    bool hidden(uint32_t at) const;
    uint8_t may_change(uint32_t at, bool erasing) const;
    uint8_t present(Phase phase, uint32_t code_at, uint32_t counter_at, uint8_t mask,
                    const Bytes& code, uint8_t length, bool& verified);

    const SecureCardLayout& layout_;
    Bytes memory_;
    bool fused_ = false;
    bool code_ok_ = false;
    std::vector<bool> zone_code_ok_;
    std::vector<bool> erase_key_ok_;
};

}  // namespace tavrix::sim

#endif
