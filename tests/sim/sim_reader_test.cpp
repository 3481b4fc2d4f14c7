// The simulated reader frame by frame: control commands, gates, two-phase
// commands and the call sequences the library uses.
#include <gtest/gtest.h>

#include "card_factory.h"
#include "reader.h"
#include "sim_reader_driver.h"
#include "tavrix_protocol.h"

namespace tavrix::sim {
namespace {

using namespace reader_error;

// The tests hand parsed frames straight to a Reader and compare the reply bytes, with no port in
// between. The helpers build on one another: send returns the whole reply, result reduces it to
// its code, and two_phase follows an accepted header with a data frame. The reader carries state
// from frame to frame, namely card power, the selected type, an open header and the card's
// unlocked state, so the order of calls within a test matters. A new fixture per test starts again
// with a fresh 4442 card that is neither powered nor unlocked.
ParsedFrame frame(uint8_t command, const Bytes& data) { return request_frame(command, data); }

// Takes the length separately because the protocol's words are passed as plain byte pointers,
// which do not carry one.
Bytes word(const uint8_t* bytes, size_t n) { return Bytes(bytes, bytes + n); }

class ReaderTest : public ::testing::Test {
protected:
    Bytes send(uint8_t command, const Bytes& data) { return reader.handle(frame(command, data)); }
    // Only for commands that must answer with a result. The type byte is checked as well as the
    // length, since a data reply with a single data byte is also four bytes long: an echo of 1E
    // gives 80 00 1E 61.
    uint8_t result(uint8_t command, const Bytes& data) {
        const Bytes reply = send(command, data);
        EXPECT_EQ(reply.size(), 4u);
        EXPECT_EQ(reply[1], REPLY_RESULT);
        return reply[2];
    }
    // Header, then the data phase if the header was accepted.
    uint8_t two_phase(uint8_t command, const Bytes& block, const Bytes& payload) {
        // A refused header ends the exchange here, so the caller sees the header's own code and
        // not the NO_HEADER that a data frame would then get.
        if (uint8_t rc = result(command, block)) return rc;
        return result(CMD_DATA, payload);
    }
    // Powers the card without selecting a type, which is enough for the reader to work with the
    // card it holds.
    void power_on() { ASSERT_EQ(result(CMD_POWER, {POWER_ON_ARG}), OK); }

    Reader reader{make_card("4442")};
};

// Worked frames of the protocol, complete on both sides.
TEST_F(ReaderTest, ControlCommandsAnswerAsTheCatalogSays) {
    struct Case {
        uint8_t command;
        Bytes data;
        Bytes reply;
    };
    // The cases run in order on one reader, so the selects and the wrong fuse word come after the
    // power-off. A select is accepted without card power and even for a type that is not inserted,
    // and the wrong fuse word is refused before power is looked at.
    const Case cases[] = {
        {CMD_ECHO, {0x1E}, {0x80, 0x00, 0x1E, 0x61}},
        {CMD_HANDSHAKE, word(HANDSHAKE_PATTERN, 4), data_reply(word(HANDSHAKE_PATTERN, 4))},
        {CMD_HANDSHAKE, {1, 2, 3, 4}, data_reply({1, 2, 3, 4})},  // echoes what came
        {CMD_POWER, {POWER_ON_ARG}, {0x80, 0x01, 0x00, 0x7E}},
        {CMD_POWER, {POWER_OFF_ARG}, {0x80, 0x01, 0x00, 0x7E}},
        {CMD_POWER, {2}, result_reply(BAD_PAYLOAD)},
        {CMD_SELECT, {CARD_4442}, result_reply(OK)},
        {CMD_SELECT, {CARD_24C64}, result_reply(OK)},
        {CMD_SELECT, {0x2C}, result_reply(UNKNOWN_TYPE)},
        {CMD_STOP, word(STOP_WORD, 4), result_reply(OK)},
        {CMD_STOP, {'s', 't', 'o', 'p'}, result_reply(BAD_PAYLOAD)},
        {CMD_CARD_OUT, word(CARD_OUT_WORD, 2), result_reply(OK)},
        {CMD_CARD_OUT, {'o', 'u'}, result_reply(BAD_PAYLOAD)},
        {CMD_BEEP, {5}, result_reply(OK)},
        {CMD_FUSE, {'f', 'u', 's', 'e'}, result_reply(BAD_PAYLOAD)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.command));
        EXPECT_EQ(send(c.command, c.data), c.reply);
    }
    // Counts beep commands, not their argument: one command with the value 5 gives 1.
    EXPECT_EQ(reader.beeps(), 1u);
}

TEST_F(ReaderTest, BadCheckAndUnknownFramesAreRefused) {
    ParsedFrame bad = frame(CMD_ECHO, {0x01});
    // The reader goes by the flags in the parsed frame. The check byte in raw is still right here,
    // so the refusal comes from the flag alone.
    bad.check_ok = false;
    EXPECT_EQ(reader.handle(bad), result_reply(BAD_CHECK));
    ParsedFrame unknown = frame(14, {});
    unknown.length_known = false;
    EXPECT_EQ(reader.handle(unknown), result_reply(UNKNOWN_COMMAND));
    EXPECT_EQ(send(CMD_DATA, {1, 2, 3}), result_reply(NO_HEADER));
}

// srd_4442: power on, select, then one read per 32 bytes.
TEST_F(ReaderTest, ReadSequenceOfThe4442Reader) {
    power_on();
    ASSERT_EQ(result(CMD_SELECT, {CARD_4442}), OK);
    // Address low, address high, zone, count. The reply is the 0x20 = 32 data bytes plus lead,
    // type and check byte, 35 in all.
    const Bytes reply = send(CMD_READ, {0x00, 0x00, 0x00, 0x20});
    ASSERT_EQ(reply.size(), 35u);
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 6), (Bytes{0x80, 0x00, 0xA2, 0x13, 0x10, 0x91}));
    EXPECT_TRUE(frame_sum_ok(reply.data(), reply.size()));
}

