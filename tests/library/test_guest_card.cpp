// The guest card calls on the scripted port: the exact frames of each step,
// where each failure stops, the card key, and the host text.
#include <array>
#include <cctype>
#include <string>
#include <vector>

#include "caller_buffer.h"
#include "encoding/guest_record.h"
#include "encoding/triplet_cipher.h"
#include "guest_card_model.h"
#include "link_fixture.h"

using namespace tavrix;
using fake::Bytes;
using fake::with_wrong_check;
using guest::Block;
using guest::Card;

namespace {

// Blocks are read and written whole, so the count is 32 and the zone 0 in both requests. A write
// request carries the address alone; the 32 bytes follow in a data frame, which is why each write
// in the expected lists takes two frames and two acknowledgements.
Bytes read_request(int32_t address) { return fake::request(CMD_READ, fake::address_block(address, 0, 32)); }
Bytes write_request(int32_t address) { return fake::request(CMD_WRITE, fake::address_block(address, 0, 32)); }
Bytes data_frame(const Bytes& payload) { return fake::request(CMD_DATA, payload); }
const Bytes SELECT_4442 = fake::request(CMD_SELECT, {CARD_4442});
const Bytes POWER_ON = fake::request(CMD_POWER, {POWER_ON_ARG});
const Bytes POWER_OFF = fake::request(CMD_POWER, {POWER_OFF_ARG});
// Announces a code of three bytes without containing it. The code follows in a data frame,
// enciphered under the card key as code_on_card computes it.
const Bytes CHECK_CODE = fake::request(CMD_CHECK_CODE, {0x00, 0x00, 0x00, 0x03});

const Bytes ACK = fake::result_reply(0);
const Bytes SILENT = {};  // no answer at all
// The reader's answer to the echo that resynchronises the line after a
// reply that did not come whole.
const Bytes RESYNC = fake::resync_reply();

// The frames expected when each reply in order answers one frame: the
// resync echo stands where its reply does.
std::vector<Bytes> with_resync(std::vector<Bytes> frames, const std::vector<Bytes>& replies) {
    for (size_t i = 0; i < replies.size() && i <= frames.size(); ++i) {
        if (replies[i] == RESYNC) frames.insert(frames.begin() + static_cast<long>(i), fake::resync_request());
    }
    return frames;
}

// The host's 192 characters between guard characters.
struct HostText : CallerBuffer {
    // Not a hex digit, so a position the call has written cannot be mistaken for one it left
    // alone.
    static constexpr char UNTOUCHED = '~';
    HostText() : CallerBuffer(GUEST_TEXT_LENGTH, UNTOUCHED) {}
    explicit HostText(const std::string& text) : CallerBuffer(text, UNTOUCHED) {}
};

// Takes the code by value and enciphers that copy in place as a single group of three bytes. The
// caller's plain code stays as it was.
guest::Key code_on_card(const Card& card, guest::Key code) {
    const guest::Key key = card.key();
    scramble_triplets(1, key.data(), code.data());
    return code;
}

}  // namespace

class GuestCardTest : public OpenReaderTest {
protected:
    // The replies of a card that answers every frame of mscarddata.
    void script_card(const Card& card) {
        script({ACK, ACK, fake::data_reply(guest::bytes(card.block0)),
                fake::data_reply(guest::bytes(card.stored_block1())),
                fake::data_reply(guest::bytes(card.stored_record())), ACK});
    }
    // The record address depends on the card's directory, so this must be called after the card
    // has been altered. Entry e of the directory stands for address 32 * (e + 1): entry 1 is 64
    // and entry 6 is 224.
    std::vector<Bytes> read_frames(const Card& card) {
        return {SELECT_4442, POWER_ON, read_request(0), read_request(32), read_request(card.record_address()), POWER_OFF};
    }
    // What msguestcard must write for the host text of this card.
    static Card as_written(Card card) {
        card.block1[31] = guest::check_byte(card.block1);
        card.record[30] = static_cast<uint8_t>(card.record[30] + 1);
        card.record[31] = guest::check_byte(card.record);
        return card;
    }
};

// ---- the card key ----

