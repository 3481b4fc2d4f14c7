// The device-handle calls on the scripted port: probes, span readers and
// writers, code presenters and writers, identification texts, the calls
// that answer at once, and the companion bridge off Windows.
#include <string>
#include <vector>

#include "link_fixture.h"

using namespace tavrix;
using fake::Bytes;

namespace {

// The handle passed where its value must not matter; no expected frame contains it.
constexpr int32_t ANY_HANDLE = 0x5EED;
constexpr uint8_t UNTOUCHED = 0xEE;
constexpr size_t GUARD = 8;

// A caller's buffer with guard bytes on both sides.
class Buffer {
public:
    // Buffer(100) holds 116 bytes, all 0xEE. Only the middle 100 belong to the call under test, so
    // a stray write of another value up to 8 bytes outside them shows up in all().
    explicit Buffer(size_t size) : bytes_(size + 2 * GUARD, UNTOUCHED), size_(size) {}
    unsigned char* data() { return bytes_.data() + GUARD; }
    // The whole buffer, guards included, must be this.
    Bytes holding(const Bytes& written) const {
        // Starts from the fill, so bytes the call should have left alone are compared too;
        // holding({}) therefore means "nothing was written". The loop has no bounds check: written
        // must fit in the caller's part.
        Bytes expected(bytes_.size(), UNTOUCHED);
        for (size_t i = 0; i < written.size(); ++i) expected[GUARD + i] = written[i];
        return expected;
    }
    const Bytes& all() const { return bytes_; }
    size_t size() const { return size_; }

private:
    Bytes bytes_;
    size_t size_;
};

// The address goes low byte first and is cut to 16 bits, so -1 becomes FF FF and 0x8010 becomes 10
// 80. The third byte stays zero and the count comes last.
Bytes address_block(int32_t address, uint8_t count) {
    return {static_cast<uint8_t>(address & 0xFF), static_cast<uint8_t>((address >> 8) & 0xFF), 0x00, count};
}
Bytes read_request(int32_t address, uint8_t count) { return fake::request(CMD_READ, address_block(address, count)); }
Bytes write_request(int32_t address, uint8_t count) { return fake::request(CMD_WRITE, address_block(address, count)); }
const Bytes POWER_ON = fake::request(CMD_POWER, {POWER_ON_ARG});
const Bytes ACK = fake::result_reply(0);

// Card bytes that differ from piece to piece and from the guard fill.
Bytes card_bytes(size_t count, uint8_t seed) {
    // The bytes wrap modulo 256. A step of 3 repeats no value within 256 bytes, so a piece stored
    // at the wrong place or read twice cannot match. Seed 0x10 gives 0x11, 0x14, 0x17 and so on.
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(seed + 3 * i + 1);
    return bytes;
}

// The range must lie inside bytes, as nothing checks it; callers work out the shorter last piece
// themselves.
Bytes slice(const Bytes& bytes, size_t from, size_t count) {
    return Bytes(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(from + count));
}

}  // namespace

class DeviceCallTest : public LinkTest {
protected:
    // The base must run first, since it resets the fake port that open_reader then opens. If the
    // open fails, its fatal assertion makes GoogleTest skip the test body.
    void SetUp() override {
        LinkTest::SetUp();
        open_reader();
    }
    // Lets one test run many cases on the same open port by dropping recorded frames and leftover
    // answers, so that an unused answer cannot feed the next case. It leaves fail_writes alone: a
    // test that sets it must count on the call to use the failures up.
    void fresh() {
        port().frames.clear();
        port().answers.clear();
        port().input.clear();
        port().system_calls = 0;
    }
    // Checks the call count as well as the frames, because a use of the port that sends nothing
    // leaves no frame. It holds only if fresh() or open_reader() zeroed the count just before the
    // call.
    void expect_no_contact() {
        EXPECT_TRUE(frames().empty());
        EXPECT_EQ(port().system_calls, 0) << "the port was used";
    }
};

// ---- card type probes ----

