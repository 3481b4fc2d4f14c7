// The device-handle span readers and writers on the scripted port: what
// precedes the reading, pieces of 32 bytes, 16-bit offsets and lengths, and
// where a failing piece stops.
#include <string>
#include <vector>

#include "device_call_fixture.h"

using namespace tavrix;

// ---- span readers ----

namespace {

// Lets one test body drive readers of both signatures. Exactly one of the two function pointers is
// set in each row, and the call operator uses whichever it finds. The row also knows which frames
// its reader sends before the first read request, so tests can script the right number of answers.
struct Reader {
    const char* name;
    int32_t (*four)(int32_t, int32_t, int32_t, unsigned char*);
    int32_t (*five)(int32_t, int32_t, int32_t, int32_t, unsigned char*);
    int select;  // card type selected after the power-on, or -1

    // The five-argument readers get a zone argument of 5, which must not matter.
    int32_t operator()(int32_t offset, int32_t length, unsigned char* buffer) const {
        return four ? four(ANY_HANDLE, offset, length, buffer) : five(ANY_HANDLE, 5, offset, length, buffer);
    }
    // Power-on comes first, then the select if there is one: two frames for srd_4442, one for
    // srd_4432. Tests use the size to script answers and the content to check the start of the
    // recording.
    std::vector<Bytes> preparation() const {
        std::vector<Bytes> frames = {POWER_ON};
        // select is an int so that -1 can mean none, and it is narrowed to the single byte of the
        // frame only after that case is ruled out.
        if (select >= 0) frames.push_back(fake::request(CMD_SELECT, {static_cast<uint8_t>(select)}));
        return frames;
    }
};

// Only srd_4442 and srd_24c64 select a card type. A new row needs nullptr in the unused function
// column and -1 where no select is sent, or the expected frames will be wrong.
const Reader READERS[] = {
    {"srd_4442", srd_4442, nullptr, CARD_4442},    {"srd_24c64", srd_24c64, nullptr, CARD_24C64},
    {"srd_4432", srd_4432, nullptr, -1},           {"srd_24c01a", srd_24c01a, nullptr, -1},
    {"srd_24c02", srd_24c02, nullptr, -1},         {"srd_24c04", srd_24c04, nullptr, -1},
    {"srd_24c08", srd_24c08, nullptr, -1},         {"srd_24c16", srd_24c16, nullptr, -1},
    {"srd_93c46", srd_93c46, nullptr, -1},         {"srd_93c46a", srd_93c46a, nullptr, -1},
    {"srd_eeprom", srd_eeprom, nullptr, -1},       {"srd_4404", srd_4404, nullptr, -1},
    {"srd_4406", srd_4406, nullptr, -1},           {"srd_4418", srd_4418, nullptr, -1},
    {"srd_4428", srd_4428, nullptr, -1},           {"srd_102", nullptr, srd_102, -1},
    {"srd_1604", nullptr, srd_1604, -1},           {"srd_1604b", nullptr, srd_1604b, -1},
    {"srd_45d041", nullptr, srd_45d041, -1},       {"srd_ssf1101", nullptr, srd_ssf1101, -1},
};

}  // namespace

TEST_F(DeviceCallTest, ReadersPrepareThenReadInPiecesOf32) {
    const Bytes card = card_bytes(100, 0x10);
    for (const Reader& read : READERS) {
        SCOPED_TRACE(read.name);
        fresh();
        // Each preparation frame uses up one reply, so these must be queued ahead of the data
        // replies.
        for (size_t i = 0; i < read.preparation().size(); ++i) port().answer(ACK);
        // The pieces start at 0, 32, 64 and 96. The last would end at 128, beyond 100, so it is
        // cut to the 4 bytes that remain.
        for (size_t at = 0; at < 100; at += 32) port().answer(fake::data_reply(slice(card, at, at + 32 <= 100 ? 32 : 4)));
        CallerBuffer buffer(100);
        EXPECT_EQ(read(0, 100, buffer.data()), RC_OK);
        std::vector<Bytes> expected = read.preparation();
        for (Bytes r : {read_request(0, 32), read_request(32, 32), read_request(64, 32), read_request(96, 4)}) {
            expected.push_back(r);
        }
        EXPECT_EQ(frames(), expected);
        EXPECT_EQ(buffer.all(), buffer.holding(card));
    }
}

