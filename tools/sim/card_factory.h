// Card models by their command-line name.
#ifndef TAVRIX_SIM_CARD_FACTORY_H
#define TAVRIX_SIM_CARD_FACTORY_H

#include <memory>
#include <string>
#include <vector>

#include "card.h"

namespace tavrix::sim {

// The names accepted by make_card, in a fixed order ("none" not included).
const std::vector<std::string>& card_type_names();

// A fresh card of that type; null for an unknown name.
std::unique_ptr<Card> make_card(const std::string& type);

// True for a CMD_SELECT code that some model answers to.
bool known_select_code(uint8_t code);

}  // namespace tavrix::sim

#endif
