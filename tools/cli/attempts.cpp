#include "attempts.h"

#include "results.h"
#include "tavrix.h"

namespace tavrix::cli {

int attempts_left(const CardType& type, uint8_t counter) {
    int bits = 0;
    for (uint8_t rest = counter & type.counter_mask; rest != 0; rest &= rest - 1) ++bits;
    return bits;
}

std::string attempts_text(int attempts) {
    if (attempts == 0) return "no attempt left: the card is blocked for good";
    return std::to_string(attempts) + (attempts == 1 ? " attempt left" : " attempts left");
}

std::string refusal_note(int before, int after) {
    if (before >= 0 && after >= 0 && after < before) return "the code was wrong and used an attempt: " + attempts_text(after);
    return after == 0 ? attempts_text(0) : "";
}

Bytes read_security_memory(const CardSession& card) {
    unsigned char bytes[4] = {0, 0, 0, 0};
    check_result(card.tracer().record("rd_sm_str(buffer)", rd_sm_str(bytes)), "reading the security memory");
    return Bytes(bytes, bytes + 4);
}

int attempts_now(const PortSession& port, const CardType& type, const std::string& what) {
    try {
        CardSession card(port, type);
        return attempts_left(type, read_security_memory(card)[0]);
    } catch (const Failure& failure) {
        // No answer now would be no answer to the command's own call either.
        if (failure.status() == EXIT_LINK) throw Failure(EXIT_LINK, what + ": " + describe_result(RC_LINK));
        return -1;  // the counter is extra information; the command's own call says what failed
    }
}

}  // namespace tavrix::cli
