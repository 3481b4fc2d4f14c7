// The card types the tool reads and writes whole, made from the card
// catalogue (tavrix_card_catalogue.h) with what is the tool's own: the
// library calls that move their memory, bound to the catalogue's call names.
#ifndef TAVRIX_CLI_CARD_TYPES_H
#define TAVRIX_CLI_CARD_TYPES_H

#include <stdint.h>

#include <string>
#include <vector>

#include "tavrix_protocol.h"

namespace tavrix::cli {

// A span call of the library in the device-handle form: offset, length,
// buffer; returns a result code.
using SpanRead = int32_t (*)(int32_t offset, int32_t length, unsigned char* buffer);
using SpanWrite = int32_t (*)(int32_t offset, int32_t length, const unsigned char* buffer);

struct CardType {
    std::string name;       // as on the command line: "4442", "24c64"
    uint32_t size;          // bytes of main memory
    uint8_t select_code;    // sent with sele_card before any card command
    uint32_t code_length;   // bytes of the security code; 0 for none
    uint8_t counter_mask;   // bits of the error counter (security memory byte 0)
    uint32_t protect_bits;  // protection bits, one per byte from address 0
    // Restore writes addresses below this one (a 4428 keeps its counter and
    // code out of it); 0: no restore (why_no_restore).
    uint32_t restore_end;
    const char* read_call;   // the library call behind read, for traces
    SpanRead read;
    const char* write_call;
    SpanWrite write;
    // The parts of its memory map that the card treats apart.
    std::vector<CardArea> areas;
    std::string note;            // more about the map, or empty
    std::string why_no_restore;  // when restore_end is 0
};

const std::vector<CardType>& card_types();
// The type of this name in any case ("24C64" is "24c64"), or null.
const CardType* find_card_type(const std::string& name);
// The type of this name, or bad input that lists the known names.
const CardType& card_type(const std::string& name);
// "unknown card type "X"; the types are 4442, ...".
std::string unknown_card_type(const std::string& name);
// "4442, 4432, ..." for help texts.
std::string card_type_names();

}  // namespace tavrix::cli

#endif