TEST_F(DeviceCallTest, ProbesSendTheirSelectAndReturnTheirNumberWhateverTheAnswer) {
    // Probes share select frames but not always numbers: chk_24c64 and chk_ssf1101 both select
    // CARD_24C64, yet return 7 and 53. The frame alone would not show that two of them were
    // swapped.
    const struct {
        const char* name;
        int32_t (*call)(int32_t);
        uint8_t card_type;
        int32_t number;
    } probes[] = {
        {"chk_4442", chk_4442, CARD_4442, 21},
        {"chk_card", chk_card, CARD_4442, 21},
        {"chk_24c64", chk_24c64, CARD_24C64, 7},
        {"chk_ssf1101", chk_ssf1101, CARD_24C64, 53},
    };
    // Flipping one bit of the last byte spoils the check byte and leaves the rest of the reply
    // intact.
    Bytes bad_check = ACK;
    bad_check.back() ^= 1;
    // Acceptance, refusal, silence (the empty entry), a spoiled check byte, a data reply where a
    // result is due, and a raw reply. None of them may change the number or cause a second frame.
    const Bytes answers[] = {ACK, fake::result_reply(3), {}, bad_check, fake::data_reply({0}), {0x81, 0x01, 0x00, 0x7E}};
    for (const auto& p : probes) {
        SCOPED_TRACE(p.name);
        for (const Bytes& answer : answers) {
            fresh();
            if (answer.empty()) {
                port().no_answer();
            } else {
                port().answer(answer);
            }
            EXPECT_EQ(p.call(ANY_HANDLE), p.number);
            EXPECT_EQ(frames(), std::vector<Bytes>{fake::request(CMD_SELECT, {p.card_type})});
        }
        fresh();
        // A failed write is the one case here where the probe gives up its fixed number: the
        // select never went out, so the caller gets RC_LINK.
        port().fail_writes = 1;
        EXPECT_EQ(p.call(ANY_HANDLE), RC_LINK);
        EXPECT_TRUE(frames().empty());
    }
}

// ---- span readers ----

namespace {

// One table row for a span reader. Exactly one of four and five is set, and the call operator
// picks by that, so the tests can treat both signatures alike.
struct Reader {
    const char* name;
    int32_t (*four)(int32_t, int32_t, int32_t, unsigned char*);
    int32_t (*five)(int32_t, int32_t, int32_t, int32_t, unsigned char*);
    int select;  // card type selected after the power-on, or -1

    // The five-argument readers get a zone argument of 5, which must not matter.
    int32_t operator()(int32_t offset, int32_t length, unsigned char* buffer) const {
        return four ? four(ANY_HANDLE, offset, length, buffer) : five(ANY_HANDLE, 5, offset, length, buffer);
    }
    // The frames expected before the first read, in order. Tests also use its size to queue one
    // answer for each, so a row with select -1 needs one answer and a row with a card type needs
    // two.
    std::vector<Bytes> preparation() const {
        std::vector<Bytes> frames = {POWER_ON};
        if (select >= 0) frames.push_back(fake::request(CMD_SELECT, {static_cast<uint8_t>(select)}));
        return frames;
    }
};

// Only srd_4442 and srd_24c64 select a card type; the others go straight from power-on to reading.
// A row with the wrong select value shifts the queued answers as well as the expected frames.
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

// A span of 100 bytes does not divide by 32, so the last piece must ask for just the remainder:
// reads at 0, 32 and 64 take 32 bytes, and the one at 96 takes 4.
TEST_F(DeviceCallTest, ReadersPrepareThenReadInPiecesOf32) {
    const Bytes card = card_bytes(100, 0x10);
    for (const Reader& read : READERS) {
        SCOPED_TRACE(read.name);
        fresh();
        // Answers are used in the order they are queued, so those for the preparation must come
        // before the data.
        for (size_t i = 0; i < read.preparation().size(); ++i) port().answer(ACK);
        for (size_t at = 0; at < 100; at += 32) port().answer(fake::data_reply(slice(card, at, at + 32 <= 100 ? 32 : 4)));
        Buffer buffer(100);
        EXPECT_EQ(read(0, 100, buffer.data()), RC_OK);
        std::vector<Bytes> expected = read.preparation();
        for (Bytes r : {read_request(0, 32), read_request(32, 32), read_request(64, 32), read_request(96, 4)}) {
            expected.push_back(r);
        }
        EXPECT_EQ(frames(), expected);
        EXPECT_EQ(buffer.all(), buffer.holding(card));
    }
}

// Zero length succeeds without a read, but the power-on and select frames still go out. The
// writers differ: with zero length they send nothing at all.
TEST_F(DeviceCallTest, ReadersOfNothingStillPrepareTheCard) {
    for (const Reader& read : READERS) {
        SCOPED_TRACE(read.name);
        fresh();
        for (size_t i = 0; i < read.preparation().size(); ++i) port().answer(ACK);
        Buffer buffer(4);
        EXPECT_EQ(read(7, 0, buffer.data()), RC_OK);
        EXPECT_EQ(frames(), read.preparation());
        EXPECT_EQ(buffer.all(), buffer.holding({}));
    }
}

// A failure in the third piece must leave the 64 bytes already read in the caller's buffer and the
// other 36 untouched. The error code is that of the failing piece.
TEST_F(DeviceCallTest, ReadersKeepThePiecesBeforeAFailingOne) {
    const Bytes card = card_bytes(64, 0x40);
    // This reply carries 32 bytes from another seed, so copying them before testing the check byte
    // would show in the buffer.
    Bytes wrong_check = fake::data_reply(card_bytes(32, 0x90));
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
            if (f.third_answer.empty()) {
                port().no_answer();
            } else {
                port().answer(f.third_answer);
            }
            Buffer buffer(100);
            EXPECT_EQ(read(0, 100, buffer.data()), f.rc);
            // Three reads follow the preparation: two good ones and the failing one. A retry or a
            // fourth read would raise the count.
            EXPECT_EQ(frames().size(), read.preparation().size() + 3) << "nothing read after the failing piece";
            EXPECT_EQ(buffer.all(), buffer.holding(card));
        }
    }
}

