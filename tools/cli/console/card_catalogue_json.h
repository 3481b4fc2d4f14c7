// The card catalogue as the page reads it: every fact of each card type,
// served in the reader's state so that the page keeps no card facts of its
// own.
#ifndef TAVRIX_CONSOLE_CARD_CATALOGUE_JSON_H
#define TAVRIX_CONSOLE_CARD_CATALOGUE_JSON_H

#include <nlohmann/json.hpp>

namespace tavrix::console {

// One object per card type, in the catalogue's order: name, size,
// select_code, code_length, counter_mask, attempts, protect_bits, header
// (hex text, or null), areas ({name, first, length}), restore_end,
// restore_reason, read_call, write_call, note, guest_card (true for the
// type a guest card is written on).
nlohmann::json card_types_json();

}  // namespace tavrix::console

#endif
