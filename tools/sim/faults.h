// Fault injection: ways the reader's reply can go wrong.
#ifndef TAVRIX_SIM_FAULTS_H
#define TAVRIX_SIM_FAULTS_H

#include <deque>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "card.h"

namespace tavrix::sim {

// Everything that happens to one reply. Several faults may combine.
struct FaultSet {
    bool silent = false;
    bool badcheck = false;
    bool badlead = false;
    bool status2 = false;
    bool dup = false;               // the reader's previous reply again, before this one
    std::optional<uint8_t> extra;   // a whole result reply with this byte, before this one
    std::optional<size_t> cut;      // send only the first K bytes
    Bytes junk;                     // sent before the reply
    uint32_t delay_ms = 0;          // before the first byte
    uint32_t gap_ms = 0;            // between bytes
    std::optional<uint8_t> result;  // forced result reply; the command is not run

    bool empty() const;
    void merge(const FaultSet& other);
    // Drops one kind ("silent", "cut" ...), whatever its argument.
    void switch_off(const std::string& kind);
    // "silent", "cut:3,delay:20" ...; "" when empty.
    std::string describe() const;
};

// Parses one or more kinds separated by commas: silent, badcheck, badlead,
// status2, dup, extra, extra:B, cut:K, junk:HEX, delay:MS, gap:MS, result:B
// (B decimal or 0x..); or "pass" alone, which is no fault.
std::optional<FaultSet> parse_faults(const std::string& faults_text, std::string& error);

// The kinds named in a list like "cut,junk:FF" (an argument is allowed and
// ignored), for switching faults off; null with error on an unknown kind.
std::optional<std::vector<std::string>> parse_fault_kinds(const std::string& kinds_text,
                                                          std::string& error);

// The whole frames a fault set puts before the reply: previous (the
// reader's last reply, empty before the first) for dup, then the extra
// result reply.
Bytes frames_ahead(const FaultSet& faults, const Bytes& previous);

// Applies a fault set to a reply: the bytes that go on the line, the frames
// ahead first, then the junk, then the reply.
Bytes mangle_reply(const Bytes& reply, const FaultSet& faults, const Bytes& previous = {});

// A one-shot fault set for the nth request of one command, counted from
// when it was aimed.
struct AimedFault {
    uint8_t command;
    uint32_t remaining;  // requests of that command until it applies, 1 = the next
    FaultSet faults;
};

// Which faults the next request gets: the persistent ones, the next one-shot
// set from the queue, the aimed sets whose request it is, and with a rate, a
// random one.
class FaultPlan {
public:
    // --fault: combines with what is there (delays add up).
    void add_persistent(const FaultSet& faults) { persistent_.merge(faults); }
    // For switching faults on and off at run time.
    FaultSet& persistent() { return persistent_; }
    void queue(const FaultSet& faults) { queue_.push_back(faults); }
    void aim(uint8_t command, uint32_t nth, const FaultSet& faults);
    // Empties the queue and the aimed sets; persistent faults stay.
    void clear_queue();
    size_t queued() const { return queue_.size(); }
    const std::vector<AimedFault>& aimed() const { return aimed_; }
    void set_random(unsigned percent, uint32_t seed);

    // The faults of the next request frame, whose command byte is command.
    FaultSet next(uint8_t command);

private:
    FaultSet random_fault();

    FaultSet persistent_;
    std::deque<FaultSet> queue_;
    std::vector<AimedFault> aimed_;
    unsigned percent_ = 0;
    std::mt19937 rng_;
};

}  // namespace tavrix::sim

#endif