// Refusal, silence or a failed write during preparation must not stop the read or change its
// result. The first pass gives bad answers, the second makes the preparation's writes fail.
TEST_F(DeviceCallTest, ReadersDoNotExamineTheirPreparation) {
    for (const Reader& read : READERS) {
        SCOPED_TRACE(read.name);
        for (bool writes_fail : {false, true}) {
            fresh();
            const size_t preparation = read.preparation().size();
            if (writes_fail) {
                // Exactly as many failures as preparation frames, so that the write of the read
                // request itself goes through. No answers are queued for the failed writes.
                port().fail_writes = static_cast<int>(preparation);
            } else {
                port().answer(fake::result_reply(3));
                if (preparation > 1) port().no_answer();
            }
            port().answer(fake::data_reply({0xAB, 0xCD}));
            Buffer buffer(2);
            EXPECT_EQ(read(0, 2, buffer.data()), RC_OK);
            // Only the last frame is compared, because a failed write leaves no frame and the two
            // passes record different lists.
            EXPECT_EQ(frames().back(), read_request(0, 2));
            EXPECT_EQ(buffer.all(), buffer.holding({0xAB, 0xCD}));
        }
    }
}

// Both arguments are cut to their low 16 bits and read as signed: 65538 is 0x10002, hence 2. The
// address then counts on from piece to piece in 16 bits, so 0x7FF0 plus 32 is sent as 0x8010 and
// not treated as an overflow.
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
                // Byte 5 of a read request is its count, so each reply is as long as the request
                // asks. Seeding with the bytes gathered so far makes the second piece differ from
                // the first.
                const Bytes piece = card_bytes(r[5], static_cast<uint8_t>(card.size()));
                port().answer(fake::data_reply(piece));
                card.insert(card.end(), piece.begin(), piece.end());
            }
            Buffer buffer(card.size());
            EXPECT_EQ(read(c.offset, c.length, buffer.data()), RC_OK);
            std::vector<Bytes> expected = read.preparation();
            expected.insert(expected.end(), c.reads.begin(), c.reads.end());
            EXPECT_EQ(frames(), expected);
            EXPECT_EQ(buffer.all(), buffer.holding(card));
        }
    }
}

// The sign is judged after the cut to 16 bits: 0xFFFF is -1, and both 0x8000 and 0x18000 are
// -32768. The check comes before the power-on, unlike zero length, which still prepares the card.
TEST_F(DeviceCallTest, ReadersRejectANegativeLengthBeforeTheReader) {
    for (const Reader& read : READERS) {
        for (int32_t length : {-1, 0x8000, 0xFFFF, 0x18000, -32768}) {
            SCOPED_TRACE(std::string(read.name) + " " + std::to_string(length));
            fresh();
            Buffer buffer(16);
            EXPECT_EQ(read(0, length, buffer.data()), RC_VERIFY);
            expect_no_contact();
            EXPECT_EQ(buffer.all(), buffer.holding({}));
        }
    }
}