TEST(CardKeyPositions, TwelveDistinctPositionsOutsideTheHeaderAndTheDirectory) {
    bool used[32] = {};
    for (const auto& positions : CARD_KEY_POSITIONS) {
        for (uint8_t p : positions) {
            SCOPED_TRACE(p);
            EXPECT_LT(p, 32);
            EXPECT_GT(p, 3) << "in the header";
            EXPECT_FALSE(p >= 14 && p <= 20) << "in the directory";
            // Repeats the range check as a fatal one, since p is the index into used on the next
            // lines.
            ASSERT_LT(p, 32);
            EXPECT_FALSE(used[p]) << "used twice";
            used[p] = true;
        }
    }
}

TEST(CardKey, IsTheInvertedSumOfTheFourBytesAtTheTablePositions) {
    uint8_t block0[32] = {};
    uint8_t key[3];
    derive_card_key(block0, key);
    EXPECT_EQ(guest::hex(key, 3), "FFFFFF");

    for (int j = 0; j < 3; ++j) {
        uint8_t block[32];
        // Fills the block with differing values, so a sum that took a byte from outside the table
        // would be thrown off. The four table positions are then overwritten with known values,
        // whose sum 0x113 is cut to 0x13 and inverted to 0xEC.
        for (int i = 0; i < 32; ++i) block[i] = static_cast<uint8_t>(0x11 * i + 5);
        const auto& positions = CARD_KEY_POSITIONS[j];
        block[positions[0]] = 0x80;
        block[positions[1]] = 0x90;
        block[positions[2]] = 0x01;
        block[positions[3]] = 0x02;  // sum 0x113, 8 bits 0x13
        derive_card_key(block, key);
        EXPECT_EQ(key[j], 0xEC) << "key byte " << j;
    }
}

TEST(RecordCheckByte, InvertsTheSumOfBytesZeroToThirty) {
    uint8_t record[32] = {0x14};
    record[31] = 0x99;  // not part of the sum
    EXPECT_EQ(record_check_byte(record), 0xEB);
    // A sum above 0xFF shows that the carry is dropped: 0x115 becomes 0x15 and, inverted, 0xEA.
    // Byte 30 is the last one that counts, so setting it also proves the upper end of the range.
    record[30] = 0xFF;
    record[1] = 0x02;  // 0x14 + 0x02 + 0xFF = 0x115
    EXPECT_EQ(record_check_byte(record), 0xEA);
}

// Block 0 all zero but header and directory gives the key FF FF FF, under
// which a zero group enciphers to FF FF FF (rotating FF by 7 is FF).
TEST_F(GuestCardTest, CardWithZeroKeySourcesReadsAsWorkedOutByHand) {
    Card card;
    // Keeps the four header bytes, without which the card would be refused, and clears the rest.
    // The directory lies inside the cleared range, so it has to be set afterwards.
    for (int i = 4; i < 32; ++i) card.block0[i] = 0;
    card.set_directory({0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00});
    // Bytes 1 to 30 are ten enciphered groups and turn from FF into 00 in the host text. Bytes 0
    // and 31 are stored in plain form, so they are set here directly and come out unchanged: 00
    // and FF for block 1, 14 and EB for the record.
    Bytes block1(32, 0xFF), record(32, 0xFF);
    block1[0] = 0x00;  // check of 31 zero bytes: FF
    record[0] = 0x14;
    record[31] = 0xEB;
    script({ACK, ACK, fake::data_reply(guest::bytes(card.block0)), fake::data_reply(block1), fake::data_reply(record),
            ACK});
    HostText host;
    ASSERT_EQ(mscarddata(host.text()), RC_OK);
    EXPECT_EQ(host.content(), guest::hex(card.block0) + "00" + std::string(60, '0') + "FF" + "14" +
                               std::string(60, '0') + "EB");
}

