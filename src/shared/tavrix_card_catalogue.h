// The card types that the tool reads and writes and the simulator models:
// one table of their facts, which the tool's card types, the console's page
// (served from it) and the simulator's factory all read. Plain constant
// data, as the library's rules ask, though only the tools use it; the facts
// the protocol already defines (type codes, the 102's map, the 4442's
// answer-to-reset) stay in tavrix_protocol.h and are referred to here.
#ifndef TAVRIX_CARD_CATALOGUE_H
#define TAVRIX_CARD_CATALOGUE_H

#include <stdint.h>

#include "tavrix_protocol.h"

namespace tavrix {

// A run of a card's bytes or areas, kept in a table of its own.
struct CardAreaList {
    const CardArea* areas;
    uint32_t count;
};
struct CardByteList {
    const uint8_t* bytes;
    uint32_t count;
};

struct CardFacts {
    const char* name;       // as the tool and the simulator name it: "4442", "24c64"
    uint32_t size;          // bytes of main memory
    uint8_t select_code;    // sent with CMD_SELECT before any card command
    uint32_t code_length;   // bytes of the security code; 0 for none
    uint8_t counter_mask;   // the error counter's bits that are attempts
    uint32_t protect_bits;  // protection bits, one per byte from address 0
    CardByteList header;    // the answer-to-reset header from address 0; none: count 0
    CardAreaList areas;     // the parts of its map that the card treats apart
    // A restore writes the addresses below restore_end (0: no restore);
    // restore_reason says why it stops short of the size, after "a NAME card".
    uint32_t restore_end;
    const char* restore_reason;  // "" when a restore writes the whole card
    const char* read_call;       // the library's device-handle calls over the whole map
    const char* write_call;
    const char* note;            // more about the map, or ""
};

template <uint32_t N>
constexpr CardAreaList area_list(const CardArea (&areas)[N]) { return {areas, N}; }
template <uint32_t N>
constexpr CardByteList byte_list(const uint8_t (&bytes)[N]) { return {bytes, N}; }
constexpr CardAreaList NO_AREAS = {nullptr, 0};
constexpr CardByteList NO_HEADER_BYTES = {nullptr, 0};

constexpr CardArea AREAS_4442_KIND[] = {
    {"answer-to-reset header", 0, sizeof ATR_4442},
    {"bytes with protection bits", 0, 32},
};
constexpr CardArea AREAS_4428[] = {{"error counter", 1021, 1}, {"security code", 1022, 2}};

constexpr char RESTORE_ERASE_SETS_BITS[] =
    "can only clear bits in a write (an erase sets them), so a restore cannot bring back what was "
    "written since its dump: write its zones with 'write' instead";
constexpr char RESTORE_COUNTER_AND_CODE_LAST[] =
    "keeps its error counter and code in its last three bytes, which a restore must not overwrite "
    "with what a locked card showed";
constexpr char NOTE_EVERY_BYTE_PROTECTED[] = "every byte has a protection bit";

// A plain memory card: no code, no protection, no header, restored whole.
constexpr CardFacts eeprom_card(const char* name, uint32_t size, uint8_t select_code, const char* read_call,
                                const char* write_call) {
    return {name, size, select_code, 0, 0, 0, NO_HEADER_BYTES, NO_AREAS, size, "", read_call, write_call, ""};
}

// In the order the tool lists them: name, size, select code, code length,
// counter mask, protection bits, header, areas, restore end and reason,
// read and write calls, note.
constexpr CardFacts CARD_CATALOGUE[] = {
    {"4442", 256, CARD_4442, 3, 0x07, 32, byte_list(ATR_4442), area_list(AREAS_4442_KIND), 256, "",
     "srd_4442", "swr_4442", "the code and its error counter are in the security memory apart"},
    {"4432", 256, CARD_4442, 0, 0, 32, byte_list(ATR_4442), area_list(AREAS_4442_KIND), 256, "",
     "srd_4432", "swr_4432", ""},
    {"4428", 1024, CARD_4428, 2, 0xFF, 1024, NO_HEADER_BYTES, area_list(AREAS_4428), AREAS_4428[0].first,
     RESTORE_COUNTER_AND_CODE_LAST, "srd_4428", "swr_4428", NOTE_EVERY_BYTE_PROTECTED},
    {"4418", 1024, CARD_4428, 0, 0, 1024, NO_HEADER_BYTES, NO_AREAS, 1024, "",
     "srd_4418", "swr_4418", NOTE_EVERY_BYTE_PROTECTED},
    eeprom_card("24c01a", 128, CARD_24C_SHORT_ADDRESS, "srd_24c01a", "swr_24c01a"),
    eeprom_card("24c02", 256, CARD_24C_SHORT_ADDRESS, "srd_24c02", "swr_24c02"),
    eeprom_card("24c04", 512, CARD_24C_SHORT_ADDRESS, "srd_24c04", "swr_24c04"),
    eeprom_card("24c08", 1024, CARD_24C_SHORT_ADDRESS, "srd_24c08", "swr_24c08"),
    eeprom_card("24c16", 2048, CARD_24C_SHORT_ADDRESS, "srd_24c16", "swr_24c16"),
    eeprom_card("24c64", 8192, CARD_24C64, "srd_24c64", "swr_24c64"),
    {"102", MAP_102_SIZE, CARD_102, 2, 0x0F, 0, NO_HEADER_BYTES, area_list(MAP_102_AREAS), 0,
     RESTORE_ERASE_SETS_BITS, "srd_102", "swr_102",
     "codes, keys and the code-protected zone read as FF until the code is presented"},
    {"1604", 2048, CARD_1604, 2, 0xFF, 0, NO_HEADER_BYTES, NO_AREAS, 0, RESTORE_ERASE_SETS_BITS,
     "srd_1604", "swr_1604",
     "four application zones with codes and erase keys of their own, laid out as the card has them"},
};

// The attempts a full error counter gives: its bits under the mask.
constexpr uint32_t counter_attempts(uint8_t mask) {
    uint32_t attempts = 0;
    for (; mask != 0; mask = static_cast<uint8_t>(mask & (mask - 1))) ++attempts;
    return attempts;
}

// Two names alike to the letter; usable where the table is read at compile time.
constexpr bool names_match(const char* a, const char* b) {
    for (; *a != '\0' && *a == *b; ++a, ++b) {}
    return *a == *b;
}

// The entry of this exact name, or null.
constexpr const CardFacts* find_card_facts(const char* name) {
    for (const CardFacts& facts : CARD_CATALOGUE)
        if (names_match(facts.name, name)) return &facts;
    return nullptr;
}

constexpr bool is_catalogued(const char* name) { return find_card_facts(name) != nullptr; }

// The card type a guest card is written on.
constexpr char GUEST_CARD_TYPE[] = "4442";
static_assert(is_catalogued(GUEST_CARD_TYPE), "the guest card's type is not in the catalogue");
constexpr const CardFacts* GUEST_CARD = find_card_facts(GUEST_CARD_TYPE);

namespace catalogue_detail {
// What the table must keep true of every entry: its areas and header within
// the card, a code exactly where a counter is, a reason exactly where a
// restore stops short, and a name of its own.
constexpr bool entry_holds_together(const CardFacts& facts) {
    for (uint32_t i = 0; i < facts.areas.count; ++i) {
        const CardArea& area = facts.areas.areas[i];
        if (area.length == 0 || area.first + area.length > facts.size) return false;
    }
    if (facts.header.count > facts.size) return false;
    if ((facts.code_length == 0) != (facts.counter_mask == 0)) return false;
    if (facts.protect_bits > facts.size || facts.restore_end > facts.size) return false;
    if ((facts.restore_end < facts.size) != (facts.restore_reason[0] != '\0')) return false;
    return find_card_facts(facts.name) == &facts && facts.read_call[0] != '\0' && facts.write_call[0] != '\0';
}

constexpr bool catalogue_holds_together() {
    for (const CardFacts& facts : CARD_CATALOGUE)
        if (!entry_holds_together(facts)) return false;
    return true;
}

static_assert(catalogue_holds_together(), "an entry of CARD_CATALOGUE contradicts itself");

}  // namespace catalogue_detail

}  // namespace tavrix

#endif
