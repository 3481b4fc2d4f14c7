// Card models of the reader simulator: codes, counters, protection, zones.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "card_4428.h"
#include "card_4442.h"
#include "card_factory.h"
#include "card_secure.h"
#include "tavrix_card_catalogue.h"
#include "tavrix_protocol.h"

namespace tavrix::sim {
namespace {

using namespace reader_error;

// Runs a two-phase operation as the reader does: header, then data.
template <typename Op>
uint8_t both_phases(Op op, const Bytes& data) {
    // Any nonzero code from the header phase ends the operation, so a refused header means the
    // data is never sent.
    if (uint8_t rc = op(Phase::header, Bytes{})) return rc;
    return op(Phase::data, data);
}

// The declared length is the code's full size in both phases, although the header phase carries no
// bytes. This lets the card refuse a wrong length before it sees the code.
uint8_t present(Card& card, const Bytes& code, uint8_t zone = 0) {
    return both_phases([&](Phase p, const Bytes& d) { return card.check_code(p, zone, d, code.size()); },
                       code);
}

uint8_t write(Card& card, uint8_t zone, uint32_t address, const Bytes& data) {
    return both_phases(
        [&](Phase p, const Bytes& d) { return card.write(p, zone, address, d, data.size()); }, data);
}

// Use this only for reads that must succeed. Tests of refused reads call card.read themselves,
// since any result but OK is recorded as a failure here.
Bytes read(Card& card, uint8_t zone, uint32_t address, uint8_t count) {
    Bytes out;
    EXPECT_EQ(card.read(zone, address, count, out), OK);
    return out;
}

const Bytes FFFFFF{0xFF, 0xFF, 0xFF};

TEST(Sle4442, FreshCardHasHeaderAndTransportState) {
    Sle4442Card card(true);
    EXPECT_EQ(read(card, 0, 0, 6), (Bytes{0xA2, 0x13, 0x10, 0x91, 0xFF, 0xFF}));
    // A '1' means the byte is still unprotected; protecting it turns its bit to '0'.
    EXPECT_EQ(card.protection_bits(), std::string(32, '1'));
    // The first byte is the attempt counter, where 0x07 has three bits set for three attempts. The
    // three code bytes follow.
    EXPECT_EQ(card.security(), (Bytes{0x07, 0xFF, 0xFF, 0xFF}));
    EXPECT_FALSE(card.unlocked());
}

// Each attempt pays one counter bit before the comparison.
TEST(Sle4442, CounterRunsDownAndRightCodeRestoresIt) {
    struct Step {
        Bytes code;
        uint8_t result;
        uint8_t counter_after;
        bool unlocked_after;
    };
    const Bytes wrong{1, 2, 3};
    // The rows share one card, so each starts from the state the row before it left. The counter
    // loses its highest set bit at each wrong code: 0x07, 0x03, 0x01, 0x00. The third row shows
    // that the last attempt left still counts: the right code at 0x01 is accepted and brings back
    // 0x07.
    const std::vector<Step> steps = {
        {wrong, WRONG_CODE, 0x03, false},
        {wrong, WRONG_CODE, 0x01, false},
        {FFFFFF, OK, 0x07, true},
        {wrong, WRONG_CODE, 0x03, false},  // a wrong code locks again
        {wrong, WRONG_CODE, 0x01, false},
        {wrong, WRONG_CODE, 0x00, false},
        {FFFFFF, CARD_BLOCKED, 0x00, false},  // used up: even the right code is refused
    };
    Sle4442Card card(true);
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        EXPECT_EQ(present(card, steps[i].code), steps[i].result);
        EXPECT_EQ(card.security()[0], steps[i].counter_after);
        EXPECT_EQ(card.unlocked(), steps[i].unlocked_after);
    }
}

// The header phase checks only the form of the request, its zone and its length of three bytes.
// The counter stays at 0x07 because an attempt is paid for when the code itself arrives.
TEST(Sle4442, HeaderPhaseOfCodeCheckCostsNoAttempt) {
    Sle4442Card card(true);
    EXPECT_EQ(card.check_code(Phase::header, 0, {}, 3), OK);
    EXPECT_EQ(card.security()[0], 0x07);
    EXPECT_EQ(card.check_code(Phase::header, 0, {}, 2), BAD_LENGTH);
    EXPECT_EQ(card.check_code(Phase::header, 1, {}, 3), BAD_ZONE);
}

TEST(Sle4442, WritesNeedTheCodeUntilPowerOff) {
    Sle4442Card card(true);
    EXPECT_EQ(write(card, 0, 0x40, {0x12}), LOCKED);
    // The refused write must leave the byte in its erased state, 0xFF.
    EXPECT_EQ(read(card, 0, 0x40, 1), Bytes{0xFF});
    ASSERT_EQ(present(card, FFFFFF), OK);
    EXPECT_EQ(write(card, 0, 0x40, {0x12, 0x34}), OK);
    EXPECT_EQ(read(card, 0, 0x40, 2), (Bytes{0x12, 0x34}));
    // A power cycle forgets the verification, so the write that passed a moment ago is refused
    // until the code is presented again.
    card.power_off();
    card.power_on();
    EXPECT_EQ(write(card, 0, 0x40, {0x56}), LOCKED);
}

// The counter byte is readable at any time, but the code bytes are masked with zeros until the
// card is unlocked. Both ways to the security memory, read_security and the security zone, have to
// mask them.
TEST(Sle4442, SecurityCodeReadsAsZeroUntilVerified) {
    Sle4442Card card(true);
    ASSERT_TRUE(card.set_security({0x07, 0x11, 0x22, 0x33}));
    Bytes out;
    ASSERT_EQ(card.read_security(4, out), OK);
    EXPECT_EQ(out, (Bytes{0x07, 0x00, 0x00, 0x00}));
    EXPECT_EQ(read(card, Sle4442Card::ZONE_SECURITY, 0, 4), (Bytes{0x07, 0x00, 0x00, 0x00}));
    ASSERT_EQ(present(card, {0x11, 0x22, 0x33}), OK);
    // The buffer still holds the four bytes of the earlier read, so read_security must replace its
    // contents, not append to them.
    ASSERT_EQ(card.read_security(4, out), OK);
    EXPECT_EQ(out, (Bytes{0x07, 0x11, 0x22, 0x33}));
}

// A write to the protection zone carries the value the byte is believed to hold, and the bit is
// cleared only if that matches memory. Here 0x00 against a stored 0x5A is refused and leaves the
// bit at '1'; 0x5A then protects the byte.
TEST(Sle4442, ProtectingTakesTheBytesValueAndIsFinal) {
    Sle4442Card card(true);
    EXPECT_EQ(write(card, Sle4442Card::ZONE_PROTECTION, 9, {0xFF}), LOCKED);
    ASSERT_EQ(present(card, FFFFFF), OK);
    ASSERT_EQ(write(card, 0, 9, {0x5A}), OK);
    EXPECT_EQ(write(card, Sle4442Card::ZONE_PROTECTION, 9, {0x00}), PROTECT_MISMATCH);
    EXPECT_EQ(card.protection_bits()[9], '1');
    ASSERT_EQ(write(card, Sle4442Card::ZONE_PROTECTION, 9, {0x5A}), OK);

    Bytes bits;
    // read_protect gives one byte per protection bit, 1 for free and 0 for protected. The three
    // cover addresses 8, 9 and 10, of which only 9 was protected.
    ASSERT_EQ(card.read_protect(0, 8, 3, bits), OK);
    EXPECT_EQ(bits, (Bytes{1, 0, 1}));
    // All or nothing: the unprotected neighbour is not written either.
    EXPECT_EQ(write(card, 0, 8, {0x01, 0x02}), PROTECTED);
    EXPECT_EQ(read(card, 0, 8, 2), (Bytes{0xFF, 0x5A}));
    EXPECT_EQ(write(card, 0, 8, {0x01, 0x5A}), OK);  // the same value may be written
    EXPECT_EQ(read(card, 0, 8, 2), (Bytes{0x01, 0x5A}));
}

TEST(Sle4442, ProtectionCoversOnlyTheFirst32Bytes) {
    Sle4442Card card(true);
    ASSERT_EQ(present(card, FFFFFF), OK);
    // Byte 31 is still erased, so 0xFF is the matching value and the write protects it. With two
    // bytes the same start reaches address 32, one past the last bit.
    EXPECT_EQ(write(card, Sle4442Card::ZONE_PROTECTION, 31, {0xFF}), OK);
    EXPECT_EQ(write(card, Sle4442Card::ZONE_PROTECTION, 31, {0xFF, 0xFF}), OUT_OF_RANGE);
    Bytes bits;
    EXPECT_EQ(card.read_protect(0, 0, 33, bits), OUT_OF_RANGE);
    EXPECT_EQ(card.read_protect(0, 0, 32, bits), OK);
    EXPECT_EQ(bits.size(), 32u);
}

// Memory ends at address 255: six bytes from 250 end exactly there, and a seventh is out of range.
// A start at 256 is refused even for a single byte.
TEST(Sle4442, ReadsStopAtTheEndOfMemory) {
    Sle4442Card card(true);
    Bytes out;
    EXPECT_EQ(card.read(0, 250, 6, out), OK);
    EXPECT_EQ(card.read(0, 250, 7, out), OUT_OF_RANGE);
    EXPECT_EQ(card.read(0, 256, 1, out), OUT_OF_RANGE);
    EXPECT_EQ(card.read(3, 0, 1, out), BAD_ZONE);
}

// There are two ways to replace the code. change_code takes an offset and may alter part of it,
// while write_code takes no offset and wants exactly three bytes. Both are refused until the
// current code has been verified.
TEST(Sle4442, CodeChangesNeedVerificationAndStayInsideTheCode) {
    Sle4442Card card(true);
    auto change = [&](uint32_t address, const Bytes& data) {
        return both_phases(
            [&](Phase p, const Bytes& d) { return card.change_code(p, 0, address, d, data.size()); },
            data);
    };
    auto write_code = [&](const Bytes& code) {
        return both_phases([&](Phase p, const Bytes& d) { return card.write_code(p, d, code.size()); },
                           code);
    };
    EXPECT_EQ(change(0, {1, 2, 3}), LOCKED);
    EXPECT_EQ(write_code({1, 2, 3}), LOCKED);
    ASSERT_EQ(present(card, FFFFFF), OK);
    // Offset 1 plus three bytes would run past the three-byte code. Two bytes from offset 1 fit
    // and leave the first code byte at 0xFF.
    EXPECT_EQ(change(1, {0xAA, 0xBB, 0xCC}), OUT_OF_RANGE);
    EXPECT_EQ(change(1, {0xAA, 0xBB}), OK);
    EXPECT_EQ(card.security(), (Bytes{0x07, 0xFF, 0xAA, 0xBB}));
    EXPECT_EQ(write_code({0x01, 0x02}), BAD_LENGTH);
    EXPECT_EQ(write_code({0x01, 0x02, 0x03}), OK);
    EXPECT_EQ(card.security(), (Bytes{0x07, 0x01, 0x02, 0x03}));
    // Power-off drops the verification but keeps the new code, so the old one now fails and costs
    // an attempt before the new one is accepted.
    card.power_off();
    EXPECT_EQ(present(card, FFFFFF), WRONG_CODE);
    EXPECT_EQ(present(card, {0x01, 0x02, 0x03}), OK);
}

// The constructor's false gives the model without code logic: writes need no code, and requests
// about the code or security memory answer NOT_SUPPORTED. It still accepts the 4442's select code,
// so selecting does not tell the two apart.
TEST(Sle4432, WritesWithoutCodeAndHasNoSecurityMemory) {
    Sle4442Card card(false);
    EXPECT_EQ(card.type_name(), "4432");
    EXPECT_EQ(write(card, 0, 0x80, {0x42}), OK);
    EXPECT_EQ(present(card, FFFFFF), NOT_SUPPORTED);
    Bytes out;
    EXPECT_EQ(card.read_security(4, out), NOT_SUPPORTED);
    EXPECT_TRUE(card.security().empty());
    EXPECT_TRUE(card.accepts_select(CARD_4442));
}

// The code occupies bytes 1022 and 1023 and its attempt counter byte 1021. memory() reaches the
// raw bytes, which lets the test set a code without verifying one, while card reads show zeros in
// its place until it is verified.
TEST(Sle4428, CodeLivesAtTheTopOfMemoryAndIsHiddenUntilVerified) {
    Sle4428Card card(true);
    card.memory()[1022] = 0x12;
    card.memory()[1023] = 0x34;
    EXPECT_EQ(read(card, 0, 1020, 4), (Bytes{0xFF, 0xFF, 0x00, 0x00}));
    EXPECT_EQ(present(card, {0x12, 0x35}), WRONG_CODE);
    // The counter has eight bits, one per attempt: the wrong code clears the top one, 0xFF to
    // 0x7F, and leaves seven. The right code sets it back to 0xFF.
    EXPECT_EQ(card.memory()[1021], 0x7F);
    EXPECT_EQ(card.attempts_left(), 7);
    EXPECT_EQ(present(card, {0x12, 0x34}), OK);
    EXPECT_EQ(card.memory()[1021], 0xFF);
    EXPECT_EQ(read(card, 0, 1020, 4), (Bytes{0xFF, 0xFF, 0x12, 0x34}));
    Bytes sm;
    ASSERT_EQ(card.read_security(4, sm), OK);
    // The counter and the two code bytes fill only three of the four bytes asked for; the last is
    // filled with zero.
    EXPECT_EQ(sm, (Bytes{0xFF, 0x12, 0x34, 0x00}));
}

// Eight wrong codes use up the eight counter bits, and from then on even the fresh card's right
// code, FF FF, is refused.
TEST(Sle4428, EightWrongCodesBlockTheCard) {
    Sle4428Card card(true);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(present(card, {0, 0}), WRONG_CODE);
    EXPECT_EQ(card.memory()[1021], 0x00);
    EXPECT_EQ(present(card, {0xFF, 0xFF}), CARD_BLOCKED);
}

TEST(Sle4428, EveryByteCanBeProtected) {
    Sle4428Card card(true);
    ASSERT_EQ(present(card, {0xFF, 0xFF}), OK);
    // The byte is written first because protecting it needs its current value, 0x77, as the
    // comparison.
    ASSERT_EQ(write(card, 0, 900, {0x77}), OK);
    ASSERT_EQ(write(card, Sle4428Card::ZONE_PROTECTION, 900, {0x77}), OK);
    EXPECT_EQ(write(card, 0, 900, {0x78}), PROTECTED);
    Bytes bits;
    ASSERT_EQ(card.read_protect(0, 899, 3, bits), OK);
    EXPECT_EQ(bits, (Bytes{1, 0, 1}));
}

// Three bytes are accepted although the code has two: AB CD becomes the code, EF is dropped, and
// the counter stays at 0xFF.
TEST(Sle4428, ThreeByteCodeWriteKeepsTheFirstTwo) {
    Sle4428Card card(true);
    ASSERT_EQ(present(card, {0xFF, 0xFF}), OK);
    ASSERT_EQ(both_phases([&](Phase p, const Bytes& d) { return card.write_code(p, d, 3); },
                          {0xAB, 0xCD, 0xEF}),
              OK);
    EXPECT_EQ(card.security(), (Bytes{0xFF, 0xAB, 0xCD}));
}

// Without code logic the top two bytes are ordinary memory: they can be written with no
// verification and are read back unmasked.
TEST(Sle4418, IsA4428WithoutCode) {
    Sle4428Card card(false);
    EXPECT_EQ(write(card, 0, 1022, {0x01, 0x02}), OK);
    EXPECT_EQ(read(card, 0, 1022, 2), (Bytes{0x01, 0x02}));
    EXPECT_EQ(present(card, {1, 2}), NOT_SUPPORTED);
}

TEST(Eeprom, SizesAndSelectCodes) {
    struct Case {
        const char* type;
        size_t size;
        uint8_t select;
    };
    constexpr uint8_t SHORT = CARD_24C_SHORT_ADDRESS;
    // The models up to 2048 bytes share one select code, so it does not reveal the size; the
    // 8192-byte model has its own.
    const Case cases[] = {{"24c01a", 128, SHORT}, {"24c02", 256, SHORT}, {"24c04", 512, SHORT},
                          {"24c08", 1024, SHORT}, {"24c16", 2048, SHORT}, {"24c64", 8192, CARD_24C64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto card = make_card(c.type);
        ASSERT_TRUE(card);
        EXPECT_EQ(card->memory().size(), c.size);
        EXPECT_TRUE(card->accepts_select(c.select));
        EXPECT_FALSE(card->accepts_select(CARD_4442));
        EXPECT_EQ(read(*card, 0, 0, 4), Bytes(4, 0xFF));  // no header
    }
}

TEST(Eeprom, AddressesRollOverAtTheEnd) {
    auto card = make_card("24c01a");
    // Bytes 126 and 127 take 1 and 2, then the address rolls over and 3 and 4 land at 0 and 1. A
    // read across the end rolls over in the same way.
    EXPECT_EQ(write(*card, 0, 126, {1, 2, 3, 4}), OK);
    EXPECT_EQ(read(*card, 0, 0, 2), (Bytes{3, 4}));
    EXPECT_EQ(read(*card, 0, 126, 4), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(read(*card, 0, 128 + 126, 1), Bytes{1});  // upper address bits ignored
    // The reader cuts at page boundaries, so a 32-byte write lands in place.
    Bytes ramp(32);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(write(*card, 0, 5, ramp), OK);
    EXPECT_EQ(read(*card, 0, 5, 32), ramp);
}

// What every model answers for what it lacks.
TEST(Cards, RefusalsForMissingFeatures) {
    struct Case {
        const char* type;
        const char* what;
        uint8_t expected;
    };
    const Case cases[] = {
        {"24c02", "check code", NOT_SUPPORTED},   {"24c02", "security", NOT_SUPPORTED},
        {"24c02", "protect bits", NOT_SUPPORTED}, {"24c02", "erase", NOT_SUPPORTED},
        {"24c02", "zone 1", BAD_ZONE},            {"4442", "erase", NOT_SUPPORTED},
        {"4442", "erase key", NOT_SUPPORTED},     {"4428", "erase key", NOT_SUPPORTED},
        {"102", "protect bits", NOT_SUPPORTED},   {"102", "zone 3", BAD_ZONE},
        {"1604", "zone 5", BAD_ZONE},             {"4442", "zone 3", BAD_ZONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.what);
        auto card = make_card(c.type);
        Bytes out;
        const std::string what = c.what;
        // This value stands until a branch below matches, so a row whose text names no operation
        // is compared with 0xEE, not with a card's answer.
        uint8_t rc = 0xEE;
        if (what == "check code") rc = card->check_code(Phase::header, 0, {}, 3);
        if (what == "security") rc = card->read_security(4, out);
        if (what == "protect bits") rc = card->read_protect(0, 0, 1, out);
        if (what == "erase") rc = card->erase(0, 0, 1);
        if (what == "erase key") rc = card->check_erase_key(Phase::header, 1, {}, 2);
        if (what == "zone 1") rc = card->read(1, 0, 1, out);
        if (what == "zone 3") rc = card->read(3, 0, 1, out);
        if (what == "zone 5") rc = card->read(5, 0, 1, out);
        EXPECT_EQ(rc, c.expected);
    }
}

// The zones the 4442 and 4428 families share, and the 4442's own, on fresh
// (locked) cards: what each read and each write header answers.
TEST(ProtectedCards, ZoneDispatch) {
    struct Case {
        const char* type;
        bool writing;
        uint8_t zone;
        uint32_t address;
        uint8_t count;
        uint8_t expected;
    };
    // Some rows break two rules at once and so fix the order of the checks. On a locked 4442, two
    // bytes written at 255 give OUT_OF_RANGE and a write to zone 3 gives BAD_ZONE, both ahead of
    // LOCKED.
    const Case cases[] = {
        {"4442", false, 0, 0, 4, OK},           {"4442", false, 0, 255, 2, OUT_OF_RANGE},
        {"4442", false, 1, 0, 32, OK},          {"4442", false, 1, 31, 2, OUT_OF_RANGE},
        {"4442", false, 2, 0, 4, OK},           {"4442", false, 2, 3, 2, OUT_OF_RANGE},
        {"4442", false, 3, 0, 1, BAD_ZONE},     {"4442", true, 0, 0, 1, LOCKED},
        {"4442", true, 0, 255, 2, OUT_OF_RANGE}, {"4442", true, 1, 0, 1, LOCKED},
        {"4442", true, 2, 0, 1, LOCKED},        {"4442", true, 2, 3, 2, OUT_OF_RANGE},
        {"4442", true, 3, 0, 1, BAD_ZONE},      {"4432", false, 2, 0, 4, NOT_SUPPORTED},
        {"4432", true, 0, 0, 1, OK},            {"4432", true, 1, 0, 1, OK},
        {"4432", true, 2, 0, 1, NOT_SUPPORTED}, {"4432", true, 3, 0, 1, BAD_ZONE},
        {"4428", false, 0, 1020, 4, OK},        {"4428", false, 0, 1023, 2, OUT_OF_RANGE},
        {"4428", false, 1, 1023, 1, OK},        {"4428", false, 1, 1023, 2, OUT_OF_RANGE},
        {"4428", false, 2, 0, 1, BAD_ZONE},     {"4428", true, 0, 0, 1, LOCKED},
        {"4428", true, 1, 0, 1, LOCKED},        {"4428", true, 2, 0, 1, BAD_ZONE},
        {"4418", false, 0, 1022, 2, OK},        {"4418", false, 2, 0, 1, BAD_ZONE},
        {"4418", true, 0, 1022, 2, OK},         {"4418", true, 1, 0, 1, OK},
        {"4418", true, 2, 0, 1, BAD_ZONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + (c.writing ? " write" : " read") + " zone " +
                     std::to_string(c.zone) + " at " + std::to_string(c.address));
        auto card = make_card(c.type);
        ASSERT_TRUE(card);
        Bytes out;
        // A write goes no further than its header phase, so the expected code has to come before
        // any data is sent.
        const uint8_t rc = c.writing ? card->write(Phase::header, c.zone, c.address, {}, c.count)
                                     : card->read(c.zone, c.address, c.count, out);
        EXPECT_EQ(rc, c.expected);
        if (!c.writing && rc == OK) {
            EXPECT_EQ(out.size(), c.count);
        }
    }
}

// The registry is the one list of models: every name makes a card that
// calls itself by that name, and nothing else makes a card.
TEST(CardRegistry, EachNameMakesItsOwnModel) {
    std::vector<std::string> names;
    for (const CardModel& model : card_models()) {
        SCOPED_TRACE(model.name);
        auto card = make_card(model.name);
        ASSERT_TRUE(card);
        EXPECT_EQ(card->type_name(), model.name);
        // The pointers differ only if make() builds a new object; a shared card would carry state
        // from one user to the next.
        EXPECT_NE(card.get(), model.make().get());  // a fresh card each time
        names.push_back(model.name);
    }
    EXPECT_EQ(card_type_names(), names);
    // The set drops duplicates, so equal sizes mean that no name is registered twice.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
    // Names match exactly: an empty name, a trailing space or a capital letter finds no model.
    for (const char* unknown : {"none", "", "4442 ", "24C02", "4406"}) {
        SCOPED_TRACE(unknown);
        EXPECT_FALSE(make_card(unknown));
    }
}

// The select codes the reader knows are those of the registered models.
TEST(CardRegistry, KnownSelectCodesAreTheModels) {
    const std::set<int> expected = {CARD_4442, CARD_4428, CARD_24C_SHORT_ADDRESS,
                                    CARD_24C64, CARD_102, CARD_1604};
    std::set<int> known;
    // All 256 values are tried, so an extra known code is caught as well as a missing one. The
    // counter is an int because a uint8_t would wrap from 255 to 0 and never end the loop.
    for (int code = 0; code < 256; ++code)
        if (known_select_code(static_cast<uint8_t>(code))) known.insert(code);
    EXPECT_EQ(known, expected);
}

// The registry models the card catalogue, which the tool reads too: each
// entry, in its order and first, by a card that is what the entry says (its size,
// select code, attempts, protection bits, code, header, and where the map
// keeps its code and counter).
const CardArea* area_named(const CardFacts& facts, const std::string& name) {
    for (uint32_t i = 0; i < facts.areas.count; ++i)
        if (facts.areas.areas[i].name == name) return &facts.areas.areas[i];
    return nullptr;
}

TEST(CardRegistry, EachModelIsTheCardItsCatalogueEntryDescribes) {
    std::vector<std::string> catalogued;
    for (const CardFacts& facts : CARD_CATALOGUE) catalogued.push_back(facts.name);
    const std::vector<std::string>& names = card_type_names();
    ASSERT_GE(names.size(), catalogued.size());  // cards only the simulator has come after
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + catalogued.size()), catalogued);
    for (const CardModel& model : card_models()) {
        SCOPED_TRACE(model.name);
        ASSERT_NE(model.facts, nullptr);
        const CardFacts& facts = *model.facts;
        EXPECT_STREQ(facts.name, model.name);
        auto card = model.make();
        EXPECT_EQ(card->memory().size(), facts.size);
        std::set<int> selects;
        for (int code = 0; code < 256; ++code)
            if (card->accepts_select(static_cast<uint8_t>(code))) selects.insert(code);
        EXPECT_EQ(selects, std::set<int>{facts.select_code});
        EXPECT_EQ(card->attempts_left(), static_cast<int>(counter_attempts(facts.counter_mask)));
        EXPECT_EQ(card->protection_bits().size(), facts.protect_bits);
        EXPECT_EQ(card->security().size(), facts.code_length == 0 ? 0u : 1u + facts.code_length);
        EXPECT_EQ(Bytes(card->memory().begin(), card->memory().begin() + facts.header.count),
                  Bytes(facts.header.bytes, facts.header.bytes + facts.header.count));

        // Where the map shows the code and its counter, they are the card's.
        const CardArea* code = area_named(facts, "security code");
        const CardArea* counter = area_named(facts, "error counter");
        if (counter == nullptr) counter = area_named(facts, "attempts counter");
        if (code == nullptr) continue;
        ASSERT_NE(counter, nullptr);
        Bytes security(1 + facts.code_length);
        security[0] = facts.counter_mask & 0x05;  // a counter short of full, unlike a fresh card's
        for (size_t i = 1; i < security.size(); ++i) security[i] = static_cast<uint8_t>(0x11 * i);
        ASSERT_TRUE(card->set_security(security));
        EXPECT_EQ(card->memory()[counter->first], security[0]);
        EXPECT_EQ(Bytes(card->memory().begin() + code->first, card->memory().begin() + code->first + code->length),
                  Bytes(security.begin() + 1, security.end()));
    }
}

// docs/simulator.md lists the models in the registry's order.
TEST(CardRegistry, DocsListTheRegisteredModels) {
    std::ifstream file(TAVRIX_SIMULATOR_DOC);
    ASSERT_TRUE(file) << TAVRIX_SIMULATOR_DOC;
    std::string line, paragraph;
    const std::string lead = "The card models, in the order of the registry";
    while (std::getline(file, line)) {
        if (!paragraph.empty() && line.empty()) break;
        // The paragraph starts at the line that begins with the lead text and ends at the next
        // blank line. Its lines are joined with a space, so "take: " is found even where the colon
        // ends a line.
        if (!paragraph.empty() || line.rfind(lead, 0) == 0) paragraph += line + " ";
    }
    const size_t list = paragraph.find("take: ");
    ASSERT_NE(list, std::string::npos) << "no model list in " << TAVRIX_SIMULATOR_DOC;
    std::vector<std::string> listed;
    std::istringstream rest(paragraph.substr(list));
    std::string piece;
    bool quoted = false;
    // Splitting at backticks makes the pieces alternate between outside and inside quotes. From
    // "take: `4442`, `4432`" come "take: ", "4442", ", " and "4432", and every second one is a
    // name. Starting at "take: " keeps earlier backticks from upsetting the count.
    while (std::getline(rest, piece, '`')) {
        if (quoted) listed.push_back(piece);
        quoted = !quoted;
    }
    EXPECT_EQ(listed, card_type_names());
}

// Each test gets a fresh card from this fixture. The offsets are absolute addresses as seen
// through zone 0, which lets a test check where a write made through a numbered zone really
// landed.
class At88sc102 : public ::testing::Test {
protected:
    SecureZoneCard card{layout_102()};
    const Bytes transport{0xF0, 0xF0};
    static constexpr uint32_t AZ1 = 22, AZ2 = 92, ISSUER = 2;
};

TEST_F(At88sc102, WritesOnlyClearBits) {
    EXPECT_EQ(write(card, 1, 0, {0x0F}), LOCKED);
    ASSERT_EQ(present(card, transport), OK);
    EXPECT_EQ(write(card, 1, 0, {0x0F}), OK);
    EXPECT_EQ(read(card, 0, AZ1, 1), Bytes{0x0F});
    // Going from 0x0F to 0x1F would set bit 4, which only an erase can do. 0x05 merely clears bits
    // of 0x0F, so it is written without one.
    EXPECT_EQ(write(card, 1, 0, {0x1F}), NEED_ERASE);
    EXPECT_EQ(write(card, 1, 0, {0x05}), OK);
    EXPECT_EQ(card.erase(1, 0, 1), OK);
    EXPECT_EQ(read(card, 1, 0, 1), Bytes{0xFF});
    EXPECT_EQ(write(card, 2, 63, {0x3C}), OK);  // zone addresses are relative
    // Zone 2 holds 64 bytes, so relative address 63 is its last and lies at 92 + 63 = 155 in zone
    // 0.
    EXPECT_EQ(read(card, 0, AZ2 + 63, 1), Bytes{0x3C});
    EXPECT_EQ(write(card, 2, 64, {0x00}), OUT_OF_RANGE);
}

// Unlike the 4442, which masks its code with zeros, this card shows ones for the two code bytes at
// address 10 until the code is verified.
TEST_F(At88sc102, SecretsReadAsOnesUntilTheCodeIsVerified) {
    EXPECT_EQ(read(card, 0, 10, 2), (Bytes{0xFF, 0xFF}));
    EXPECT_EQ(read(card, 0, 0, 2), (Bytes{0x01, 0x02}));  // fabrication data is public
    ASSERT_EQ(present(card, transport), OK);
    EXPECT_EQ(read(card, 0, 10, 2), transport);
}

TEST_F(At88sc102, FourAttempts) {
    // The counter is checked after each wrong code, from 3 down to 0; once it is 0 the right code
    // is refused too.
    for (int left = 3; left >= 0; --left) {
        EXPECT_EQ(present(card, {0, 0}), WRONG_CODE);
        EXPECT_EQ(card.attempts_left(), left);
    }
    EXPECT_EQ(present(card, transport), CARD_BLOCKED);
}

TEST_F(At88sc102, FuseFreezesIssuerDataAndGuardsErasesWithKeys) {
    EXPECT_EQ(card.fuse(), LOCKED);
    ASSERT_EQ(present(card, transport), OK);
    EXPECT_EQ(write(card, 0, ISSUER, {0x00}), OK);  // personalisation
    // The fabrication data cannot be written even with the code verified and the fuse intact.
    EXPECT_EQ(write(card, 0, 0, {0x00}), READ_ONLY);
    EXPECT_EQ(card.erase(2, 0, 4), OK);              // before the fuse the code suffices
    ASSERT_EQ(card.fuse(), OK);
    EXPECT_TRUE(card.fused());
    // This byte has not been written and clearing its bits needs no erase, so the refusal comes
    // from the blown fuse alone.
    EXPECT_EQ(write(card, 0, ISSUER + 1, {0x00}), READ_ONLY);
    // The same erase passed before the fuse. Now the verified code is not enough, and the zone's
    // own erase key must be presented first.
    EXPECT_EQ(card.erase(2, 0, 4), LOCKED);
    auto key = [&](uint8_t zone, const Bytes& k) {
        return both_phases(
            [&](Phase p, const Bytes& d) { return card.check_erase_key(p, zone, d, k.size()); }, k);
    };
    EXPECT_EQ(key(2, Bytes(6, 0xFF)), BAD_LENGTH);  // zone 2's key has 4 bytes
    EXPECT_EQ(key(2, {1, 2, 3, 4}), WRONG_CODE);
    EXPECT_EQ(key(2, Bytes(4, 0xFF)), OK);
    EXPECT_EQ(card.erase(2, 0, 0), OK);              // 0: to the end of the zone
    EXPECT_EQ(card.erase(1, 0, 1), LOCKED);          // zone 1's key not presented
}

TEST(At88sc1604, ZoneCodeOpensOnlyItsZone) {
    SecureZoneCard card(layout_1604());
    // Presenting a code to zone 2 opens that zone for writing but leaves the card as a whole
    // locked, so zone 3 still refuses.
    EXPECT_EQ(present(card, {0xFF, 0xFF}, 2), OK);
    EXPECT_FALSE(card.unlocked());
    EXPECT_EQ(write(card, 2, 0, {0x12}), OK);
    EXPECT_EQ(read(card, 0, 548, 1), Bytes{0x12});  // zone 2 starts at 48 + 500
    EXPECT_EQ(write(card, 3, 0, {0x12}), LOCKED);
    // Zone 2 has 500 bytes, so two bytes from 499 run one past its end.
    EXPECT_EQ(write(card, 2, 499, {0x00, 0x00}), OUT_OF_RANGE);
    card.power_off();
    // Address 1 is still erased, so only the zone's lost verification can refuse this write.
    EXPECT_EQ(write(card, 2, 1, {0x12}), LOCKED);
}

}  // namespace
}  // namespace tavrix::sim
