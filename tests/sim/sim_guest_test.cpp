// The guest card generator: block 0 layout, enciphered blocks and check
// bytes, the security code, and the control channel's guest command.
#include <gtest/gtest.h>

#include "card_factory.h"
#include "control.h"
#include "encoding/triplet_cipher.h"
#include "guest_card_maker.h"
#include "guest_key_oracle.h"
#include "sim_reader_driver.h"
#include "tavrix_protocol.h"

namespace tavrix::sim {
namespace {

// Key-source rows chosen so that the key follows by hand:
// 10+20+30+40 = A0 -> 5F; 01+02+03+04 = 0A -> F5; FF+FF+01+02 = 201 -> FE.
const Bytes KEY_SOURCE{0x10, 0x20, 0x30, 0x40, 0x01, 0x02, 0x03, 0x04, 0xFF, 0xFF, 0x01, 0x02};
// Stated by hand as the expected result, so the tests compare the maker's key with a value that
// was not worked out by the code under test.
const Triplet KEY{0x5F, 0xF5, 0xFE};
const Triplet CARD_CODE{0x5B, 0x16, 0xC2};

// Gives a run of distinct bytes: the step of 7 is odd, so thirty values never repeat modulo 256
// and a shifted or swapped byte shows up. The cast wraps on purpose: from 0x90, byte 16 is 0x90 +
// 112 = 0x100, stored as 00.
Bytes counting(uint8_t first) {
    Bytes plain(GUEST_PLAIN_BYTES);
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(first + 7 * i);
    return plain;
}

// Fixes the code, the key source and both plain blocks, so nothing in the card depends on the
// seed. Entry and second entry keep their defaults, which puts the record in the block at 64.
GuestCardPlan plan_with_known_key() {
    GuestCardPlan plan;
    plan.code = CARD_CODE;
    plan.key_source = KEY_SOURCE;
    plan.block1_plain = counting(0x03);
    plan.record_plain = counting(0x90);
    return plan;
}

// Copies one 32-byte block, so a later decipher works on the copy and not on the card. The address
// is not checked: address + 32 must stay within the card's memory, which makes 224 the last usable
// start on a 256-byte card.
Bytes block_at(const Card& card, uint32_t address) {
    return Bytes(card.memory().begin() + address, card.memory().begin() + address + 32);
}

// The stored block deciphered under key: mark, plain bytes 1 to 30, check byte.
Bytes deciphered(Bytes block, const Triplet& key) {
    // Ten groups of three cover bytes 1 to 30. Bytes 0 and 31 are stored in clear and must stay
    // outside the call, or the mark and the check byte would be garbled.
    unscramble_triplets(10, key.data(), block.data() + 1);
    return block;
}

// Works the check byte out a second time, apart from guest_check_byte. It wants the deciphered
// block, since the sum runs over the mark and the plain bytes. Mark 00 with bytes 1 to 30 sums to
// 465 = 0x1D1; the low byte D1 inverted is 2E.
uint8_t inverted_sum_of_first_31(const Bytes& block) {
    unsigned sum = 0;
    for (int i = 0; i < 31; ++i) sum += block[i];
    return static_cast<uint8_t>(~sum);
}

// Directory byte 14 + n speaks for the block at 32 * (n + 1) and holds the same mark as that
// block's first byte: 00 for block 1, 14 for the record, FF for an entry not in use.
TEST(GuestCard, BlockZeroHoldsHeaderDirectoryAndKeySource) {
    struct Case {
        unsigned entry;
        std::optional<unsigned> second;
        Bytes directory;  // bytes 14 to 20
    };
    // The first entry, a pair of entries, and the last entry, whose block at 224 ends exactly at
    // the end of the 256 bytes.
    const Case cases[] = {
        {1, std::nullopt, {0x00, 0x14, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {2, 5, {0x00, 0xFF, 0x14, 0xFF, 0xFF, 0x14, 0xFF}},
        {6, std::nullopt, {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x14}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        GuestCardPlan plan = plan_with_known_key();
        plan.entry = c.entry;
        plan.second_entry = c.second;
        const GuestCard guest = make_guest_card(plan);
        const Bytes& mem = guest.card->memory();
        ASSERT_EQ(guest.card->type_name(), "4442");
        // Fatal on purpose: the lines below index up to byte 255 without further checks.
        ASSERT_EQ(mem.size(), 256u);
        EXPECT_EQ(Bytes(mem.begin(), mem.begin() + 4), (Bytes{0xA2, 0x13, 0x10, 0x91}));
        EXPECT_EQ(Bytes(mem.begin() + 14, mem.begin() + 21), c.directory);
        // The twelve key-source bytes lie scattered over block 0. Their places are noted here so
        // that the loop below can tell them from bytes that must still be erased.
        std::vector<bool> used(32, false);
        for (int j = 0; j < 3; ++j) {
            for (int i = 0; i < 4; ++i) {
                const uint8_t at = CARD_KEY_POSITIONS[j][i];
                EXPECT_EQ(mem[at], KEY_SOURCE[4 * j + i]) << int(at);
                used[at] = true;
            }
        }
        // Nothing else of block 0 is set: the rest stays erased.
        for (uint32_t at = 4; at < 32; ++at) {
            if (!used[at] && (at < 14 || at > 20)) {
                EXPECT_EQ(mem[at], 0xFF) << at;
            }
        }

        // The block after the entry's number, as block 0 and block 1 come first: entry 1 gives 64,
        // entry 2 gives 96, entry 6 gives 224.
        const uint32_t record = 32 * (c.entry + 1);
        EXPECT_EQ(guest.record_address, record);
        EXPECT_EQ(mem[32], 0x00);
        EXPECT_EQ(mem[record], 0x14);
        // Blocks that are neither block 1 nor the record stay erased; so
        // does a second marked entry's block, which no reader goes to.
        for (uint32_t block = 64; block < 256; block += 32) {
            if (block != record) {
                EXPECT_EQ(block_at(*guest.card, block), Bytes(32, 0xFF)) << block;
            }
        }
        // Making the card leaves the protection bits and the error counter as on a fresh card, so
        // all attempts at the code remain.
        EXPECT_EQ(guest.card->protection_bits(), std::string(32, '1'));
        EXPECT_EQ(guest.card->security()[0], 0x07);
    }
}

// Deciphers both written blocks with the hand-made key and compares them with the plan, so the
// maker's enciphering is checked through its inverse.
TEST(GuestCard, BlocksDecipherUnderTheKeyOfBlockZero) {
    const GuestCardPlan plan = plan_with_known_key();
    const GuestCard guest = make_guest_card(plan);
    EXPECT_EQ(guest.key, KEY);
    struct Case {
        uint32_t address;
        uint8_t mark;
        Bytes plain;
    };
    const Case cases[] = {{32, 0x00, *plan.block1_plain}, {64, 0x14, *plan.record_plain}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const Bytes stored = block_at(*guest.card, c.address);
        const Bytes plain = deciphered(stored, KEY);
        EXPECT_EQ(plain[0], c.mark);
        EXPECT_EQ(Bytes(plain.begin() + 1, plain.begin() + 31), c.plain);
        // The check byte is stored in clear but sums the plain bytes, mark included. For the
        // record: 0x14 + 30 * 0x90 + 7 * 435 = 7385, low byte D9, inverted 26.
        EXPECT_EQ(stored[31], inverted_sum_of_first_31(plain));
        // Enciphered, not in clear.
        EXPECT_NE(Bytes(stored.begin() + 1, stored.begin() + 31), c.plain);
    }
}

// With the rows summing to FF the key is 00 00 00, and enciphering a group
// rotates it (d2 d1 d0 as one number) left by four bits: 12 34 56 -> 25 41 63.
TEST(GuestCard, SecurityCodeIsTheCardCodeEnciphered) {
    GuestCardPlan plan;
    plan.code = {0x12, 0x34, 0x56};
    // Three different ways to reach a row sum of FF, whose inverse is 00. With a zero key only the
    // rotation is left, and the result can be followed by hand: 563412 becomes 634125, stored low
    // byte first as 25 41 63.
    plan.key_source = Bytes{0xFF, 0, 0, 0, 0x80, 0x7F, 0, 0, 0x01, 0x01, 0xFD, 0};
    const GuestCard zero_key = make_guest_card(plan);
    EXPECT_EQ(zero_key.key, (Triplet{0, 0, 0}));
    EXPECT_EQ(zero_key.card->security(), (Bytes{0x07, 0x25, 0x41, 0x63}));

    const GuestCard guest = make_guest_card(plan_with_known_key());
    const Bytes stored = guest.card->security();
    Bytes code(stored.begin() + 1, stored.end());
    // Has to come before the decipher below, which overwrites code in place.
    EXPECT_EQ(Triplet({code[0], code[1], code[2]}), guest.security_code);
    // One group only, as the code is three bytes. With a key that is not zero, getting the card
    // code back shows that the key takes part and that the two directions match.
    unscramble_triplets(1, KEY.data(), code.data());
    EXPECT_EQ(code, Bytes(CARD_CODE.begin(), CARD_CODE.end()));
}

// Without given bytes: the seed's key source and the fixed patterns.
TEST(GuestCard, SeedDecidesTheKeySourceAndPatternsFillTheBlocks) {
    GuestCardPlan plan;
    plan.code = CARD_CODE;
    plan.seed = 7;
    const GuestCard first = make_guest_card(plan);
    // The same seed has to give the same card on every call, since other tests build their
    // expected card by a second call. Another seed must change the memory.
    EXPECT_EQ(make_guest_card(plan).card->memory(), first.card->memory());
    plan.seed = 8;
    EXPECT_NE(make_guest_card(plan).card->memory(), first.card->memory());

    // The oracle gets nothing but the card's memory, so agreement with first.key shows that the
    // key can be recovered from block 0 alone.
    const std::array<uint8_t, 3> oracle = guest_oracle::card_key(first.card->memory().data());
    const Triplet key{oracle[0], oracle[1], oracle[2]};
    EXPECT_EQ(first.key, key);
    const Bytes block1 = deciphered(block_at(*first.card, 32), key);
    const Bytes record = deciphered(block_at(*first.card, 64), key);
    for (int i = 1; i <= 30; ++i) EXPECT_EQ(block1[i], i) << i;
    // The record's pattern runs from 41 to 5D and stops one byte short of block 1's, because byte
    // 30 is kept for the sequence byte.
    for (int i = 1; i <= 29; ++i) EXPECT_EQ(record[i], 0x40 + i) << i;
    EXPECT_EQ(record[30], 0x00);  // the sequence byte
    EXPECT_EQ(block1[31], inverted_sum_of_first_31(block1));
    EXPECT_EQ(record[31], inverted_sum_of_first_31(record));
}

TEST(GuestCard, SpecsThatCannotMakeACard) {
    struct Case {
        const char* name;
        void (*change)(GuestCardPlan&);
    };
    // Each case changes one thing in a plan that is accepted as it stands, so the refusal can only
    // come from that change. The lengths are one off from the valid 12 and 30 bytes, and the
    // entries lie just outside 1 to 6 or break the rule that the second comes after the first.
    const Case cases[] = {
        {"entry 0", [](GuestCardPlan& s) { s.entry = 0; }},
        {"entry 7", [](GuestCardPlan& s) { s.entry = 7; }},
        {"second before first", [](GuestCardPlan& s) { s.entry = 3; s.second_entry = 2; }},
        {"second equals first", [](GuestCardPlan& s) { s.entry = 3; s.second_entry = 3; }},
        {"second 7", [](GuestCardPlan& s) { s.second_entry = 7; }},
        {"key source 11", [](GuestCardPlan& s) { s.key_source = Bytes(11); }},
        {"block 1 31", [](GuestCardPlan& s) { s.block1_plain = Bytes(31); }},
        {"record 29", [](GuestCardPlan& s) { s.record_plain = Bytes(29); }},
    };
    EXPECT_EQ(check_guest_plan(plan_with_known_key()), "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GuestCardPlan plan = plan_with_known_key();
        c.change(plan);
        EXPECT_NE(check_guest_plan(plan), "");
    }
}

// The card opens to the enciphered code only, as the guest writer presents it.
TEST(GuestCard, ReaderAcceptsTheEncipheredCodeOnly) {
    GuestCard guest = make_guest_card(plan_with_known_key());
    // Copied out first, as the card itself moves into the reader on the next line.
    const Triplet security = guest.security_code;
    Reader reader(std::move(guest.card));
    ReaderDriver drive(reader);
    ASSERT_EQ(drive.power_on(), reader_error::OK);
    ASSERT_EQ(drive.select(CARD_4442), reader_error::OK);
    // The plain code goes first, while the card is still locked. The second attempt then also
    // shows that one failure does not block the card.
    EXPECT_EQ(drive.present_code(Bytes(CARD_CODE.begin(), CARD_CODE.end())), reader_error::WRONG_CODE);
    EXPECT_EQ(drive.present_code(Bytes(security.begin(), security.end())), reader_error::OK);
}

// The mark and thirty zero bytes: 0xFF - 0x14; byte 31 is not summed.
TEST(GuestCard, CheckByteSumsBytesZeroToThirty) {
    Bytes block(32, 0x00);
    block[0] = 0x14;
    block[31] = 0x77;
    EXPECT_EQ(guest_check_byte(block.data()), 0xEB);
    // Byte 30 is the last one summed: 0x14 + 0x20 = 0x34, and 0xFF - 0x34 = 0xCB.
    block[30] = 0x20;
    EXPECT_EQ(guest_check_byte(block.data()), 0xCB);
}

TEST(GuestCard, CardCodeText) {
    EXPECT_EQ(parse_card_code("5b16C2"), CARD_CODE);
    // Exactly six hexadecimal digits count, in either case; text that is too short, too long or
    // holds another letter gives no code at all, not a partial one.
    for (const char* bad : {"5B16", "5B16C2D4", "5B16CG", ""}) EXPECT_FALSE(parse_card_code(bad)) << bad;
}

// Starts with a 24c02 card, so a look at the card tells whether a command replaced it. sim must
// stay declared before control, which is built on a reference to it.
class GuestControlTest : public ::testing::Test {
protected:
    std::string cmd(const std::string& line) { return control.handle(line, 0); }
    Simulator sim{make_card("24c02"), {}};
    ControlChannel control{sim};
};

TEST_F(GuestControlTest, GuestInsertsAFreshPoweredOffCard) {
    GuestCardPlan plan;
    plan.code = CARD_CODE;
    plan.entry = 2;
    plan.second_entry = 5;
    // Built with the default seed, which the channel also uses until set_guest_seed changes it.
    const GuestCard expected = make_guest_card(plan);
    EXPECT_EQ(cmd("guest 5B16C2 2 5"), describe_guest_card(expected) + "\nok\n");
    ASSERT_NE(sim.reader().card(), nullptr);
    EXPECT_EQ(sim.reader().card()->memory(), expected.card->memory());
    EXPECT_EQ(sim.reader().card()->security(), expected.card->security());
    EXPECT_FALSE(sim.reader().powered());
    // Entry 2 lies in the block at 32 * 3 = 96.
    EXPECT_EQ(describe_guest_card(expected).substr(0, 10), "record=96 ");

    control.set_guest_seed(9);
    // Starting from an empty plan drops entry 2 and second entry 5, so this expects the defaults
    // that apply when the command names only the code.
    plan = GuestCardPlan{};
    plan.code = CARD_CODE;
    plan.seed = 9;
    EXPECT_EQ(cmd("guest 5B16C2"), describe_guest_card(make_guest_card(plan)) + "\nok\n");
}

// All lines run against one simulator, so a card replaced by any refused command would also fail
// the checks of the lines after it.
TEST_F(GuestControlTest, BadGuestCommandsKeepTheCard) {
    const char* cases[] = {"guest", "guest 5B16", "guest 5B16C2 0", "guest 5B16C2 7",
                           "guest 5B16C2 3 3", "guest 5B16C2 1 2 3"};
    for (const char* line : cases) {
        SCOPED_TRACE(line);
        EXPECT_EQ(cmd(line).substr(0, 4), "err ");
        EXPECT_EQ(sim.reader().card()->type_name(), "24c02");
    }
}

}  // namespace
}  // namespace tavrix::sim
