// The judgement of a call whose line the model does not follow (a whole
// extra frame ahead of a reply, a resync among frame-like card data): what
// the fault-free call gives is the measure, and only a success is held to it.
#ifndef TAVRIX_SOAK_JUDGE_H
#define TAVRIX_SOAK_JUDGE_H

#include <string>

#include "caller_buffer.h"
#include "soak_calls.h"
#include "soak_model.h"

namespace soak {

struct Verdict {
    bool wrong_result = false;    // a success unlike the fault-free call's
    bool guard_violation = false;
    bool card_change = false;     // after a failure, a byte neither as before nor as the call leaves it
    std::string problems;         // words for the call's line, empty when all held
};

// A success (RC_OK) must be the fault-free call's result with
// exactly its data in the buffer and its writes on the card: a read that
// succeeds carries the right bytes, a write that succeeds has them on the
// card. The fault-free call's own failure counts the same way. Any other
// result is an allowed failure: the guards hold, and every byte of the card
// (memory byte by byte, security and protection as wholes) is as before the
// call or as the fault-free call leaves it.
Verdict judge_by_results(int32_t result, const Expected& clean, const Card& clean_card, const Card& before,
                         const Card& actual, const CallerBuffer& buffer, const Bytes& given);

}  // namespace soak

#endif
