#include "card_factory.h"

#include "card_4428.h"
#include "card_4442.h"
#include "card_eeprom.h"
#include "card_secure.h"

namespace tavrix::sim {

namespace {

struct EepromModel {
    const char* name;
    uint32_t size;
};

constexpr EepromModel EEPROM_MODELS[] = {
    {"24c01a", 128}, {"24c02", 256}, {"24c04", 512},
    {"24c08", 1024}, {"24c16", 2048}, {"24c64", 8192},
};

}  // namespace

const std::vector<std::string>& card_type_names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n{"4442", "4432", "4428", "4418"};
        for (const EepromModel& m : EEPROM_MODELS) n.push_back(m.name);
        n.push_back("102");
        n.push_back("1604");
        return n;
    }();
    return names;
}

std::unique_ptr<Card> make_card(const std::string& type) {
    if (type == "4442") return std::make_unique<Sle4442Card>(true);
    if (type == "4432") return std::make_unique<Sle4442Card>(false);
    if (type == "4428") return std::make_unique<Sle4428Card>(true);
    if (type == "4418") return std::make_unique<Sle4428Card>(false);
    if (type == "102") return std::make_unique<SecureZoneCard>(layout_102());
    if (type == "1604") return std::make_unique<SecureZoneCard>(layout_1604());
    for (const EepromModel& m : EEPROM_MODELS)
        if (type == m.name) return std::make_unique<EepromCard>(m.name, m.size);
    return nullptr;
}

bool known_select_code(uint8_t code) {
    for (const std::string& name : card_type_names())
        if (make_card(name)->accepts_select(code)) return true;
    return false;
}

}  // namespace tavrix::sim
