#include "card_4428.h"

#include <algorithm>

#include "tavrix_protocol.h"

namespace tavrix::sim {

using namespace reader_error;

Sle4428Card::Sle4428Card(bool has_code)
    : has_code_(has_code), memory_(SIZE, 0xFF), unprotected_(SIZE, true) {}

bool Sle4428Card::accepts_select(uint8_t code) const { return code == CARD_4428; }

uint8_t Sle4428Card::read(uint8_t zone, uint32_t address, uint8_t count, Bytes& out) {
    if (zone == ZONE_PROTECTION) return read_protect(0, address, count, out);
    if (zone != ZONE_MAIN) return BAD_ZONE;
    if (!span_fits(address, count, SIZE)) return OUT_OF_RANGE;
    out.clear();
    for (uint32_t at = address; at < address + count; ++at)
        out.push_back(hidden(at) ? 0x00 : memory_[at]);
    return OK;
}

uint8_t Sle4428Card::write(Phase phase, uint8_t zone, uint32_t address, const Bytes& data,
                           uint8_t count) {
    if (zone != ZONE_MAIN && zone != ZONE_PROTECTION) return BAD_ZONE;
    if (!span_fits(address, count, SIZE)) return OUT_OF_RANGE;
    if (!writable()) return LOCKED;
    if (phase == Phase::header) return OK;
    if (zone == ZONE_PROTECTION) {
        // Protecting compares the data with the byte, as on the 4442.
        for (uint32_t i = 0; i < count; ++i)
            if (memory_[address + i] != data[i]) return PROTECT_MISMATCH;
        for (uint32_t i = 0; i < count; ++i) unprotected_[address + i] = false;
    } else {
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t at = address + i;
            if (!unprotected_[at] && memory_[at] != data[i]) return PROTECTED;
        }
        std::copy(data.begin(), data.end(), memory_.begin() + address);
    }
    mark_changed();
    return OK;
}

uint8_t Sle4428Card::check_code(Phase phase, uint8_t zone, const Bytes& code, uint8_t length) {
    if (!has_code_) return NOT_SUPPORTED;
    if (zone != 0) return BAD_ZONE;
    if (length != CODE_LENGTH) return BAD_LENGTH;
    uint8_t& counter = memory_[COUNTER_ADDRESS];
    if (counter_.exhausted(counter)) return CARD_BLOCKED;
    if (phase == Phase::header) return OK;
    counter = counter_.after_attempt(counter);
    const bool match = std::equal(code.begin(), code.end(), memory_.begin() + CODE_ADDRESS);
    if (match) counter = counter_.restored(counter);
    unlocked_ = match;
    mark_changed();
    return match ? OK : WRONG_CODE;
}

uint8_t Sle4428Card::change_code(Phase phase, uint8_t zone, uint32_t address,
                                 const Bytes& data, uint8_t count) {
    if (!has_code_) return NOT_SUPPORTED;
    if (zone != 0) return BAD_ZONE;
    if (!span_fits(address, count, CODE_LENGTH)) return OUT_OF_RANGE;
    if (!unlocked_) return LOCKED;
    if (phase == Phase::header) return OK;
    std::copy(data.begin(), data.end(), memory_.begin() + CODE_ADDRESS + address);
    mark_changed();
    return OK;
}

// The library writes codes as 3 bytes; this chip keeps the first two.
uint8_t Sle4428Card::write_code(Phase phase, const Bytes& code, uint8_t length) {
    if (!has_code_) return NOT_SUPPORTED;
    if (length != CODE_LENGTH && length != CODE_LENGTH + 1) return BAD_LENGTH;
    if (!unlocked_) return LOCKED;
    if (phase == Phase::header) return OK;
    std::copy(code.begin(), code.begin() + CODE_LENGTH, memory_.begin() + CODE_ADDRESS);
    mark_changed();
    return OK;
}

uint8_t Sle4428Card::read_protect(uint8_t zone, uint32_t address, uint8_t count, Bytes& out) {
    if (zone != 0) return BAD_ZONE;
    if (!span_fits(address, count, SIZE)) return OUT_OF_RANGE;
    out.clear();
    for (uint32_t i = 0; i < count; ++i) out.push_back(unprotected_[address + i] ? 1 : 0);
    return OK;
}

// Counter, the two code bytes (00 until verified), then 00.
uint8_t Sle4428Card::read_security(uint8_t count, Bytes& out) {
    if (!has_code_) return NOT_SUPPORTED;
    if (count > 4) return OUT_OF_RANGE;
    Bytes shown = security();
    if (!unlocked_) shown[1] = shown[2] = 0x00;
    shown.push_back(0x00);
    out.assign(shown.begin(), shown.begin() + count);
    return OK;
}

std::string Sle4428Card::protection_bits() const {
    std::string bits;
    for (bool b : unprotected_) bits += b ? '1' : '0';
    return bits;
}

bool Sle4428Card::set_protection_bits(const std::string& bits) {
    if (bits.size() != SIZE || bits.find_first_not_of("01") != std::string::npos) return false;
    for (size_t i = 0; i < bits.size(); ++i) unprotected_[i] = bits[i] == '1';
    mark_changed();
    return true;
}

Bytes Sle4428Card::security() const {
    if (!has_code_) return {};
    return Bytes(memory_.begin() + COUNTER_ADDRESS, memory_.end());
}

bool Sle4428Card::set_security(const Bytes& bytes) {
    if (!has_code_ || bytes.size() != SIZE - COUNTER_ADDRESS) return false;
    std::copy(bytes.begin(), bytes.end(), memory_.begin() + COUNTER_ADDRESS);
    mark_changed();
    return true;
}

std::optional<uint8_t> Sle4428Card::error_counter() const {
    if (!has_code_) return std::nullopt;
    return memory_[COUNTER_ADDRESS];
}

int Sle4428Card::attempts_left() const {
    return has_code_ ? counter_.left(memory_[COUNTER_ADDRESS]) : 0;
}

}  // namespace tavrix::sim
