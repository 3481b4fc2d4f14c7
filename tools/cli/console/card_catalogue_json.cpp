#include "card_catalogue_json.h"

#include "hex.h"
#include "tavrix_card_catalogue.h"

namespace tavrix::console {

nlohmann::json card_types_json() {
    nlohmann::json types = nlohmann::json::array();
    for (const CardFacts& facts : CARD_CATALOGUE) {
        nlohmann::json areas = nlohmann::json::array();
        for (uint32_t i = 0; i < facts.areas.count; ++i) {
            const CardArea& area = facts.areas.areas[i];
            areas.push_back({{"name", area.name}, {"first", area.first}, {"length", area.length}});
        }
        nlohmann::json header = nullptr;
        if (facts.header.count > 0)
            header = tavrix::cli::to_hex(tavrix::cli::Bytes(facts.header.bytes, facts.header.bytes + facts.header.count));
        types.push_back({{"name", facts.name},
                         {"size", facts.size},
                         {"select_code", facts.select_code},
                         {"code_length", facts.code_length},
                         {"counter_mask", facts.counter_mask},
                         {"attempts", counter_attempts(facts.counter_mask)},
                         {"protect_bits", facts.protect_bits},
                         {"header", header},
                         {"areas", areas},
                         {"restore_end", facts.restore_end},
                         {"restore_reason", facts.restore_reason},
                         {"read_call", facts.read_call},
                         {"write_call", facts.write_call},
                         {"note", facts.note},
                         {"guest_card", &facts == GUEST_CARD}});
    }
    return types;
}

}  // namespace tavrix::console