TEST_F(ReaderTest, CardCommandsNeedCardPowerAndFittingType) {
    const Bytes read32{0x00, 0x00, 0x00, 0x20};
    EXPECT_EQ(result(CMD_READ, read32), NOT_POWERED);
    power_on();
    ASSERT_EQ(result(CMD_SELECT, {CARD_24C64}), OK);
    // The wrong type shows up only when a command reaches for the card, not at the select that set
    // it. Selecting the fitting type puts it right without a new power-on.
    EXPECT_EQ(result(CMD_READ, read32), WRONG_TYPE);
    EXPECT_EQ(result(CMD_CHECK_CODE, {0, 0, 0, 3}), WRONG_TYPE);
    ASSERT_EQ(result(CMD_SELECT, {CARD_4442}), OK);
    EXPECT_EQ(send(CMD_READ, read32)[1], REPLY_DATA);
    reader.remove();
    // With no card the reader reports that first, and not the missing power.
    EXPECT_EQ(result(CMD_READ, read32), NO_CARD);
    EXPECT_EQ(result(CMD_POWER, {POWER_ON_ARG}), NO_CARD);
}

// The 24C02 reader powers on but never selects: the reader detects the card,
// also after a previous card left another type selected.
TEST_F(ReaderTest, InsertingACardForgetsTheSelectedType) {
    power_on();
    ASSERT_EQ(result(CMD_SELECT, {CARD_4442}), OK);
    // If the 4442 selection outlived the change, the read below would end in WRONG_TYPE, because a
    // 24C02 caller never selects.
    reader.insert(make_card("24c02"));
    EXPECT_FALSE(reader.powered());
    EXPECT_FALSE(reader.selected());
    power_on();
    EXPECT_EQ(send(CMD_READ, {0x00, 0x00, 0x00, 0x04}), data_reply(Bytes(4, 0xFF)));
}

TEST_F(ReaderTest, CountLimitsOfReadAndWrite) {
    power_on();
    EXPECT_EQ(result(CMD_READ, {0, 0, 0, 0}), BAD_COUNT);
    EXPECT_EQ(result(CMD_READ, {0, 0, 0, 65}), BAD_COUNT);
    EXPECT_EQ(send(CMD_READ, {0, 0, 0, 64}).size(), 67u);
    // The card is still locked, yet the answer is BAD_COUNT: the count is checked before the lock.
    // For reads and writes 64 is the largest count taken.
    EXPECT_EQ(result(CMD_WRITE, {0, 0, 0, 65}), BAD_COUNT);
    EXPECT_EQ(result(CMD_READ, {0xF0, 0x00, 0x00, 0x20}), OUT_OF_RANGE);  // 0xF0 + 32 > 256
}

