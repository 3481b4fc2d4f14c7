// Card models by their command-line name: one registry that the factory,
// the help text, images and the control channel all read. Its names and the
// facts its models take (sizes, type codes, counters) come from the card
// catalogue (tavrix_card_catalogue.h), which the tool reads too.
#ifndef TAVRIX_SIM_CARD_FACTORY_H
#define TAVRIX_SIM_CARD_FACTORY_H

#include <memory>
#include <string>
#include <vector>

#include "card.h"
#include "tavrix_card_catalogue.h"

namespace tavrix::sim {

// One model: its entry in the catalogue, whose name --card, `card insert`
// and images use, and a fresh card of it (whose type_name() is that name).
struct CardModel {
    const char* name;
    const CardFacts* facts;
    std::unique_ptr<Card> (*make_from)(const CardFacts& facts);

    std::unique_ptr<Card> make() const { return make_from(*facts); }
};

// Every model, in the catalogue's order (which the help text and
// docs/simulator.md follow).
const std::vector<CardModel>& card_models();

// The names of card_models(), in that order ("none" not included).
const std::vector<std::string>& card_type_names();

// A fresh card of that type; null for an unknown name.
std::unique_ptr<Card> make_card(const std::string& type);

// True for a CMD_SELECT code that some model answers to.
bool known_select_code(uint8_t code);

}  // namespace tavrix::sim

#endif