TEST_F(DeviceCallTest, ReadersOfNothingStillPrepareTheCard) {
    for (const Reader& read : READERS) {
        SCOPED_TRACE(read.name);
        fresh();
        for (size_t i = 0; i < read.preparation().size(); ++i) port().answer(ACK);
        CallerBuffer buffer(4);
        // A length of 0 sends no read request, yet the power-on and select still go out, so the
        // call is not without effect on the card.
        EXPECT_EQ(read(7, 0, buffer.data()), RC_OK);
        EXPECT_EQ(frames(), read.preparation());
        EXPECT_EQ(buffer.all(), buffer.holding({}));
    }
}

TEST_F(DeviceCallTest, ReadersKeepThePiecesBeforeAFailingOne) {
    // These are the 64 bytes of the two pieces that succeed, and so all that the buffer may hold
    // after the third one fails.
    const Bytes card = card_bytes(64, 0x40);
    Bytes wrong_check = fake::data_reply(card_bytes(32, 0x90));
    // One flipped bit makes the check byte wrong while the payload stays complete, so the piece
    // can be rejected only by verifying it.
    wrong_check.back() ^= 0x01;
    const struct {
        const char* what;
        Bytes third_answer;  // empty: silent
        int32_t rc;
    } failures[] = {
        {"refused", fake::result_reply(0x21), 0x21},
        {"silent", {}, RC_LINK},
        {"bad check byte", wrong_check, RC_VERIFY},
    };
    for (const Reader& read : READERS) {
        for (const auto& f : failures) {
            SCOPED_TRACE(std::string(read.name) + " " + f.what);
            fresh();
            for (size_t i = 0; i < read.preparation().size(); ++i) port().answer(ACK);
            port().answer(fake::data_reply(slice(card, 0, 32)));
            port().answer(fake::data_reply(slice(card, 32, 32)));
            script({f.third_answer});
            CallerBuffer buffer(100);
            EXPECT_EQ(read(0, 100, buffer.data()), f.rc);
            EXPECT_EQ(frames().size(), read.preparation().size() + 3) << "nothing read after the failing piece";
            // The place of the third piece must be untouched. For the bad check byte this means
            // that a payload is verified before it is copied to the caller.
            EXPECT_EQ(buffer.all(), buffer.holding(card));
        }
    }
}

TEST_F(DeviceCallTest, ReadersDoNotExamineTheirPreparation) {
    for (const Reader& read : READERS) {
        SCOPED_TRACE(read.name);
        for (bool writes_fail : {false, true}) {
            fresh();
            const size_t preparation = read.preparation().size();
            if (writes_fail) {
                // Just enough failures for the preparation frames, so that the read request itself
                // is the first write to succeed.
                port().fail_writes = static_cast<int>(preparation);
            } else {
                // A refused power-on must not end the call, whose return code depends on the
                // reading alone.
                port().answer(fake::result_reply(3));
                if (preparation > 1) {
                    // A silent select leaves the line unsure: the read resyncs first.
                    port().no_answer();
                    port().answer(fake::resync_reply());
                }
            }
            port().answer(fake::data_reply({0xAB, 0xCD}));
            CallerBuffer buffer(2);
            EXPECT_EQ(read(0, 2, buffer.data()), RC_OK);
            // Only the last frame is compared, because what comes before it differs with the
            // reader and with whether the writes failed.
            EXPECT_EQ(frames().back(), read_request(0, 2));
            EXPECT_EQ(buffer.all(), buffer.holding({0xAB, 0xCD}));
        }
    }
}