// Every byte of block 0 outside the header and the directory, changed in
// turn: both calls must agree with the key the table gives.
TEST_F(GuestCardTest, BothCallsDeriveTheKeyFromTheTablePositions) {
    for (int position = 4; position < 32; ++position) {
        if (position >= 14 && position <= 20) continue;
        SCOPED_TRACE("block 0 byte " + std::to_string(position));
        Card card;
        // Adding 0x5B changes the byte for every starting value. At a table position this changes
        // one key byte, and elsewhere the key must stay the same, so a call that used a wrong
        // position would disagree with the model.
        card.block0[position] = static_cast<uint8_t>(card.block0[position] + 0x5B);

        fresh();
        script_card(card);
        HostText host;
        EXPECT_EQ(mscarddata(host.text()), RC_OK);
        EXPECT_EQ(host.content(), card.host_text());

        fresh();
        const Card written = as_written(card);
        // Eight acknowledgements cover select, power on and three pairs of request and data: code,
        // block 1 and record. Then come the record read back and the answer to the power off. The
        // data frames therefore stand at the odd indexes 3, 5 and 7.
        script({ACK, ACK, ACK, ACK, ACK, ACK, ACK, ACK, fake::data_reply(guest::bytes(written.stored_record())), ACK});
        EXPECT_EQ(msguestcard(card.host_text().c_str(), "A1B2C3"), RC_OK);
        ASSERT_EQ(frames().size(), 10u);
        const guest::Key code = code_on_card(card, {0xA1, 0xB2, 0xC3});
        EXPECT_EQ(frames()[3], data_frame(Bytes(code.begin(), code.end())));
        EXPECT_EQ(frames()[5], data_frame(guest::bytes(written.stored_block1())));
        EXPECT_EQ(frames()[7], data_frame(guest::bytes(written.stored_record())));
    }
}

// ---- mscarddata ----

TEST_F(GuestCardTest, ReadDeliversTheThreeBlocksAsExactly192Characters) {
    Card card;
    // XOR with a nonzero value makes the check byte surely wrong. The read still succeeds and
    // hands the byte over as it is, in contrast to the record, whose wrong check byte ends the
    // read with RC_VERIFY.
    card.block1[31] = static_cast<uint8_t>(card.block1[31] ^ 0x5A);  // block 1's check byte is not tested
    script_card(card);
    HostText host;
    ASSERT_EQ(mscarddata(host.text()), RC_OK);
    EXPECT_EQ(host.content(), card.host_text());
    EXPECT_TRUE(host.guards_intact());
    EXPECT_EQ(frames(), read_frames(card));
}

// The mark is exactly 0x14; neighbours such as 0x13 and 0x15, and also 0xFF, are passed over. When
// several entries are marked the lowest wins: in the second row entries 2 and 5 are marked, and
// the record is read from 96.
TEST_F(GuestCardTest, ReadFindsTheRecordByTheFirstMarkedEntry) {
    const struct {
        std::array<uint8_t, 7> directory;
        int32_t address;
    } cases[] = {
        {{0x00, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00}, 64},
        {{0x00, 0x00, 0x14, 0x00, 0x00, 0x14, 0x00}, 96},
        {{0x00, 0x15, 0x13, 0x41, 0x00, 0x14, 0x14}, 192},
        {{0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x14}, 224},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        Card card;
        card.set_directory(c.directory);
        // The inverse of the address rule, so 192 gives entry 5. The model must be told which
        // entry counts, or its record_address would not follow the directory set above.
        card.record_entry = c.address / 32 - 1;
        fresh();
        script_card(card);
        HostText host;
        EXPECT_EQ(mscarddata(host.text()), RC_OK);
        EXPECT_EQ(frames(), read_frames(card));
        EXPECT_EQ(host.content(), card.host_text());
    }
}

namespace {

// What the scripted card answers to one frame of mscarddata.
enum class Answer { ack, block0, block1, record, silent, resync, refused, refused_with_0, bad_check, odd_result };

// One row of the read test: alter spoils the card before its replies are made, and answers lists
// one reply per frame, the echo of a resynchronisation included. The power off is left out of the
// frames count because it is expected in every row.
struct ReadCase {
    const char* what;
    void (*alter)(Card&);
    std::vector<Answer> answers;
    int frames;  // how many of select, power on, three reads were sent before the power off
    int32_t rc;
};

void as_is(Card&) {}

}  // namespace

