#include "soak_judge.h"

#include <algorithm>

#include "tavrix.h"

namespace soak {

Verdict judge_by_results(int32_t result, const Expected& clean, const Card& clean_card, const Card& before,
                         const Card& actual, const CallerBuffer& buffer, const Bytes& given) {
    Verdict v;
    const bool success = result == RC_OK;
    if (result == clean.result || success) {
        Bytes after(given);
        if (after.size() < clean.written.size()) after.resize(clean.written.size());
        std::copy(clean.written.begin(), clean.written.end(), after.begin());
        if (result != clean.result) v.problems += " result " + std::to_string(result) + " where the call gives " +
                                                  std::to_string(clean.result);
        else if (buffer.all() != buffer.holding(after)) v.problems += " result " + std::to_string(result) + " with wrong data";
        if (!(actual == clean_card)) v.problems += " result " + std::to_string(result) + " without its writes on the card";
        v.wrong_result = !v.problems.empty();
        return v;
    }
    if (!buffer.guards_intact()) {
        v.guard_violation = true;
        v.problems += " guard bytes written";
    }
    bool memory_held = true;
    for (size_t i = 0; i < actual.memory.size(); ++i)
        memory_held = memory_held && (actual.memory[i] == before.memory[i] || actual.memory[i] == clean_card.memory[i]);
    const bool security_held = actual.security == before.security || actual.security == clean_card.security;
    const bool protection_held = actual.protection == before.protection || actual.protection == clean_card.protection;
    if (!memory_held || !security_held || !protection_held) {
        v.card_change = true;
        v.problems += " failed with " + std::to_string(result) + " and changed the card beyond the call";
    }
    return v;
}

}  // namespace soak
