#include "card_factory.h"

#include "card_4428.h"
#include "card_4442.h"
#include "card_eeprom.h"
#include "card_secure.h"

namespace tavrix::sim {

namespace {

std::unique_ptr<Card> sle4442_kind(const CardFacts& facts) {
    return std::make_unique<Sle4442Card>(facts.code_length > 0);
}
std::unique_ptr<Card> sle4428_kind(const CardFacts& facts) {
    return std::make_unique<Sle4428Card>(facts.code_length > 0);
}
std::unique_ptr<Card> eeprom(const CardFacts& facts) { return std::make_unique<EepromCard>(facts.name, facts.size); }
std::unique_ptr<Card> secure_102(const CardFacts&) { return std::make_unique<SecureZoneCard>(layout_102()); }
std::unique_ptr<Card> secure_1604(const CardFacts&) { return std::make_unique<SecureZoneCard>(layout_1604()); }

// The model of each card of the catalogue: a new model is one line here.
struct ModelOf {
    const char* name;
    std::unique_ptr<Card> (*make_from)(const CardFacts& facts);
};
constexpr ModelOf MODELS[] = {
    {"4442", sle4442_kind},  {"4432", sle4442_kind},  {"4428", sle4428_kind}, {"4418", sle4428_kind},
    {"24c01a", eeprom},      {"24c02", eeprom},       {"24c04", eeprom},      {"24c08", eeprom},
    {"24c16", eeprom},       {"24c64", eeprom},       {"102", secure_102},    {"1604", secure_1604},
};

constexpr const ModelOf* model_named(const char* name) {
    for (const ModelOf& model : MODELS)
        if (names_match(model.name, name)) return &model;
    return nullptr;
}

constexpr bool every_catalogue_card_is_modelled() {
    for (const CardFacts& facts : CARD_CATALOGUE)
        if (model_named(facts.name) == nullptr) return false;
    for (const ModelOf& model : MODELS)
        if (find_card_facts(model.name) == nullptr) return false;
    return true;
}
static_assert(every_catalogue_card_is_modelled(), "the models and the card catalogue name different cards");

}  // namespace

// A card that only the simulator has would follow the catalogue's here,
// with facts of its own beside its model.
const std::vector<CardModel>& card_models() {
    static const std::vector<CardModel> models = [] {
        std::vector<CardModel> all;
        for (const CardFacts& facts : CARD_CATALOGUE) all.push_back({facts.name, &facts, model_named(facts.name)->make_from});
        return all;
    }();
    return models;
}

const std::vector<std::string>& card_type_names() {
    // Built once, on the first call; the names keep the table's order.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const CardModel& model : card_models()) n.push_back(model.name);
        return n;
    }();
    return names;
}

// The match is exact, including letter case.
std::unique_ptr<Card> make_card(const std::string& type) {
    for (const CardModel& model : card_models())
        if (type == model.name) return model.make();
    return nullptr;
}

bool known_select_code(uint8_t code) {
    for (const CardModel& model : card_models())
        if (model.make()->accepts_select(code)) return true;
    return false;
}

}  // namespace tavrix::sim
