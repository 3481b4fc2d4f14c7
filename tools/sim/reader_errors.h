// The result bytes the simulated reader puts in a result reply when it
// refuses a request. They are the reader's own; none of them collides with
// the library's codes 4, 10, 16, 17, 100 or 128, so a test can tell a refusal
// from a link failure.
#ifndef TAVRIX_SIM_READER_ERRORS_H
#define TAVRIX_SIM_READER_ERRORS_H

#include <stdint.h>

namespace tavrix::sim::reader_error {

constexpr uint8_t OK = 0x00;
// Frame level.
constexpr uint8_t BAD_CHECK = 0x41;        // request check byte does not add up
constexpr uint8_t UNKNOWN_COMMAND = 0x42;  // command code outside the set
constexpr uint8_t NO_HEADER = 0x43;        // CMD_DATA without an accepted header
constexpr uint8_t BAD_PAYLOAD = 0x44;      // fixed word or power argument wrong
constexpr uint8_t BAD_COUNT = 0x45;        // read/write count 0 or above 64
constexpr uint8_t UNKNOWN_TYPE = 0x46;     // CMD_SELECT with a code no model uses
// Card level.
constexpr uint8_t NO_CARD = 0x50;
constexpr uint8_t NOT_POWERED = 0x51;
constexpr uint8_t WRONG_TYPE = 0x52;       // selected type does not fit the card
constexpr uint8_t BAD_ZONE = 0x53;
constexpr uint8_t OUT_OF_RANGE = 0x54;     // span beyond the zone
constexpr uint8_t LOCKED = 0x55;           // needs a verified code first
constexpr uint8_t PROTECTED = 0x56;        // would change a protected byte
constexpr uint8_t WRONG_CODE = 0x57;       // code or key compared unequal
constexpr uint8_t CARD_BLOCKED = 0x58;     // error counter used up
constexpr uint8_t NOT_SUPPORTED = 0x59;    // the card has no such feature
constexpr uint8_t BAD_LENGTH = 0x5A;       // code or key length wrong for the card
constexpr uint8_t PROTECT_MISMATCH = 0x5B; // protection data differs from the byte
constexpr uint8_t NEED_ERASE = 0x5C;       // a write would have to set bits to 1
constexpr uint8_t READ_ONLY = 0x5D;        // fabrication data, or issuer data after the fuse

// A short lower-case description for traces and documentation.
const char* describe(uint8_t result);

}  // namespace tavrix::sim::reader_error

#endif