// csc_4442 then swr_4442, neither powering nor selecting: they rely on the
// earlier power-on; a later srd_4442 powers on again without relocking.
TEST_F(ReaderTest, CodeCheckThenWritesThenReadKeepTheSession) {
    power_on();
    EXPECT_EQ(two_phase(CMD_WRITE, {0x40, 0x00, 0x00, 0x02}, {0x12, 0x34}), LOCKED);
    // FF FF FF is the code of a fresh 4442 card.
    ASSERT_EQ(two_phase(CMD_CHECK_CODE, {0x00, 0x00, 0x00, 0x03}, {0xFF, 0xFF, 0xFF}), OK);
    EXPECT_EQ(two_phase(CMD_WRITE, {0x40, 0x00, 0x00, 0x02}, {0x12, 0x34}), OK);
    // Powering on a card that already has power must not lock it; the write after the read depends
    // on that. Only the power-off further down ends the unlocked state, and the same write is then
    // refused.
    power_on();
    ASSERT_EQ(result(CMD_SELECT, {CARD_4442}), OK);
    EXPECT_EQ(send(CMD_READ, {0x40, 0x00, 0x00, 0x02}), data_reply({0x12, 0x34}));
    EXPECT_EQ(two_phase(CMD_WRITE, {0x42, 0x00, 0x00, 0x01}, {0x56}), OK);
    ASSERT_EQ(result(CMD_POWER, {POWER_OFF_ARG}), OK);
    power_on();
    EXPECT_EQ(two_phase(CMD_WRITE, {0x42, 0x00, 0x00, 0x01}, {0x56}), LOCKED);
}

TEST_F(ReaderTest, RefusedHeaderLeavesNoDataPhase) {
    power_on();
    // The lock is tested at the header, so no data is awaited afterwards and a data frame sent
    // anyway finds no header.
    EXPECT_EQ(result(CMD_WRITE, {0x40, 0x00, 0x00, 0x01}), LOCKED);
    EXPECT_EQ(result(CMD_DATA, {0x12}), NO_HEADER);
}

TEST_F(ReaderTest, AnyOtherFrameCancelsAnAcceptedHeader) {
    power_on();
    ASSERT_EQ(result(CMD_CHECK_CODE, {0x00, 0x00, 0x00, 0x03}), OK);
    // Even a harmless echo that succeeds drops the open header, so a data frame must follow its
    // header directly.
    ASSERT_EQ(send(CMD_ECHO, {0x01}), data_reply({0x01}));
    EXPECT_EQ(result(CMD_DATA, {0xFF, 0xFF, 0xFF}), NO_HEADER);
    EXPECT_EQ(reader.card()->security()[0], 0x07);  // no attempt was made
}

TEST_F(ReaderTest, BadCheckOnTheDataPhaseRunsNothing) {
    power_on();
    ASSERT_EQ(result(CMD_CHECK_CODE, {0x00, 0x00, 0x00, 0x03}), OK);
    // A wrong code on purpose: had the reader passed it on, the card's error counter would have
    // dropped below 07.
    ParsedFrame data = frame(CMD_DATA, {0x01, 0x02, 0x03});
    data.check_ok = false;
    EXPECT_EQ(reader.handle(data), result_reply(BAD_CHECK));
    EXPECT_EQ(reader.card()->security()[0], 0x07);
}

