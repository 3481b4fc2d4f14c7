/*
 * Turns a result byte into fixed text for people to read. The strings are literals, so the pointer
 * stays valid for the whole run and is never null. A new code in the header needs a case here too,
 * or it will read as a forced result.
 */
#include "reader_errors.h"

namespace tavrix::sim {

using namespace reader_error;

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
    // Takes in the bytes that are not the reader's own codes: 0x04, for one, ends here, while 0x45
    // gives the count text.
    default: return "forced result";
    }
}

}  // namespace tavrix::sim
