// What the soak expects of the reader and the 4442 card in it: the card's
// memory, security and protection bytes, the reader's session (power, type,
// verified code), and for every exchange of a call, with or without a fault
// injected into its reply, what the library sees, how long it may wait and
// what the card does.
#ifndef TAVRIX_SOAK_MODEL_H
#define TAVRIX_SOAK_MODEL_H

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace soak {

using Bytes = std::vector<uint8_t>;

enum class FaultKind {
    none,
    silent,       // no reply; the command runs
    badcheck,     // check byte + 1
    badlead,      // 0x81 for the lead
    status2,      // status byte 2
    cut,          // only the first 1 to 3 bytes
    junk,         // bytes before the reply
    delay_short,  // the first byte late, within its deadline
    delay_long,   // the first byte after its deadline
    gap_short,    // the bytes apart, within their deadline
    gap_long,     // the bytes apart, past their deadline
    refusal,      // a result reply with a nonzero byte; the command does not run
};
constexpr int FAULT_KINDS = 12;
const char* fault_name(FaultKind kind);

struct Fault {
    FaultKind kind = FaultKind::none;
    uint32_t arg = 0;  // cut length, delay or gap in ms, refused byte, junk byte
    // The control channel's spelling of it ("delay:0" for none).
    std::string control_text() const;
    // Faults that leave reply bytes on the line after the library gave up.
    bool leaves_late_bytes() const { return kind == FaultKind::delay_long || kind == FaultKind::gap_long; }
};

// The reader and its card as the soak expects them.
struct Card {
    std::array<uint8_t, 256> memory{};
    std::array<uint8_t, 4> security{};  // error counter, then the 3 code bytes
    std::array<uint8_t, 32> protection{};  // 1 = unprotected
    bool powered = false;
    bool unlocked = false;
    int selected = -1;  // -1: none
    bool operator==(const Card& o) const {
        return memory == o.memory && security == o.security && protection == o.protection;
    }
};

enum class Reply { ack, data, echo };

// One request of a call: what reply the library waits for, whether the
// call disregards its result, the reader's answer without faults (0 or a
// refusal byte) and what the reader does when it carries the request out.
struct Exchange {
    Reply reply;
    uint32_t data_length;  // data bytes of a data or echo reply
    bool ignored;
    uint8_t refusal;
    std::function<void(Card&)> effect;
};

// Plays a call's exchanges against the model, one by one, injecting the
// fault into exchange number fault_at. Each call returns what the library
// sees for that exchange: RC_OK, a transport code, or the reader's byte.
class Session {
public:
    Session(Card& card, Fault fault, int fault_at) : card_(card), fault_(fault), fault_at_(fault_at) {}
    int32_t exchange(const Exchange& e);
    int count() const { return count_; }
    // The longest the exchanges so far may have waited, in ms, beyond the
    // time the bytes need on the line.
    uint32_t allowed_wait_ms() const { return allowed_wait_ms_; }
    // The shortest they must have waited (a deadline runs out in full).
    uint32_t required_wait_ms() const { return required_wait_ms_; }
    bool fault_hit() const { return fault_hit_; }
    Card& card() { return card_; }

private:
    Card& card_;
    Fault fault_;
    int fault_at_;
    int count_ = 0;
    bool fault_hit_ = false;
    uint32_t allowed_wait_ms_ = 0;
    uint32_t required_wait_ms_ = 0;
};

// The reader's checks before any card command: 0 or its refusal byte.
uint8_t card_command_refusal(const Card& card);

}  // namespace soak

#endif
