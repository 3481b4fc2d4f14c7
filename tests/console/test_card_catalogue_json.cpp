// The card catalogue as the page is served it: the tool's own types, with
// the facts the page shows.
#include <gtest/gtest.h>

#include "card_catalogue_json.h"
#include "card_types.h"
#include "tavrix_protocol.h"

using namespace tavrix::console;
using nlohmann::json;

// The names the page offers are those the jobs take, with the sizes and
// codes the jobs check addresses and codes against.
TEST(CardCatalogueJson, ServesTheToolsTypesInItsOrder) {
    const json served = card_types_json();
    const auto& types = tavrix::cli::card_types();
    ASSERT_EQ(served.size(), types.size());
    for (size_t i = 0; i < types.size(); ++i) {
        SCOPED_TRACE(types[i].name);
        EXPECT_EQ(served[i]["name"], types[i].name);
        EXPECT_EQ(served[i]["size"], types[i].size);
        EXPECT_EQ(served[i]["code_length"], types[i].code_length);
        EXPECT_EQ(served[i]["protect_bits"], types[i].protect_bits);
        EXPECT_EQ(served[i]["select_code"], types[i].select_code);
        EXPECT_EQ(served[i]["read_call"], types[i].read_call);
        EXPECT_EQ(served[i]["write_call"], types[i].write_call);
        EXPECT_EQ(served[i]["areas"].size(), types[i].areas.size());
    }
}

TEST(CardCatalogueJson, EachTypeCarriesWhatThePageShows) {
    const json served = card_types_json();
    auto named = [&served](const std::string& name) {
        for (const json& type : served)
            if (type["name"] == name) return type;
        ADD_FAILURE() << "no type " << name;
        return json::object();
    };
    const struct {
        const char* name;
        int attempts;
        json header;
        bool guest_card;
    } cases[] = {
        {"4442", 3, "A2131091", true}, {"4432", 0, "A2131091", false}, {"4428", 8, nullptr, false},
        {"102", 4, nullptr, false},    {"1604", 8, nullptr, false},     {"24c64", 0, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const json type = named(c.name);
        EXPECT_EQ(type["attempts"], c.attempts);
        EXPECT_EQ(type["header"], c.header);
        EXPECT_EQ(type["guest_card"], c.guest_card);
    }
    int guest_types = 0;
    for (const json& type : served) guest_types += type["guest_card"].get<bool>() ? 1 : 0;
    EXPECT_EQ(guest_types, 1);

    const json areas = named("102")["areas"];
    ASSERT_EQ(areas.size(), static_cast<size_t>(tavrix::AREA_102_COUNT));
    for (size_t i = 0; i < areas.size(); ++i) {
        EXPECT_EQ(areas[i]["name"], tavrix::MAP_102_AREAS[i].name);
        EXPECT_EQ(areas[i]["first"], tavrix::MAP_102_AREAS[i].first);
        EXPECT_EQ(areas[i]["length"], tavrix::MAP_102_AREAS[i].length);
    }
    const json restore = named("4428");
    EXPECT_EQ(restore["restore_end"], 1021);
    EXPECT_NE(restore["restore_reason"].get<std::string>().find("error counter and code"), std::string::npos);
}
