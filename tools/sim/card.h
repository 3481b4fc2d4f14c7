// A card in the simulated reader. Each chip family is one small class behind
// this interface; the reader checks presence, power and card type and leaves
// everything about memory, codes and protection to the card.
#ifndef TAVRIX_SIM_CARD_H
#define TAVRIX_SIM_CARD_H

#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

#include "reader_errors.h"

namespace tavrix::sim {

using Bytes = std::vector<uint8_t>;

// Two-phase commands are asked twice: once for the header, with no data,
// where the card refuses what it can refuse without the data; once with
// the data, where the command takes effect.
enum class Phase { header, data };

class AttemptCounter;

class Card {
public:
    virtual ~Card() = default;

    // The name used on the command line, in images and in `card state`.
    virtual std::string type_name() const = 0;
    // True for the CMD_SELECT codes under which the reader can talk to it.
    virtual bool accepts_select(uint8_t code) const = 0;

    // Power changes end a verification session.
    virtual void power_on() {}
    virtual void power_off() {}

    // Commands: each returns reader_error::OK or the reader's error byte.
    virtual uint8_t read(uint8_t zone, uint32_t address, uint8_t count, Bytes& out);
    virtual uint8_t write(Phase phase, uint8_t zone, uint32_t address, const Bytes& data,
                          uint8_t count);
    virtual uint8_t erase(uint8_t zone, uint32_t address, uint8_t value);
    virtual uint8_t check_code(Phase phase, uint8_t zone, const Bytes& code, uint8_t length);
    virtual uint8_t check_erase_key(Phase phase, uint8_t zone, const Bytes& key, uint8_t length);
    virtual uint8_t change_code(Phase phase, uint8_t zone, uint32_t address, const Bytes& data,
                                uint8_t count);
    virtual uint8_t write_code(Phase phase, const Bytes& code, uint8_t length);
    virtual uint8_t read_protect(uint8_t zone, uint32_t address, uint8_t count, Bytes& out);
    virtual uint8_t read_security(uint8_t count, Bytes& out);
    // CMD_FUSE with the right word; cards without a fuse accept and ignore it.
    virtual uint8_t fuse() { return reader_error::OK; }

    // Raw state for the control channel and images: no masking, no rules.
    virtual Bytes& memory() = 0;
    const Bytes& memory() const { return const_cast<Card*>(this)->memory(); }
    // One '0'/'1' per protection bit, lowest address first; empty if none.
    virtual std::string protection_bits() const { return {}; }
    virtual bool set_protection_bits(const std::string& bits) { return bits.empty(); }
    // The security bytes as stored (error counter first, code included).
    virtual Bytes security() const { return {}; }
    virtual bool set_security(const Bytes& bytes) { return bytes.empty(); }
    virtual bool fused() const { return false; }
    virtual void set_fused(bool) {}

    // Session state for `card state`.
    virtual bool unlocked() const { return false; }
    virtual std::optional<uint8_t> error_counter() const { return std::nullopt; }
    virtual int attempts_left() const { return 0; }

    // Grows on every change of stored state, so that the image follows it.
    uint32_t revision() const { return revision_; }
    void mark_changed() { ++revision_; }

protected:
    // Checks code against the stored one under an error counter: an exhausted
    // counter refuses; with the data, the attempt is paid for before the
    // comparison, as on the chips, and a match restores the counter.
    // verified takes the outcome of each data-phase comparison.
    uint8_t present_code(Phase phase, const AttemptCounter& attempts, uint8_t& counter,
                         const uint8_t* stored, const Bytes& code, bool& verified);

private:
    uint32_t revision_ = 0;
};

// True when [address, address + count) lies within size bytes.
inline bool span_fits(uint32_t address, uint32_t count, uint32_t size) {
    return address <= size && count <= size - address;
}

// An error counter whose set bits within mask are the attempts left. Each
// attempt first clears the highest set bit; a success sets them all again.
class AttemptCounter {
public:
    explicit AttemptCounter(uint8_t mask) : mask_(mask) {}
    int left(uint8_t counter) const;
    bool exhausted(uint8_t counter) const { return (counter & mask_) == 0; }
    uint8_t after_attempt(uint8_t counter) const;
    uint8_t restored(uint8_t counter) const { return counter | mask_; }

private:
    uint8_t mask_;
};

}  // namespace tavrix::sim

#endif
