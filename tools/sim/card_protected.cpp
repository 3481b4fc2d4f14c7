/*
 * Implements the commands of memory cards with per-byte protection and an optional code. Reads and
 * writes are sent by zone to main memory, to the protection bits or to a subclass. The counter and
 * code are reached through counter_and_code(), which lets each chip keep them where it likes, as
 * long as the counter byte comes first and the code follows. A successful check_code sets
 * unlocked_, which code changes require and which decides whether the code is shown.
 */
#include "card_protected.h"

#include <algorithm>

namespace tavrix::sim {

using namespace reader_error;

// In unprotected_, true means the byte can still be changed, so a new card starts with nothing
// protected.
ProtectedMemoryCard::ProtectedMemoryCard(bool has_code, uint32_t size, uint32_t protected_bytes,
                                         uint32_t code_length, uint8_t counter_mask)
    : memory_(size, 0xFF),
      has_code_(has_code),
      code_length_(code_length),
      unprotected_(protected_bytes, true),
      counter_(counter_mask) {}

uint8_t ProtectedMemoryCard::read(uint8_t zone, uint32_t address, uint8_t count, Bytes& out) {
    switch (zone) {
    case ZONE_MAIN:
        // The chip stops at the end of memory; the reader refuses such a read.
        if (!span_fits(address, count, memory_.size())) return OUT_OF_RANGE;
        out.clear();
        // Hidden bytes are given as 00 without an error, so a read across them still returns count
        // bytes.
        for (uint32_t at = address; at < address + count; ++at)
            out.push_back(hidden(at) ? 0x00 : memory_[at]);
        return OK;
    case ZONE_PROTECTION: return read_protect(0, address, count, out);
    default: return read_extra_zone(zone, address, count, out);
    }
}

// Protecting compares the data with the byte on every chip of the families.
uint8_t ProtectedMemoryCard::write(Phase phase, uint8_t zone, uint32_t address,
                                   const Bytes& data, uint8_t count) {
    switch (zone) {
    case ZONE_MAIN: return write_main(phase, address, data, count);
    case ZONE_PROTECTION: return write_protection(phase, address, data, count);
    default: return write_extra_zone(phase, zone, address, data, count);
    }
}

uint8_t ProtectedMemoryCard::write_main(Phase phase, uint32_t address, const Bytes& data,
                                        uint8_t count) {
    if (!span_fits(address, count, memory_.size())) return OUT_OF_RANGE;
    if (!writable()) return LOCKED;
    if (phase == Phase::header) return OK;
    // All bytes are checked before the first is stored, so a refused write changes nothing. A
    // protected byte accepts its present value: if it holds A2, writing A2 passes and writing A3
    // returns PROTECTED.
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = address + i;
        if (at < unprotected_.size() && !unprotected_[at] && memory_[at] != data[i])
            return PROTECTED;
    }
    std::copy(data.begin(), data.end(), memory_.begin() + address);
    mark_changed();
    return OK;
}

uint8_t ProtectedMemoryCard::write_protection(Phase phase, uint32_t address, const Bytes& data,
                                              uint8_t count) {
    // The limit is the number of protection bits, not the memory size. With 32 bits, address 30
    // takes a count of 2 but not 3.
    if (!span_fits(address, count, unprotected_.size())) return OUT_OF_RANGE;
    if (!writable()) return LOCKED;
    if (phase == Phase::header) return OK;
    // The comparison finishes before any bit is cleared, so one mismatch leaves every byte's
    // protection as it was.
    for (uint32_t i = 0; i < count; ++i) {
        if (memory_[address + i] != data[i]) return PROTECT_MISMATCH;
    }
    for (uint32_t i = 0; i < count; ++i) unprotected_[address + i] = false;
    mark_changed();
    return OK;
}

uint8_t ProtectedMemoryCard::check_code(Phase phase, uint8_t zone, const Bytes& code,
                                        uint8_t length) {
    if (!has_code_) return NOT_SUPPORTED;
    if (zone != 0) return BAD_ZONE;
    if (length != code_length_) return BAD_LENGTH;
    uint8_t* stored = counter_and_code();
    // unlocked_ takes the result of each comparison, so a wrong code after a right one locks the
    // card again.
    return present_code(phase, counter_, stored[0], stored + 1, code, unlocked_);
}

