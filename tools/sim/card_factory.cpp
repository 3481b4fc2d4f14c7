/*
 * Keeps one table of card models and answers every lookup from it: names, new cards and select
 * codes. Each entry pairs a name with a function that builds a fresh card, so a new entry reaches
 * all the lookups without further changes.
 */
#include "card_factory.h"

#include "card_4428.h"
#include "card_4442.h"
#include "card_eeprom.h"
#include "card_secure.h"

namespace tavrix::sim {

namespace {

// Returns a pointer to the base class, so that each lambda in the table has exactly the return
// type that CardModel::make needs.
template <typename Model, typename... Args>
std::unique_ptr<Card> fresh(Args&&... args) {
    return std::make_unique<Model>(std::forward<Args>(args)...);
}

}  // namespace

// A new model is one line here.
const std::vector<CardModel>& card_models() {
    static const std::vector<CardModel> models = {
        {"4442", [] { return fresh<Sle4442Card>(true); }},
        {"4432", [] { return fresh<Sle4442Card>(false); }},
        {"4428", [] { return fresh<Sle4428Card>(true); }},
        {"4418", [] { return fresh<Sle4428Card>(false); }},
        {"24c01a", [] { return fresh<EepromCard>("24c01a", 128); }},
        {"24c02", [] { return fresh<EepromCard>("24c02", 256); }},
        {"24c04", [] { return fresh<EepromCard>("24c04", 512); }},
        {"24c08", [] { return fresh<EepromCard>("24c08", 1024); }},
        {"24c16", [] { return fresh<EepromCard>("24c16", 2048); }},
        {"24c64", [] { return fresh<EepromCard>("24c64", 8192); }},
        {"102", [] { return fresh<SecureZoneCard>(layout_102()); }},
        {"1604", [] { return fresh<SecureZoneCard>(layout_1604()); }},
    };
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