TEST_F(ReaderTest, SecurityAndProtectionReads) {
    power_on();
    // Before the code check the three code bytes read as 00 and only the counter is real; after
    // it, the last read of this test shows the code itself.
    EXPECT_EQ(send(CMD_READ_SECURITY, {0, 0, 0, 4}), data_reply({0x07, 0x00, 0x00, 0x00}));
    EXPECT_EQ(send(CMD_READ_PROTECT, {0, 0, 0, 0x20}), data_reply(Bytes(32, 1)));
    // A count of zero is fine here and gives an empty data reply, while CMD_READ refuses it with
    // BAD_COUNT.
    EXPECT_EQ(send(CMD_READ_PROTECT, {0, 0, 0, 0}), data_reply({}));
    // wr_sc after a code check, then the new code reads back.
    ASSERT_EQ(two_phase(CMD_CHECK_CODE, {0, 0, 0, 3}, {0xFF, 0xFF, 0xFF}), OK);
    ASSERT_EQ(two_phase(CMD_WRITE_CODE, {0, 0, 0, 3}, {0x11, 0x22, 0x33}), OK);
    EXPECT_EQ(send(CMD_READ_SECURITY, {0, 0, 0, 4}), data_reply({0x07, 0x11, 0x22, 0x33}));
}

TEST_F(ReaderTest, CardOutPowersTheCardOffAndKeepsIt) {
    power_on();
    ASSERT_EQ(two_phase(CMD_CHECK_CODE, {0, 0, 0, 3}, {0xFF, 0xFF, 0xFF}), OK);
    ASSERT_EQ(result(CMD_CARD_OUT, word(CARD_OUT_WORD, 2)), OK);
    EXPECT_FALSE(reader.powered());
    ASSERT_NE(reader.card(), nullptr);
    // The unlocked state goes with the power, although the card stays in the reader.
    EXPECT_FALSE(reader.card()->unlocked());
}

TEST_F(ReaderTest, FuseReachesCardsThatHaveOne) {
    const Bytes fuse = word(FUSE_WORD, 4);
    EXPECT_EQ(result(CMD_FUSE, fuse), NOT_POWERED);
    power_on();
    EXPECT_EQ(result(CMD_FUSE, fuse), OK);  // a 4442 has none: accepted, no effect
    reader.insert(make_card("102"));
    power_on();
    EXPECT_EQ(result(CMD_FUSE, fuse), LOCKED);
    // The 102 card takes a two-byte code, F0 F0 when fresh, and its fuse command is refused until
    // that code has been accepted.
    ASSERT_EQ(two_phase(CMD_CHECK_CODE, {0, 0, 0, 2}, {0xF0, 0xF0}), OK);
    EXPECT_EQ(result(CMD_FUSE, fuse), OK);
    EXPECT_TRUE(reader.card()->fused());
    reader.remove();
    EXPECT_EQ(result(CMD_FUSE, fuse), OK);  // nothing to fuse
}

// era_at and chk_erk on a 102 card through the reader's blocks.
TEST_F(ReaderTest, EraseAndEraseKeyOnThe102) {
    reader.insert(make_card("102"));
    power_on();
    ASSERT_EQ(two_phase(CMD_CHECK_CODE, {0, 0, 0, 2}, {0xF0, 0xF0}), OK);
    // Zone 1, address 0, two bytes. Both are cleared to 00 so that the erase below has something
    // to turn back into FF.
    ASSERT_EQ(two_phase(CMD_WRITE, {0x00, 0x00, 0x01, 0x02}, {0x00, 0x00}), OK);
    EXPECT_EQ(send(CMD_READ, {0x00, 0x00, 0x01, 0x02}), data_reply({0x00, 0x00}));
    // The count of 1 limits the erase to the first byte; the second must still read 00.
    EXPECT_EQ(result(CMD_ERASE, {0x00, 0x00, 0x01, 0x01}), OK);
    EXPECT_EQ(send(CMD_READ, {0x00, 0x00, 0x01, 0x02}), data_reply({0xFF, 0x00}));
    EXPECT_EQ(two_phase(CMD_CHECK_ERASE_KEY, {0x01, 0, 0, 6}, Bytes(6, 0xFF)), OK);
    // Replaces the erase key that was just accepted, through zone 5. The old key of six FF bytes
    // is then a wrong code.
    EXPECT_EQ(two_phase(CMD_CHANGE_CODE, {0x00, 0x00, 0x05, 0x06}, Bytes(6, 0x11)), OK);
    EXPECT_EQ(two_phase(CMD_CHECK_ERASE_KEY, {0x01, 0, 0, 6}, Bytes(6, 0xFF)), WRONG_CODE);
}

}  // namespace
}  // namespace tavrix::sim