// ---- span writers ----

namespace {

// The writers' counterpart of Reader, again with exactly one pointer set. It has no select member
// because writers send no preparation, whatever the card.
struct Writer {
    const char* name;
    int32_t (*four)(int32_t, int32_t, int32_t, const unsigned char*);
    int32_t (*five)(int32_t, int32_t, int32_t, int32_t, const unsigned char*);

    // The 5 is a zone argument; the expected frames have no place for it, so a writer that used it
    // would fail.
    int32_t operator()(int32_t offset, int32_t length, const unsigned char* buffer) const {
        return four ? four(ANY_HANDLE, offset, length, buffer) : five(ANY_HANDLE, 5, offset, length, buffer);
    }
};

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

// Each piece takes two frames, a header with address and count and then the data, and each frame
// needs its own answer. The 33 bytes make pieces of 32 and 1, hence four answers.
TEST_F(DeviceCallTest, WritersWriteInPiecesOf32WithNothingBefore) {
    const Bytes data = card_bytes(33, 0x70);
    const struct {
        const char* what;
        int32_t offset;
        // The second address is the first plus 32 in 16 bits: 10 gives 42, and 0xFFF0, which is
        // -16, wraps round to 16.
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
            for (int i = 0; i < 4; ++i) port().answer(ACK);
            // The call works on a copy, so the comparison at the end shows whether it changed the
            // caller's bytes.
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

// Either frame of a piece can be refused, and both must end the write with the refusal's own code.
// Pieces already accepted are not undone.
TEST_F(DeviceCallTest, WritersStopAtTheFirstRefusal) {
    const Bytes data = card_bytes(40, 0x01);
    for (const Writer& write : WRITERS) {
        SCOPED_TRACE(write.name);
        fresh();
        port().answer(ACK);
        port().answer(ACK);
        // The first piece took two answers, so this one meets the second header, for address 32
        // and the 8 bytes left. Three frames in all means its data was held back.
        port().answer(fake::result_reply(0x05));  // header of the second piece
        EXPECT_EQ(write(0, 40, data.data()), 0x05);
        // Must be fatal, since the next line reads the third frame.
        ASSERT_EQ(frames().size(), 3u);
        EXPECT_EQ(frames()[2], write_request(32, 8));

        fresh();
        port().answer(ACK);
        // The header was accepted and the data refused, so the second piece must not start.
        port().answer(fake::result_reply(0x06));  // data of the first piece
        EXPECT_EQ(write(0, 40, data.data()), 0x06);
        EXPECT_EQ(frames().size(), 2u);
    }
}

// 0x10000 has zero in its low 16 bits and counts as an empty write, which succeeds. 0x8000 and
// 0xFFFF turn negative and are rejected. Neither kind touches the port.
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
            expect_no_contact();
        }
    }
}

// ---- code presenters and code writers ----

namespace {

// Here the second argument is the code's length in bytes, so the text needs twice as many
// hexadecimal digits.
const struct {
    const char* name;
    int32_t (*call)(int32_t, int32_t, const char*);
} PRESENTERS[] = {
    {"csc_4442", csc_4442}, {"csc_4428", csc_4428},   {"csc_4406", csc_4406}, {"csc_4404", csc_4404},
    {"csc_1604", csc_1604}, {"csc_1604b", csc_1604b}, {"csc_102", csc_102},
};

// Same signature as the presenters, but the second argument is ignored and the code is three bytes
// long.
const struct {
    const char* name;
    int32_t (*call)(int32_t, int32_t, const char*);
} CODE_WRITERS[] = {
    {"wsc_4442", wsc_4442}, {"wsc_4428", wsc_4428},   {"wsc_4406", wsc_4406}, {"wsc_4404", wsc_4404},
    {"wsc_1604", wsc_1604}, {"wsc_1604b", wsc_1604b}, {"wsc_102", wsc_102},
};

}  // namespace