TEST_F(GuestCardTest, ReadStopsAtEachFailurePowersOffAndLeavesTheHostTextUntouched) {
    using A = Answer;
    const ReadCase cases[] = {
        {"preparation answered badly", as_is, {A::odd_result, A::silent, A::resync, A::block0, A::block1, A::record, A::ack}, 5, RC_OK},
        {"power off unanswered", as_is, {A::ack, A::ack, A::block0, A::block1, A::record, A::silent}, 5, RC_OK},
        {"preparation answered badly, no record", [](Card& c) { c.set_directory({0, 0x13, 0x15, 0x41, 0xFF, 0, 0x04}); },
         {A::odd_result, A::silent, A::resync, A::block0, A::ack}, 3, RC_RECORD},
        {"block 0 refused", as_is, {A::ack, A::ack, A::refused, A::ack}, 3, 0x21},
        {"block 0 unanswered", as_is, {A::ack, A::ack, A::silent, A::resync, A::ack}, 3, RC_LINK},
        {"block 0 bad check byte", as_is, {A::ack, A::ack, A::bad_check, A::ack}, 3, RC_VERIFY},
        {"block 0 answered by success", as_is, {A::ack, A::ack, A::refused_with_0, A::ack}, 3, RC_LINK},
        {"header byte 0", [](Card& c) { c.block0[0] = 0xA3; }, {A::ack, A::ack, A::block0, A::ack}, 3, RC_CARD_TYPE},
        {"header byte 3", [](Card& c) { c.block0[3] = 0x90; }, {A::ack, A::ack, A::block0, A::ack}, 3, RC_CARD_TYPE},
        {"header and directory both bad", [](Card& c) { c.block0[1] = 0x00; c.set_directory({}); },
         {A::ack, A::ack, A::block0, A::ack}, 3, RC_CARD_TYPE},
        {"directory entry 0 marked", [](Card& c) { c.set_directory({0x14, 0, 0, 0x14, 0, 0, 0}); },
         {A::ack, A::ack, A::block0, A::ack}, 3, RC_RECORD},
        {"directory entry 0 not zero", [](Card& c) { c.block0[guest::DIRECTORY] = 0x01; },
         {A::ack, A::ack, A::block0, A::ack}, 3, RC_RECORD},
        {"directory without a record", [](Card& c) { c.set_directory({0, 0x13, 0x15, 0x41, 0xFF, 0, 0x04}); },
         {A::ack, A::ack, A::block0, A::ack}, 3, RC_RECORD},
        {"block 1 refused", as_is, {A::ack, A::ack, A::block0, A::refused, A::ack}, 4, 0x21},
        {"block 1 unanswered", as_is, {A::ack, A::ack, A::block0, A::silent, A::resync, A::ack}, 4, RC_LINK},
        {"block 1 byte 0 not zero", [](Card& c) { c.block1[0] = 0x01; },
         {A::ack, A::ack, A::block0, A::block1, A::ack}, 4, RC_RECORD},
        {"record refused", as_is, {A::ack, A::ack, A::block0, A::block1, A::refused, A::ack}, 5, 0x21},
        {"record bad check byte", as_is, {A::ack, A::ack, A::block0, A::block1, A::bad_check, A::ack}, 5, RC_VERIFY},
        {"record byte 0 not 0x14", [](Card& c) { c.record[0] = 0x15; },
         {A::ack, A::ack, A::block0, A::block1, A::record, A::ack}, 5, RC_RECORD},
        {"record byte 0 not 0x14, power off refused", [](Card& c) { c.record[0] = 0x15; },
         {A::ack, A::ack, A::block0, A::block1, A::record, A::refused}, 5, RC_RECORD},
        {"record check byte differs", [](Card& c) { c.record[31] = static_cast<uint8_t>(c.record[31] + 1); },
         {A::ack, A::ack, A::block0, A::block1, A::record, A::ack}, 5, RC_VERIFY},
        {"record sequence byte changed after the check", [](Card& c) { c.record[30] = static_cast<uint8_t>(c.record[30] ^ 0x80); },
         {A::ack, A::ack, A::block0, A::block1, A::record, A::ack}, 5, RC_VERIFY},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        Card card;
        c.alter(card);
        fresh();
        for (Answer a : c.answers) {
            switch (a) {
            case A::ack: port().answer(ACK); break;
            case A::block0: port().answer(fake::data_reply(guest::bytes(card.block0))); break;
            case A::block1: port().answer(fake::data_reply(guest::bytes(card.stored_block1()))); break;
            case A::record: port().answer(fake::data_reply(guest::bytes(card.stored_record()))); break;
            case A::silent: port().no_answer(); break;
            case A::resync: port().answer(RESYNC); break;
            case A::refused: port().answer(fake::result_reply(0x21)); break;
            case A::refused_with_0: port().answer(fake::result_reply(0)); break;
            case A::bad_check: port().answer(with_wrong_check(fake::data_reply(guest::bytes(card.block0)))); break;
            case A::odd_result: port().answer(fake::result_reply(3)); break;
            }
        }
        HostText host;
        EXPECT_EQ(mscarddata(host.text()), c.rc);
        std::vector<Bytes> expected = read_frames(card);
        expected.resize(static_cast<size_t>(c.frames));
        expected.push_back(POWER_OFF);
        for (size_t i = 0; i < c.answers.size(); ++i) {
            if (c.answers[i] == A::resync) expected.insert(expected.begin() + static_cast<long>(i), fake::resync_request());
        }
        EXPECT_EQ(frames(), expected);
        // The answers the call sets aside (the preparation, the power-off)
        // leave no cause of their own: a success has none, a failure its own.
        // A 10 or 4 says more than its code's text.
        char cause_chars[256];
        tavrix_last_error(cause_chars, sizeof cause_chars);
        const std::string cause = cause_chars;
        const std::string code_only = std::string("mscarddata: ") + tavrix_result_text(c.rc);
        if (c.rc == RC_OK) {
            EXPECT_EQ(cause, "");
        } else if (c.rc == RC_RECORD || c.rc == RC_CARD_TYPE) {
            EXPECT_EQ(cause, code_only);
        } else {
            EXPECT_EQ(cause.rfind("mscarddata: ", 0), 0u) << cause;
            EXPECT_NE(cause, code_only);
        }
        if (c.rc == RC_OK) {
            EXPECT_EQ(host.content(), card.host_text());
            EXPECT_TRUE(host.guards_intact());
        } else {
            EXPECT_EQ(host.all(), host.untouched());
        }
    }
}

