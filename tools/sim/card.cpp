#include "card.h"

namespace tavrix::sim {

using namespace reader_error;

uint8_t Card::read(uint8_t, uint32_t, uint8_t, Bytes&) { return NOT_SUPPORTED; }
uint8_t Card::write(Phase, uint8_t, uint32_t, const Bytes&, uint8_t) { return NOT_SUPPORTED; }
uint8_t Card::erase(uint8_t, uint32_t, uint8_t) { return NOT_SUPPORTED; }
uint8_t Card::check_code(Phase, uint8_t, const Bytes&, uint8_t) { return NOT_SUPPORTED; }
uint8_t Card::check_erase_key(Phase, uint8_t, const Bytes&, uint8_t) { return NOT_SUPPORTED; }
uint8_t Card::change_code(Phase, uint8_t, uint32_t, const Bytes&, uint8_t) {
    return NOT_SUPPORTED;
}
uint8_t Card::write_code(Phase, const Bytes&, uint8_t) { return NOT_SUPPORTED; }
uint8_t Card::read_protect(uint8_t, uint32_t, uint8_t, Bytes&) { return NOT_SUPPORTED; }
uint8_t Card::read_security(uint8_t, Bytes&) { return NOT_SUPPORTED; }

int AttemptCounter::left(uint8_t counter) const {
    int n = 0;
    for (uint8_t bits = counter & mask_; bits != 0; bits &= bits - 1) ++n;
    return n;
}

uint8_t AttemptCounter::after_attempt(uint8_t counter) const {
    for (int bit = 7; bit >= 0; --bit) {
        const uint8_t m = static_cast<uint8_t>(1u << bit);
        if ((mask_ & m) && (counter & m)) return static_cast<uint8_t>(counter & ~m);
    }
    return counter;
}

const char* reader_error::describe(uint8_t result) {
    switch (result) {
    case OK: return "ok";
    case BAD_CHECK: return "request check byte wrong";
    case UNKNOWN_COMMAND: return "unknown command";
    case NO_HEADER: return "data phase without an accepted header";
    case BAD_PAYLOAD: return "wrong fixed word or argument";
    case BAD_COUNT: return "count 0 or above 64";
    case UNKNOWN_TYPE: return "unknown card type code";
    case NO_CARD: return "no card";
    case NOT_POWERED: return "card not powered";
    case WRONG_TYPE: return "selected type does not fit the card";
    case BAD_ZONE: return "no such zone";
    case OUT_OF_RANGE: return "span beyond the zone";
    case LOCKED: return "code not verified";
    case PROTECTED: return "byte protected";
    case WRONG_CODE: return "code or key wrong";
    case CARD_BLOCKED: return "error counter used up";
    case NOT_SUPPORTED: return "not supported by the card";
    case BAD_LENGTH: return "code length wrong for the card";
    case PROTECT_MISMATCH: return "protection data differs from the byte";
    case NEED_ERASE: return "write would set bits: erase first";
    case READ_ONLY: return "read-only area";
    default: return "forced result";
    }
}

}  // namespace tavrix::sim