// The text is decoded two digits to a byte in either case: length 3 turns "a1B2c3" into A1 B2 C3.
// Only twice the length in digits is looked at, so "0102zz" with length 2 passes. Zero length
// still sends both frames, the second one empty.
TEST_F(DeviceCallTest, PresentersSendTheCodeBlockOfZone0ThenTheCode) {
    const struct {
        const char* what;
        int32_t length;
        const char* text;
        Bytes code;
    } cases[] = {
        {"3 bytes, mixed case", 3, "a1B2c3", {0xA1, 0xB2, 0xC3}},
        {"nothing", 0, "", {}},
        {"10 bytes", 10, "00112233445566778899", {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99}},
        {"length 0x10002 is 2", 0x10002, "FFee", {0xFF, 0xEE}},
        {"text after the code is not read", 2, "0102zz", {0x01, 0x02}},
    };
    for (const auto& p : PRESENTERS) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(p.name) + " " + c.what);
            // The answer to the data frame is the call's result, so a refused code must come back
            // as its own number, here 9.
            for (uint8_t last : {0x00, 0x09}) {
                fresh();
                port().answer(ACK);
                port().answer(fake::result_reply(last));
                EXPECT_EQ(p.call(ANY_HANDLE, c.length, c.text), last);
                const std::vector<Bytes> expected = {
                    fake::request(CMD_CHECK_CODE, {0x00, 0x00, 0x00, static_cast<uint8_t>(c.code.size())}),
                    fake::request(CMD_DATA, c.code),
                };
                EXPECT_EQ(frames(), expected);
            }
        }
        SCOPED_TRACE(p.name);
        fresh();
        // A refused header ends the call, so the code itself is never sent.
        port().answer(fake::result_reply(0x03));
        EXPECT_EQ(p.call(ANY_HANDLE, 3, "A1B2C3"), 0x03);
        EXPECT_EQ(frames().size(), 1u) << "no code after a refused header";
    }
}

// The limit is 10 bytes, so 11 is the first length too long. The whole text is decoded before the
// header goes out; otherwise the bad digit in the third pair would be found after the port had
// been used.
TEST_F(DeviceCallTest, PresentersRejectBadLengthsAndTextBeforeTheReader) {
    const struct {
        const char* what;
        int32_t length;
        const char* text;
    } cases[] = {
        {"11 bytes", 11, "0011223344556677889900"},
        {"-1", -1, "00"},
        {"0x8000 is negative", 0x8000, "00"},
        {"bad first digit", 3, "A1G2C3"},
        {"bad last digit", 3, "A1B2C "},
        {"bad only pair", 1, "/0"},
    };
    for (const auto& p : PRESENTERS) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(p.name) + " " + c.what);
            fresh();
            EXPECT_EQ(p.call(ANY_HANDLE, c.length, c.text), RC_VERIFY);
            expect_no_contact();
        }
    }
}

// The ignored argument takes values a presenter would read as other lengths, -1 among them, which
// would be rejected there. The frames must be the same for all four.
TEST_F(DeviceCallTest, CodeWritersIgnoreTheirSecondArgumentAndWriteThreeBytes) {
    for (const auto& w : CODE_WRITERS) {
        for (int32_t ignored : {0, 2, -1, 0x7FFFFFFF}) {
            SCOPED_TRACE(std::string(w.name) + " " + std::to_string(ignored));
            fresh();
            port().answer(ACK);
            port().answer(fake::result_reply(0x0B));
            EXPECT_EQ(w.call(ANY_HANDLE, ignored, "0a1B2c"), 0x0B);
            // The header is spelled out byte by byte, so the test does not rest on fake::request
            // alone. It has address zero and count 3; 0x80 + 0x0F + 0x03 is 0x92, and the last
            // byte, 0x6D, brings the sum to 0xFF.
            const std::vector<Bytes> expected = {
                {0x80, 0x0F, 0x00, 0x00, 0x00, 0x03, 0x6D},
                fake::request(CMD_DATA, {0x0A, 0x1B, 0x2C}),
            };
            EXPECT_EQ(frames(), expected);
        }
        SCOPED_TRACE(w.name);
        fresh();
        port().answer(fake::result_reply(0x02));
        EXPECT_EQ(w.call(ANY_HANDLE, 0, "0a1B2c"), 0x02);
        EXPECT_EQ(frames().size(), 1u);
        // A bad first digit, a bad last digit and a space in the middle: each must be found before
        // the header is sent.
        for (const char* bad : {"G00000", "00000g", "12 456"}) {
            fresh();
            EXPECT_EQ(w.call(ANY_HANDLE, 0, bad), RC_VERIFY) << bad;
            expect_no_contact();
        }
    }
}