TEST_F(GuestCardTest, ReadWithThePortRefusingEveryWriteReturnsTheFirstReadsCode) {
    // Far more refusals than the call makes attempts, so none of its frames gets out. The failures
    // of select and power on are ignored, and the code returned is that of the first read.
    port().fail_writes = 100;
    HostText host;
    EXPECT_EQ(mscarddata(host.text()), RC_LINK);
    EXPECT_TRUE(frames().empty());
    EXPECT_EQ(host.all(), host.untouched());
}

// ---- msguestcard ----

TEST_F(GuestCardTest, WriteUnlocksWritesBlock1AndTheRecordAndReadsTheRecordBack) {
    Card card;
    const Card written = as_written(card);
    const guest::Key code = code_on_card(card, {0x0A, 0x1B, 0x2C});
    const int32_t at = card.record_address();
    const std::vector<Bytes> expected = {
        SELECT_4442,       POWER_ON,
        CHECK_CODE,        data_frame(Bytes(code.begin(), code.end())),
        write_request(32), data_frame(guest::bytes(written.stored_block1())),
        write_request(at), data_frame(guest::bytes(written.stored_record())),
        read_request(at),  POWER_OFF,
    };
    std::string lower = card.host_text();
    // std::tolower is defined for the values of unsigned char and EOF, so a plain char, which may
    // be negative, has to be converted first.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string& text : {card.host_text(), lower}) {
        SCOPED_TRACE(text);
        fresh();
        script({ACK, ACK, ACK, ACK, ACK, ACK, ACK, ACK, fake::data_reply(guest::bytes(written.stored_record())), ACK});
        HostText host(text);
        EXPECT_EQ(msguestcard(host.text(), "0a1B2c"), RC_OK);
        EXPECT_EQ(host.content(), text) << "the host text is read only";
        EXPECT_EQ(frames(), expected);
    }
}

