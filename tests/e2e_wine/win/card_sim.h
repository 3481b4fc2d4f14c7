// The card in a simulator, read and set through its control line, so that a
// scenario can compare what the library reports with what the card holds.
#ifndef TAVRIX_E2E_CARD_SIM_H
#define TAVRIX_E2E_CARD_SIM_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "scenario.h"

namespace e2e {

// Hex digits, with or without spaces, as the control line prints them.
std::optional<Bytes> parse_hex(const std::string& text);
std::string packed_hex(const Bytes& bytes);  // "A2131091"
Bytes bytes_of(const std::string& text);

// One control command; a refusal or a lost answer is a failed check.
bool sim_command(Context& ctx, SimControl& sim, const std::string& line,
                 std::vector<std::string>* lines = nullptr);
// A fresh card of this type ("4442", "24c64", "102" ...), unpowered, no type selected.
bool insert_card(Context& ctx, SimControl& sim, const std::string& type);
std::optional<Bytes> card_memory(Context& ctx, SimControl& sim, uint32_t address, uint32_t length);
bool set_card_memory(Context& ctx, SimControl& sim, uint32_t address, const Bytes& bytes);
// The security bytes as stored (counter first, code unmasked).
std::optional<Bytes> card_security(Context& ctx, SimControl& sim);
// The protection bits, lowest address first, '1' for an unprotected byte.
std::optional<std::string> card_protection(Context& ctx, SimControl& sim);
// One field of `card state` ("power" -> "on").
std::optional<std::string> card_state(Context& ctx, SimControl& sim, const std::string& field);

}  // namespace e2e

#endif