// ---- identification texts ----

TEST_F(DeviceCallTest, IdentificationTextsCopyAtMostTheWholeText) {
    const std::string version = "QX-MEM V1.0       ";
    // Taken by the array's size and not as a C string, so the text needs no terminator and a zero
    // byte would not cut it short.
    const std::string device_id(DEVICE_ID_TEXT, DEVICE_ID_TEXT + sizeof DEVICE_ID_TEXT);
    ASSERT_EQ(std::string(VERSION_TEXT, VERSION_TEXT + sizeof VERSION_TEXT), version);
    const struct {
        const char* name;
        int32_t (*call)(int32_t, int32_t, unsigned char*);
        // A reference to one of the strings above, which outlive the table.
        const std::string& text;
    } calls[] = {
        {"srd_ver", srd_ver, version},       {"srd_snr", srd_snr, device_id},   {"srd_dvsc", srd_dvsc, device_id},
        {"swr_dvsc", swr_dvsc, device_id}, {"cmp_dvsc", cmp_dvsc, device_id},
    };
    // The length is a limit, not a demand: 100 copies just the text and still succeeds. It is cut
    // to signed 16 bits first, so 0x1000B is 11 and 0x8000 is rejected as negative.
    const struct {
        int32_t length;
        int32_t rc;
        int copied;  // -1: the whole text
    } lengths[] = {
        {11, RC_OK, 11}, {18, RC_OK, 18}, {16, RC_OK, 16}, {100, RC_OK, -1}, {0, RC_OK, 0},
        {0x1000B, RC_OK, 11}, {-1, RC_VERIFY, 0}, {0x8000, RC_VERIFY, 0},
    };
    for (const auto& c : calls) {
        for (const auto& l : lengths) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(l.length));
            fresh();
            Buffer buffer(120);
            EXPECT_EQ(c.call(ANY_HANDLE, l.length, buffer.data()), l.rc);
            // The shorter of text and limit. With the 18-byte version text, length 100 copies 18
            // bytes and length 16 copies 16.
            const size_t copied = l.copied < 0 ? c.text.size() : std::min(c.text.size(), static_cast<size_t>(l.copied));
            // Comparing the whole buffer also shows that no terminator or padding follows the
            // copied bytes. swr_dvsc and cmp_dvsc are held to the same result as the reading
            // calls.
            EXPECT_EQ(buffer.all(), buffer.holding(Bytes(c.text.begin(), c.text.begin() + static_cast<long>(copied))));
            expect_no_contact();
        }
    }
}

// ---- calls that answer at once ----