TEST_F(DeviceCallTest, ReadersTakeOffsetAndLengthAsSigned16Bits) {
    const struct {
        const char* what;
        int32_t offset;
        int32_t length;
        std::vector<Bytes> reads;
    } cases[] = {
        {"65538 is 2", 65538, 65538, {read_request(2, 2)}},
        {"offset 0x8000 is -32768", 0x8000, 40, {read_request(0x8000, 32), read_request(0x8020, 8)}},
        {"offset -1", -1, 2, {read_request(0xFFFF, 2)}},
        {"span across 32767 keeps counting", 0x7FF0, 40, {read_request(0x7FF0, 32), read_request(0x8010, 8)}},
    };
    for (const Reader& read : READERS) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(read.name) + " " + c.what);
            fresh();
            for (size_t i = 0; i < read.preparation().size(); ++i) port().answer(ACK);
            Bytes card;
            for (const Bytes& r : c.reads) {
                // Byte 5 of a read request is its count, after the two leading bytes, the two
                // address bytes and one more. The bytes gathered so far give each piece its own
                // start value, so pieces stored in the wrong order would be noticed.
                const Bytes piece = card_bytes(r[5], static_cast<uint8_t>(card.size()));
                port().answer(fake::data_reply(piece));
                card.insert(card.end(), piece.begin(), piece.end());
            }
            CallerBuffer buffer(card.size());
            EXPECT_EQ(read(c.offset, c.length, buffer.data()), RC_OK);
            std::vector<Bytes> expected = read.preparation();
            expected.insert(expected.end(), c.reads.begin(), c.reads.end());
            EXPECT_EQ(frames(), expected);
            EXPECT_EQ(buffer.all(), buffer.holding(card));
        }
    }
}

TEST_F(DeviceCallTest, ReadersRejectANegativeLengthBeforeTheReader) {
    for (const Reader& read : READERS) {
        // After the cut to 16 bits these are all negative: 0xFFFF is -1, and 0x18000 loses its top
        // bit and becomes -32768.
        for (int32_t length : {-1, 0x8000, 0xFFFF, 0x18000, -32768}) {
            SCOPED_TRACE(std::string(read.name) + " " + std::to_string(length));
            fresh();
            CallerBuffer buffer(16);
            EXPECT_EQ(read(0, length, buffer.data()), RC_VERIFY);
            // The length is checked before the preparation, so unlike a length of 0 a negative one
            // does not even power the card on.
            expect_no_contact();
            EXPECT_EQ(buffer.all(), buffer.holding({}));
        }
    }
}

// ---- span writers ----

namespace {

// The writers' counterpart of Reader, again with exactly one pointer set. It has no preparation,
// since a writer sends nothing ahead of its first piece.
struct Writer {
    const char* name;
    int32_t (*four)(int32_t, int32_t, int32_t, const unsigned char*);
    int32_t (*five)(int32_t, int32_t, int32_t, int32_t, const unsigned char*);

    int32_t operator()(int32_t offset, int32_t length, const unsigned char* buffer) const {
        return four ? four(ANY_HANDLE, offset, length, buffer) : five(ANY_HANDLE, 5, offset, length, buffer);
    }
};

// The swr_ and pwr_ functions must behave alike on the wire. Even swr_4442 and swr_24c64 send no
// select, although the readers for the same cards do.
const Writer WRITERS[] = {
    {"swr_4442", swr_4442, nullptr},     {"pwr_4442", pwr_4442, nullptr},     {"swr_4428", swr_4428, nullptr},
    {"swr_4432", swr_4432, nullptr},     {"swr_24c01a", swr_24c01a, nullptr}, {"swr_24c02", swr_24c02, nullptr},
    {"swr_24c04", swr_24c04, nullptr},   {"swr_24c08", swr_24c08, nullptr},   {"swr_24c16", swr_24c16, nullptr},
    {"swr_24c64", swr_24c64, nullptr},   {"swr_93c46", swr_93c46, nullptr},   {"swr_93c46a", swr_93c46a, nullptr},
    {"swr_eeprom", swr_eeprom, nullptr}, {"swr_4404", swr_4404, nullptr},     {"swr_4406", swr_4406, nullptr},
    {"swr_4418", swr_4418, nullptr},     {"pwr_4418", pwr_4418, nullptr},     {"pwr_4428", pwr_4428, nullptr},
    {"pwr_4432", pwr_4432, nullptr},     {"swr_102", nullptr, swr_102},       {"swr_1604", nullptr, swr_1604},
    {"swr_1604b", nullptr, swr_1604b},   {"swr_45d041", nullptr, swr_45d041}, {"swr_ssf1101", nullptr, swr_ssf1101},
};

}  // namespace

