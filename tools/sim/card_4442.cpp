#include "card_4442.h"

#include <algorithm>

#include "tavrix_protocol.h"

namespace tavrix::sim {

using namespace reader_error;

Sle4442Card::Sle4442Card(bool has_code) : has_code_(has_code), memory_(SIZE, 0xFF) {
    std::copy(ATR_4442, ATR_4442 + 4, memory_.begin());
    unprotected_.fill(true);
    security_ = {COUNTER_MASK, 0xFF, 0xFF, 0xFF};
}

bool Sle4442Card::accepts_select(uint8_t code) const { return code == CARD_4442; }

uint8_t Sle4442Card::read(uint8_t zone, uint32_t address, uint8_t count, Bytes& out) {
    switch (zone) {
    case ZONE_MAIN:
        // The chip stops at the end of memory; the reader refuses such a read.
        if (!span_fits(address, count, SIZE)) return OUT_OF_RANGE;
        out.assign(memory_.begin() + address, memory_.begin() + address + count);
        return OK;
    case ZONE_PROTECTION:
        return read_protect(0, address, count, out);
    case ZONE_SECURITY: {
        if (!has_code_) return NOT_SUPPORTED;
        if (!span_fits(address, count, 4)) return OUT_OF_RANGE;
        const Bytes shown = visible_security();
        out.assign(shown.begin() + address, shown.begin() + address + count);
        return OK;
    }
    default:
        return BAD_ZONE;
    }
}

uint8_t Sle4442Card::write(Phase phase, uint8_t zone, uint32_t address, const Bytes& data,
                           uint8_t count) {
    switch (zone) {
    case ZONE_MAIN: return write_main(phase, address, data, count);
    case ZONE_PROTECTION: return write_protection(phase, address, data, count);
    case ZONE_SECURITY: return write_security(phase, address, data, count);
    default: return BAD_ZONE;
    }
}

uint8_t Sle4442Card::write_main(Phase phase, uint32_t address, const Bytes& data,
                                uint8_t count) {
    if (!span_fits(address, count, SIZE)) return OUT_OF_RANGE;
    if (!writable()) return LOCKED;
    if (phase == Phase::header) return OK;
    // All or nothing: a protected byte that would change refuses the write.
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = address + i;
        if (at < PROTECTED_BYTES && !unprotected_[at] && memory_[at] != data[i]) return PROTECTED;
    }
    std::copy(data.begin(), data.end(), memory_.begin() + address);
    mark_changed();
    return OK;
}

// Protecting a byte takes its current value as data, as the chip demands.
uint8_t Sle4442Card::write_protection(Phase phase, uint32_t address, const Bytes& data,
                                      uint8_t count) {
    if (!span_fits(address, count, PROTECTED_BYTES)) return OUT_OF_RANGE;
    if (!writable()) return LOCKED;
    if (phase == Phase::header) return OK;
    for (uint32_t i = 0; i < count; ++i) {
        if (memory_[address + i] != data[i]) return PROTECT_MISMATCH;
    }
    for (uint32_t i = 0; i < count; ++i) unprotected_[address + i] = false;
    mark_changed();
    return OK;
}

uint8_t Sle4442Card::write_security(Phase phase, uint32_t address, const Bytes& data,
                                    uint8_t count) {
    if (!has_code_) return NOT_SUPPORTED;
    if (!span_fits(address, count, 4)) return OUT_OF_RANGE;
    if (!writable()) return LOCKED;
    if (phase == Phase::header) return OK;
    for (uint32_t i = 0; i < count; ++i) security_[address + i] = data[i];
    security_[0] &= COUNTER_MASK;
    mark_changed();
    return OK;
}

uint8_t Sle4442Card::check_code(Phase phase, uint8_t zone, const Bytes& code, uint8_t length) {
    if (!has_code_) return NOT_SUPPORTED;
    if (zone != 0) return BAD_ZONE;
    if (length != CODE_LENGTH) return BAD_LENGTH;
    if (counter_.exhausted(security_[0])) return CARD_BLOCKED;
    if (phase == Phase::header) return OK;
    // The attempt is paid for before the comparison, as on the chip.
    security_[0] = counter_.after_attempt(security_[0]);
    const bool match = std::equal(code.begin(), code.end(), security_.begin() + 1);
    if (match) security_[0] = counter_.restored(security_[0]);
    unlocked_ = match;
    mark_changed();
    return match ? OK : WRONG_CODE;
}

// The address is the position within the code, zone 0 the only code.
uint8_t Sle4442Card::change_code(Phase phase, uint8_t zone, uint32_t address,
                                 const Bytes& data, uint8_t count) {
    if (!has_code_) return NOT_SUPPORTED;
    if (zone != 0) return BAD_ZONE;
    if (!span_fits(address, count, CODE_LENGTH)) return OUT_OF_RANGE;
    if (!unlocked_) return LOCKED;
    if (phase == Phase::header) return OK;
    std::copy(data.begin(), data.end(), security_.begin() + 1 + address);
    mark_changed();
    return OK;
}

uint8_t Sle4442Card::write_code(Phase phase, const Bytes& code, uint8_t length) {
    if (!has_code_) return NOT_SUPPORTED;
    if (length != CODE_LENGTH) return BAD_LENGTH;
    if (!unlocked_) return LOCKED;
    if (phase == Phase::header) return OK;
    std::copy(code.begin(), code.end(), security_.begin() + 1);
    mark_changed();
    return OK;
}

uint8_t Sle4442Card::read_protect(uint8_t zone, uint32_t address, uint8_t count, Bytes& out) {
    if (zone != 0) return BAD_ZONE;
    if (!span_fits(address, count, PROTECTED_BYTES)) return OUT_OF_RANGE;
    out.clear();
    for (uint32_t i = 0; i < count; ++i) out.push_back(unprotected_[address + i] ? 1 : 0);
    return OK;
}

uint8_t Sle4442Card::read_security(uint8_t count, Bytes& out) {
    if (!has_code_) return NOT_SUPPORTED;
    if (count > 4) return OUT_OF_RANGE;
    const Bytes shown = visible_security();
    out.assign(shown.begin(), shown.begin() + count);
    return OK;
}

Bytes Sle4442Card::visible_security() const {
    Bytes shown(security_.begin(), security_.end());
    if (!unlocked_) std::fill(shown.begin() + 1, shown.end(), 0x00);
    return shown;
}

std::string Sle4442Card::protection_bits() const {
    std::string bits;
    for (bool b : unprotected_) bits += b ? '1' : '0';
    return bits;
}

bool Sle4442Card::set_protection_bits(const std::string& bits) {
    if (bits.size() != PROTECTED_BYTES || bits.find_first_not_of("01") != std::string::npos)
        return false;
    for (size_t i = 0; i < bits.size(); ++i) unprotected_[i] = bits[i] == '1';
    mark_changed();
    return true;
}

Bytes Sle4442Card::security() const {
    if (!has_code_) return {};
    return Bytes(security_.begin(), security_.end());
}

bool Sle4442Card::set_security(const Bytes& bytes) {
    if (!has_code_ || bytes.size() != security_.size()) return false;
    std::copy(bytes.begin(), bytes.end(), security_.begin());
    mark_changed();
    return true;
}

std::optional<uint8_t> Sle4442Card::error_counter() const {
    if (!has_code_) return std::nullopt;
    return security_[0];
}

int Sle4442Card::attempts_left() const { return has_code_ ? counter_.left(security_[0]) : 0; }

}  // namespace tavrix::sim