TEST_F(DeviceCallTest, ConstantAnswersContactNoReader) {
    // The tables are split by number of arguments because each needs its own function pointer
    // type. Only this one has a result column: chk_baud answers 9600, while the rest of the calls
    // return zero.
    const struct {
        const char* name;
        int32_t (*call)(int32_t);
        int32_t result;
    } one[] = {
        {"eral_ssf1101", eral_ssf1101, 0}, {"eral_93c46", eral_93c46, 0}, {"eral_93c46a", eral_93c46a, 0},
        {"auto_pull", auto_pull, 0},       {"psnl_102", psnl_102, 0},     {"psnl_1604", psnl_1604, 0},
        {"psnl_1604b", psnl_1604b, 0},     {"psnl_4404", psnl_4404, 0},   {"psnl_4406", psnl_4406, 0},
        {"chk_baud", chk_baud, 9600},
    };
    const struct {
        const char* name;
        int32_t (*call)(int32_t, int32_t);
    } two[] = {
        {"set_baud", set_baud},       {"setsc_md", setsc_md},         {"cpu_reset", cpu_reset},
        {"eswc_4406", eswc_4406},     {"fakefus_102", fakefus_102},   {"fakefus_1604", fakefus_1604},
        {"fakefus_1604b", fakefus_1604b}, {"fakefus_4404", fakefus_4404},
    };
    const struct {
        const char* name;
        int32_t (*call)(int32_t, int32_t, int32_t);
    } three[] = {{"exp_dis", exp_dis}, {"prd_4442", prd_4442}, {"prd_4432", prd_4432}, {"ser_4404", ser_4404}};
    const struct {
        const char* name;
        int32_t (*call)(int32_t, int32_t, int32_t, int32_t);
    } four[] = {
        {"ser_102", ser_102},         {"ser_1604", ser_1604},         {"ser_1604b", ser_1604b},
        {"wesc_102", wesc_102},       {"wesc_1604", wesc_1604},       {"wesc_1604b", wesc_1604b},
        {"wesc_4404", wesc_4404},     {"rdwpb_4418", rdwpb_4418},     {"rdwpb_4428", rdwpb_4428},
        {"wrwpb_4418", wrwpb_4418},   {"wrwpb_4428", wrwpb_4428},     {"sam_slt_reset", sam_slt_reset},
        {"set_code", set_code},
    };
    const struct {
        const char* name;
        int32_t (*call)(int32_t, int32_t, int32_t, int32_t, int32_t);
    } five[] = {{"cesc_102", cesc_102}, {"cesc_1604", cesc_1604}, {"cesc_1604b", cesc_1604b}, {"cesc_4404", cesc_4404}};

    // The same value fills all the arguments, so zero, a plain positive number and -1 show that no
    // argument is checked or changes the answer.
    for (int32_t a : {0, ANY_HANDLE, -1}) {
        SCOPED_TRACE(a);
        for (const auto& c : one) {
            fresh();
            EXPECT_EQ(c.call(a), c.result) << c.name;
            expect_no_contact();
        }
        for (const auto& c : two) {
            fresh();
            EXPECT_EQ(c.call(a, a), RC_OK) << c.name;
            expect_no_contact();
        }
        for (const auto& c : three) {
            fresh();
            EXPECT_EQ(c.call(a, a, a), RC_OK) << c.name;
            expect_no_contact();
        }
        for (const auto& c : four) {
            fresh();
            EXPECT_EQ(c.call(a, a, a, a), RC_OK) << c.name;
            expect_no_contact();
        }
        for (const auto& c : five) {
            fresh();
            EXPECT_EQ(c.call(a, a, a, a, a), RC_OK) << c.name;
            expect_no_contact();
        }
        fresh();
        EXPECT_EQ(sam_slt_protocol(a, a, a, a, a, a), RC_OK);
        expect_no_contact();

        fresh();
        // The outer two elements act as guards: val_read must store a single zero in the middle
        // one and leave both neighbours at 77.
        int32_t value[3] = {77, 77, 77};
        EXPECT_EQ(val_read(a, &value[1]), RC_OK);
        EXPECT_EQ(value[0], 77);
        EXPECT_EQ(value[1], 0);
        EXPECT_EQ(value[2], 77);
        expect_no_contact();
    }
}

// ---- the companion bridge, which has no companion off Windows ----

TEST_F(DeviceCallTest, BridgeCallsReportALinkFailureAndTouchNothing) {
    Buffer a(16), b(16), c(16), d(16);
    void* p1 = a.data();
    void* p2 = b.data();
    void* p3 = c.data();
    void* p4 = d.data();
    // The calls run while this table is being filled, in the order listed, before a single result
    // is checked. They share the four buffers, so the comparison after them covers them all but
    // does not tell which call wrote.
    const struct {
        const char* name;
        int32_t result;
    } results[] = {
        {"ic_encrypt", ic_encrypt(p1, p2, 8, p3)},
        {"ic_decrypt", ic_decrypt(p1, p2, 8, p3)},
        {"DES_Encrypt", DES_Encrypt(p1, 8, p2, p3, p4)},
        {"DES_Decrypt", DES_Decrypt(p1, 8, p2, p3, p4)},
        {"lib_ver", lib_ver(p1)},
        {"asc_hex", asc_hex(p1, p2, p3)},
        {"hex_asc", hex_asc(p1, p2, p3)},
        {"asc_asc", asc_asc(p1, p2, p3)},
        {"short_uchar", short_uchar(0x12345, p1)},
        {"float_uchar", float_uchar(p1, p2)},
        {"uchar_float", uchar_float(p1, p2)},
        {"uchar_short", uchar_short(p1, p2)},
        {"long_uchar", long_uchar(p1, p2)},
        {"uchar_long", uchar_long(p1, p2)},
    };
    for (const auto& r : results) EXPECT_EQ(r.result, RC_LINK) << r.name;
    for (const Buffer* buffer : {&a, &b, &c, &d}) EXPECT_EQ(buffer->all(), buffer->holding({}));
    expect_no_contact();
}
