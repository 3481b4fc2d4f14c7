// The frame log's list of secret bytes (SECRET_AREAS in tavrix_protocol.h)
// held to the simulator's card models: a locked card reads exactly those
// bytes otherwise than it stores them.
#include <gtest/gtest.h>

#include "card_factory.h"
#include "tavrix_frame_text.h"
#include "tavrix_protocol.h"

namespace tavrix::sim {
namespace {

constexpr uint8_t STORED = 0x5A;

TEST(SecretAreas, AreTheBytesALockedSimulatedCardWithholds) {
    const struct {
        const char* model;
        uint8_t card_type;
    } cards[] = {{"4442", CARD_4442}, {"4428", CARD_4428}, {"102", CARD_102}, {"1604", CARD_1604}};
    for (const auto& c : cards) {
        SCOPED_TRACE(c.model);
        std::unique_ptr<Card> card = make_card(c.model);
        ASSERT_NE(card, nullptr);
        Bytes& memory = card->memory();
        std::fill(memory.begin(), memory.end(), STORED);
        Bytes security = card->security();
        if (!security.empty()) {
            std::fill(security.begin() + 1, security.end(), STORED);
            ASSERT_TRUE(card->set_security(security));
        }
        card->power_on();
        int withheld = 0;
        // Zone 0 is the memory map; the 4442 has its security memory as zone 2.
        for (uint8_t zone : {0, 2}) {
            const uint32_t size = zone == 0 ? static_cast<uint32_t>(memory.size())
                                            : static_cast<uint32_t>(security.size());
            for (uint32_t address = 0; address < size; ++address) {
                Bytes out;
                if (card->read(zone, address, 1, out) != reader_error::OK) continue;
                ASSERT_EQ(out.size(), 1u);
                const uint8_t stored = zone == 0 ? memory[address] : security[address];
                const bool held_back = out[0] != stored;
                withheld += held_back;
                EXPECT_EQ(card_byte_is_secret(c.card_type, zone, address), held_back)
                    << "zone " << int{zone} << " address " << address;
            }
        }
        EXPECT_GT(withheld, 0);
    }
}

}  // namespace
}  // namespace tavrix::sim