TEST_F(GuestCardTest, WriteRaisesTheSequenceByteAndRecomputesBothCheckBytes) {
    Card card;
    for (int i = 1; i < 31; ++i) card.record[i] = 0;
    // The wrap of the sequence byte makes the expected record easy to work out: 0x14 and thirty
    // zeros sum to 0x14, and inverted that is EB. The unanswered read-back costs the call its
    // success, but both blocks have been sent by then.
    card.record[30] = 0xFF;   // becomes 0x00
    card.record[31] = 0x00;   // the host's check bytes are replaced
    card.block1[31] = 0x00;
    script({ACK, ACK, ACK, ACK, ACK, ACK, ACK, ACK, SILENT, ACK});
    EXPECT_EQ(msguestcard(card.host_text().c_str(), "FFFFFF"), RC_LINK);  // the read-back is not answered
    ASSERT_EQ(frames().size(), 10u);

    // Takes off the lead and command in front and the check byte behind, which leaves the 32
    // stored bytes. They are deciphered with the card's key so that the comparison is made on
    // plain values.
    const Block block1 = guest::deciphered(guest::block_of(Bytes(frames()[5].begin() + 2, frames()[5].end() - 1)), card.key());
    const Block record = guest::deciphered(guest::block_of(Bytes(frames()[7].begin() + 2, frames()[7].end() - 1)), card.key());
    Block plain_record{};
    plain_record[0] = 0x14;
    plain_record[31] = 0xEB;  // the check byte of 0x14 and thirty zeros
    EXPECT_EQ(guest::hex(record), guest::hex(plain_record));
    Block plain_block1 = card.block1;
    plain_block1[31] = guest::check_byte(card.block1);
    EXPECT_EQ(guest::hex(block1), guest::hex(plain_block1));
}

TEST_F(GuestCardTest, CardWrittenByTheHostReadsBackWithTheNewSequenceAndCheckBytes) {
    Card card;
    card.block1[31] = 0x00;
    card.record[31] = 0x00;
    const Card written = as_written(card);
    script({ACK, ACK, ACK, ACK, ACK, ACK, ACK, ACK, fake::data_reply(guest::bytes(written.stored_record())), ACK});
    ASSERT_EQ(msguestcard(card.host_text().c_str(), "123456"), RC_OK);
    ASSERT_EQ(frames().size(), 10u);
    // These are the bytes the library really sent, not the model's. Feeding them to mscarddata
    // below proves that the two calls undo each other, which comparing each of them with the model
    // would show only indirectly.
    const Bytes block1_on_card(frames()[5].begin() + 2, frames()[5].end() - 1);
    const Bytes record_on_card(frames()[7].begin() + 2, frames()[7].end() - 1);

    fresh();
    script({ACK, ACK, fake::data_reply(guest::bytes(card.block0)), fake::data_reply(block1_on_card),
            fake::data_reply(record_on_card), ACK});
    HostText host;
    ASSERT_EQ(mscarddata(host.text()), RC_OK);
    std::string expected = card.host_text();
    // Two characters per byte: block 1 starts at character 64 and its byte 31 lies 62 further on.
    // In the record, which starts at 128, bytes 30 and 31 are neighbours, so one replacement of
    // four characters covers the sequence and the check byte.
    expected.replace(64 + 62, 2, guest::hex(&written.block1[31], 1));
    expected.replace(128 + 60, 4, guest::hex(&written.record[30], 2));
    EXPECT_EQ(host.content(), expected);
    // The sum on the right is an int and does not wrap, so this holds as long as the model's
    // sequence byte starts below 0xFF.
    EXPECT_EQ(written.record[30], card.record[30] + 1);
}