uint8_t ProtectedMemoryCard::change_code(Phase phase, uint8_t zone, uint32_t address,
                                         const Bytes& data, uint8_t count) {
    if (!has_code_) return NOT_SUPPORTED;
    if (zone != 0) return BAD_ZONE;
    // The address is an offset within the code, not in memory.
    if (!span_fits(address, count, code_length_)) return OUT_OF_RANGE;
    if (!unlocked_) return LOCKED;
    if (phase == Phase::header) return OK;
    // The 1 skips the counter byte, which this command leaves alone.
    std::copy(data.begin(), data.end(), counter_and_code() + 1 + address);
    mark_changed();
    return OK;
}

uint8_t ProtectedMemoryCard::write_code(Phase phase, const Bytes& code, uint8_t length) {
    if (!has_code_) return NOT_SUPPORTED;
    if (length != code_length_) return BAD_LENGTH;
    return store_code(phase, code);
}

uint8_t ProtectedMemoryCard::store_code(Phase phase, const Bytes& code) {
    if (!unlocked_) return LOCKED;
    if (phase == Phase::header) return OK;
    // Copies the chip's own code length, whatever else was sent; code must hold at least that many
    // bytes. The 4428 relies on this when it accepts 3 bytes and keeps 2.
    std::copy(code.begin(), code.begin() + code_length_, counter_and_code() + 1);
    mark_changed();
    return OK;
}

uint8_t ProtectedMemoryCard::read_protect(uint8_t zone, uint32_t address, uint8_t count,
                                          Bytes& out) {
    if (zone != 0) return BAD_ZONE;
    if (!span_fits(address, count, unprotected_.size())) return OUT_OF_RANGE;
    out.clear();
    // One byte per protection bit: 1 for still writable, 0 for protected.
    for (uint32_t i = 0; i < count; ++i) out.push_back(unprotected_[address + i] ? 1 : 0);
    return OK;
}

uint8_t ProtectedMemoryCard::read_security(uint8_t count, Bytes& out) {
    if (!has_code_) return NOT_SUPPORTED;
    if (count > 4) return OUT_OF_RANGE;
    Bytes shown = visible_security();
    // The answer is cut from four bytes, so a chip with a 2-byte code gets a 00 after its counter
    // and code.
    shown.resize(4, 0x00);
    out.assign(shown.begin(), shown.begin() + count);
    return OK;
}

Bytes ProtectedMemoryCard::visible_security() const {
    const uint8_t* stored = counter_and_code();
    Bytes shown(stored, stored + 1 + code_length_);
    // The counter in byte 0 stays visible; just the code is blanked, and in the copy, not in the
    // card.
    if (!unlocked_) std::fill(shown.begin() + 1, shown.end(), 0x00);
    return shown;
}

std::string ProtectedMemoryCard::protection_bits() const {
    std::string bits;
    for (bool b : unprotected_) bits += b ? '1' : '0';
    return bits;
}

bool ProtectedMemoryCard::set_protection_bits(const std::string& bits) {
    // A wrong length or a character other than 0 and 1 is refused before any bit is touched.
    // Unlike the card's commands, this can also turn protection off again.
    if (bits.size() != unprotected_.size() || bits.find_first_not_of("01") != std::string::npos)
        return false;
    for (size_t i = 0; i < bits.size(); ++i) unprotected_[i] = bits[i] == '1';
    mark_changed();
    return true;
}

// Gives the real code even while the card is locked, unlike visible_security.
Bytes ProtectedMemoryCard::security() const {
    if (!has_code_) return {};
    const uint8_t* stored = counter_and_code();
    return Bytes(stored, stored + 1 + code_length_);
}

bool ProtectedMemoryCard::set_security(const Bytes& bytes) {
    // Expects the counter and the whole code: 4 bytes for a 3-byte code, 3 for a 2-byte one. The
    // session's unlocked_ is not affected.
    if (!has_code_ || bytes.size() != 1 + code_length_) return false;
    std::copy(bytes.begin(), bytes.end(), counter_and_code());
    mark_changed();
    return true;
}

std::optional<uint8_t> ProtectedMemoryCard::error_counter() const {
    if (!has_code_) return std::nullopt;
    return counter_and_code()[0];
}

int ProtectedMemoryCard::attempts_left() const {
    // Counts the attempt bits still set: with mask 0x07, a counter of 0x03 gives 2.
    return has_code_ ? counter_.left(counter_and_code()[0]) : 0;
}

}  // namespace tavrix::sim