TEST_F(DeviceCallTest, WritersWriteInPiecesOf32WithNothingBefore) {
    // 33 bytes is the shortest length that needs a second piece.
    const Bytes data = card_bytes(33, 0x70);
    const struct {
        const char* what;
        int32_t offset;
        std::vector<int32_t> addresses;  // of the 32-byte piece, then the 1-byte piece
    } cases[] = {
        {"offset 10", 10, {10, 42}},
        {"offset 65546 is 10", 65546, {10, 42}},
        {"offset 0xFFF0 is -16", 0xFFF0, {0xFFF0, 16}},
    };
    for (const Writer& write : WRITERS) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(write.name) + " " + c.what);
            fresh();
            // Each of the two pieces needs an acknowledgement for its header and another for its
            // data.
            for (int i = 0; i < 4; ++i) port().answer(ACK);
            const Bytes source = data;
            EXPECT_EQ(write(c.offset, 33, source.data()), RC_OK);
            const std::vector<Bytes> expected = {
                write_request(c.addresses[0], 32), fake::request(CMD_DATA, slice(data, 0, 32)),
                write_request(c.addresses[1], 1), fake::request(CMD_DATA, slice(data, 32, 1)),
            };
            EXPECT_EQ(frames(), expected);
            EXPECT_EQ(source, data);
        }
    }
}

TEST_F(DeviceCallTest, WritersStopAtTheFirstRefusal) {
    const Bytes data = card_bytes(40, 0x01);
    for (const Writer& write : WRITERS) {
        SCOPED_TRACE(write.name);
        fresh();
        port().answer(ACK);
        port().answer(ACK);
        port().answer(fake::result_reply(0x05));  // header of the second piece
        EXPECT_EQ(write(0, 40, data.data()), 0x05);
        ASSERT_EQ(frames().size(), 3u);
        // The second header asks for the 8 bytes left of 40. Its refusal comes after the first 32
        // were accepted, so a failed write can leave part of the data on the card.
        EXPECT_EQ(frames()[2], write_request(32, 8));

        fresh();
        port().answer(ACK);
        port().answer(fake::result_reply(0x06));  // data of the first piece
        EXPECT_EQ(write(0, 40, data.data()), 0x06);
        // Refused data ends the call as well: the header of the second piece must not follow.
        EXPECT_EQ(frames().size(), 2u);
    }
}

TEST_F(DeviceCallTest, WritersOfNothingOrOfANegativeLengthSendNothing) {
    const Bytes data = card_bytes(4, 0);
    const struct {
        int32_t length;
        int32_t rc;
    } cases[] = {{0, RC_OK}, {0x10000, RC_OK}, {-1, RC_VERIFY}, {0x8000, RC_VERIFY}, {0xFFFF, RC_VERIFY}};
    for (const Writer& write : WRITERS) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(write.name) + " " + std::to_string(c.length));
            fresh();
            EXPECT_EQ(write(3, c.length, data.data()), c.rc);
            // An empty write is silent, whereas an empty read still prepares the card.
            expect_no_contact();
        }
    }
}