TEST_F(GuestCardTest, WriteUsesTheFirstMarkedEntryOfTheHostsDirectory) {
    const struct {
        std::array<uint8_t, 7> directory;
        int32_t address;
    } cases[] = {
        {{0x00, 0x00, 0x14, 0x00, 0x00, 0x14, 0x00}, 96},
        {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x14}, 224},
        {{0x00, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14}, 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        Card card;
        card.set_directory(c.directory);
        const Card written = as_written(card);
        fresh();
        script({ACK, ACK, ACK, ACK, ACK, ACK, ACK, ACK, fake::data_reply(guest::bytes(written.stored_record())), ACK});
        EXPECT_EQ(msguestcard(card.host_text().c_str(), "000000"), RC_OK);
        ASSERT_EQ(frames().size(), 10u);
        // Block 1 has a fixed place at 32 whatever the directory says. The record's write and its
        // read-back must both follow the first marked entry.
        EXPECT_EQ(frames()[4], write_request(32));
        EXPECT_EQ(frames()[6], write_request(c.address));
        EXPECT_EQ(frames()[8], read_request(c.address));
    }
}

// Offsets in the text are twice the byte number: the directory starts at 28, block 1 at 64 and the
// record at 128. The bad characters are mostly direct neighbours of the hex ranges, such as '/'
// and ':' around the digits and '@' before 'A', which a bound off by one would let through. The
// null at 64 must count as a bad digit and not as the end of a shorter text.
TEST_F(GuestCardTest, WriteRejectsBadTextAndMalformedBlocksWithoutTouchingTheReader) {
    const struct {
        const char* what;
        void (*alter)(std::string& text, std::string& code);
        int32_t rc;
    } cases[] = {
        {"directory entry 0 marked", [](std::string& t, std::string&) { t.replace(2 * 14, 2, "14"); }, RC_RECORD},
        {"directory entry 0 not zero", [](std::string& t, std::string&) { t.replace(2 * 14, 2, "80"); }, RC_RECORD},
        {"no marked entry", [](std::string& t, std::string&) { t.replace(2 * 15, 12, "000013150000"); }, RC_RECORD},
        {"block 1 byte 0 not zero", [](std::string& t, std::string&) { t.replace(64, 2, "01"); }, RC_RECORD},
        {"record byte 0 not 0x14", [](std::string& t, std::string&) { t.replace(128, 2, "41"); }, RC_RECORD},
        {"bad hex at 0", [](std::string& t, std::string&) { t[0] = 'G'; }, RC_VERIFY},
        {"bad hex at 1", [](std::string& t, std::string&) { t[1] = ' '; }, RC_VERIFY},
        {"bad hex at 63", [](std::string& t, std::string&) { t[63] = 'g'; }, RC_VERIFY},
        {"bad hex at 64", [](std::string& t, std::string&) { t[64] = '\0'; }, RC_VERIFY},
        {"bad hex at 127", [](std::string& t, std::string&) { t[127] = ':'; }, RC_VERIFY},
        {"bad hex at 128", [](std::string& t, std::string&) { t[128] = '@'; }, RC_VERIFY},
        {"bad hex at 150", [](std::string& t, std::string&) { t[150] = '/'; }, RC_VERIFY},
        {"bad hex at 191", [](std::string& t, std::string&) { t[191] = '`'; }, RC_VERIFY},
        {"bad code at 0", [](std::string&, std::string& c) { c[0] = 'x'; }, RC_VERIFY},
        {"bad code at 3", [](std::string&, std::string& c) { c[3] = 'G'; }, RC_VERIFY},
        {"bad code at 5", [](std::string&, std::string& c) { c[5] = ' '; }, RC_VERIFY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = Card().host_text(), code = "a1b2c3";
        c.alter(text, code);
        fresh();
        EXPECT_EQ(msguestcard(text.data(), code.data()), c.rc);
        EXPECT_TRUE(frames().empty());
        // Stricter than the empty frame list: the text and the code are checked in full before the
        // port is used at all, so a rejected call cannot leave a card powered or half written.
        EXPECT_EQ(port().system_calls, 0);
    }
}

TEST_F(GuestCardTest, WriteStopsAtEachFailureAndPowersOff) {
    Card card;
    const Card written = as_written(card);
    const Bytes read_back = guest::bytes(written.stored_record());
    // Flips one bit and then builds the reply anew, so its check byte fits and the frame arrives
    // as valid. The difference can thus be found only by comparing the record with what was
    // written; bytes 0, 15 and 31 stand for the start, the middle and the end.
    auto differing_at = [&](size_t i) {
        Bytes b = read_back;
        b[i] ^= 0x01;
        return fake::data_reply(b);
    };
    const struct {
        const char* what;
        std::vector<Bytes> replies;
        size_t frames;  // sent before the power off
        int32_t rc;
    } cases[] = {
        {"preparation answered badly",
         {fake::result_reply(3), SILENT, RESYNC, ACK, ACK, ACK, ACK, ACK, ACK, fake::data_reply(read_back), ACK}, 9, RC_OK},
        {"power off unanswered", {ACK, ACK, ACK, ACK, ACK, ACK, ACK, ACK, fake::data_reply(read_back), SILENT}, 9, RC_OK},
        {"code header refused", {ACK, ACK, fake::result_reply(3), ACK}, 3, 3},
        {"code header unanswered", {ACK, ACK, SILENT, RESYNC, ACK}, 3, RC_LINK},
        {"code refused", {ACK, ACK, ACK, fake::result_reply(0x07), ACK}, 4, 0x07},
        {"block 1 header refused", {ACK, ACK, ACK, ACK, fake::result_reply(0x22), ACK}, 5, 0x22},
        {"block 1 data refused", {ACK, ACK, ACK, ACK, ACK, fake::result_reply(0x23), ACK}, 6, 0x23},
        {"block 1 data answered by data", {ACK, ACK, ACK, ACK, ACK, fake::data_reply({0}), RESYNC, ACK}, 6, RC_LINK},
        {"record header refused", {ACK, ACK, ACK, ACK, ACK, ACK, fake::result_reply(0x24), ACK}, 7, 0x24},
        {"record data refused", {ACK, ACK, ACK, ACK, ACK, ACK, ACK, fake::result_reply(0x25), ACK}, 8, 0x25},
        {"read-back refused", {ACK, ACK, ACK, ACK, ACK, ACK, ACK, ACK, fake::result_reply(0x26), ACK}, 9, 0x26},
        {"read-back unanswered", {ACK, ACK, ACK, ACK, ACK, ACK, ACK, ACK, SILENT, RESYNC, ACK}, 9, RC_LINK},
        {"read-back bad check byte", {ACK, ACK, ACK, ACK, ACK, ACK, ACK, ACK, with_wrong_check(fake::data_reply(read_back)), ACK},
         9, RC_VERIFY},
        {"read-back differs in byte 0", {ACK, ACK, ACK, ACK, ACK, ACK, ACK, ACK, differing_at(0), ACK}, 9, RC_VERIFY},
        {"read-back differs in byte 15", {ACK, ACK, ACK, ACK, ACK, ACK, ACK, ACK, differing_at(15), ACK}, 9, RC_VERIFY},
        {"read-back differs in byte 31", {ACK, ACK, ACK, ACK, ACK, ACK, ACK, ACK, differing_at(31), ACK}, 9, RC_VERIFY},
    };
    const guest::Key code = code_on_card(card, {0xA1, 0xB2, 0xC3});
    const int32_t at = card.record_address();
    // The full course of a write without its power off. Each row expects the first c.frames of it,
    // so a step sent after the failure, such as the record after a refused block 1, would show up
    // as an extra frame.
    const std::vector<Bytes> all = {
        SELECT_4442,       POWER_ON,
        CHECK_CODE,        data_frame(Bytes(code.begin(), code.end())),
        write_request(32), data_frame(guest::bytes(written.stored_block1())),
        write_request(at), data_frame(read_back),
        read_request(at),
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        script(c.replies);
        EXPECT_EQ(msguestcard(card.host_text().c_str(), "A1B2C3"), c.rc);
        std::vector<Bytes> expected(all.begin(), all.begin() + static_cast<long>(c.frames));
        expected.push_back(POWER_OFF);
        // The echo is put in after the power off has been added. In "block 1 data answered by
        // data" RESYNC has index 6, which places the echo between the data frame at 5 and the
        // power off.
        EXPECT_EQ(frames(), with_resync(expected, c.replies));
    }
}
