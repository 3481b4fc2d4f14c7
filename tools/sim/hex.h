// Hex text helpers for traces, the control channel and images.
#ifndef TAVRIX_SIM_HEX_H
#define TAVRIX_SIM_HEX_H

#include <optional>
#include <string>

#include "card.h"

namespace tavrix::sim {

// "80 01 00 7E": upper case, one space between bytes.
std::string hex_spaced(const Bytes& bytes);
// "8001007E".
std::string hex_packed(const Bytes& bytes);
// Accepts either case, with or without spaces; null on odd length or a non-digit.
std::optional<Bytes> parse_hex(const std::string& text);
// A number in decimal or with 0x; null if it is not one or exceeds max.
std::optional<uint32_t> parse_number(const std::string& text, uint32_t max);

}  // namespace tavrix::sim

#endif
