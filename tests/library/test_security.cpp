// Security codes, erase keys, erasing, protection bits and security memory:
// the exact blocks sent, the argument limits, and what reaches the caller.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "caller_buffer.h"
#include "link_fixture.h"

using namespace tavrix;
using fake::Bytes;
using fake::with_wrong_check;

namespace {

// The result has no terminating zero, so a call that treats the text as a C string and looks for
// its end runs off the buffer.
Bytes text_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Each byte is 11 more than the one before, modulo 256: seed 0x40 gives 0x40, 0x4B, 0x56. As 11 is
// odd, no value repeats within 256 bytes, so a dropped, doubled or swapped byte shows in the
// comparison.
Bytes counted(size_t count, uint8_t seed) {
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(seed + 11 * i);
    return bytes;
}

// Writes two lower-case digits for each byte, so counted(10, 0x90) starts as "909ba6". The third
// char of pair is for the zero that snprintf adds, and it is not copied.
Bytes hex_text(const Bytes& bytes) {
    Bytes text;
    for (uint8_t b : bytes) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", b);
        text.push_back(static_cast<uint8_t>(pair[0]));
        text.push_back(static_cast<uint8_t>(pair[1]));
    }
    return text;
}

// The pointer is a view into the vector: it is valid while the vector lives unchanged, and the
// text behind it is not terminated.
const char* chars(const Bytes& text) { return reinterpret_cast<const char*>(text.data()); }

// A frame is the lead 0x80, the command, the argument bytes and a check byte, which is the
// inverted low byte of the sum of all before it. Here 0x80 + 0x11 + 0x04 = 0x95, inverted 0x6A.
// These frames are written out in full so that they do not depend on the helper that builds the
// others.
const Bytes SECURITY_READ = {0x80, 0x11, 0x00, 0x00, 0x00, 0x04, 0x6A};
const Bytes WRITE_CODE_HEADER = {0x80, 0x0F, 0x00, 0x00, 0x00, 0x03, 0x6D};
// The count byte 0x20 asks for 32 protection bytes, one for each bit that rd_pm packs.
const Bytes ALL_PROTECTION_READ = {0x80, 0x10, 0x00, 0x00, 0x00, 0x20, 0x4F};

}  // namespace

class SecurityTest : public OpenReaderTest {};

// Every source buffer is exactly sized, so that reading past the caller's
// length shows under the sanitizers.
struct TwoPhaseCase {
    const char* what;
    // The lambdas hold references to the buffers of the test, so those must be declared before the
    // table and outlive it.
    std::function<int32_t()> call;
    Bytes header;
    Bytes data;
};

TEST_F(SecurityTest, HeaderAndDataCallsSendTheirBlockThenTheCode) {
    const Bytes chk_text = text_bytes("A1b2C3");
    const Bytes ten_text = hex_text(counted(10, 0x90));
    const Bytes beyond_text = text_bytes("A1B2zz");
    const Bytes raw3 = {0x01, 0x02, 0x03};
    const Bytes raw20 = counted(20, 0x40);
    const Bytes key_text = text_bytes("fF00");
    const Bytes cpwr_text = text_bytes("1a2B");
    const Bytes long_raw = counted(255, 0x05);
    const Bytes long_text = hex_text(counted(255, 0x77));
    const Bytes sc_text = text_bytes("a1B2c3");
    const Bytes sc_raw = {0x09, 0x08, 0x07};
    // Raw bytes that happen to be hex digits: sent as they are, not as hex.
    const Bytes sc_digits = text_bytes("123456");
    const TwoPhaseCase cases[] = {
        {"chk_sc zone 1 length 3", [&] { return chk_sc(1, 3, chars(chk_text)); },
         {0x80, 0x0B, 0x01, 0x00, 0x00, 0x03, 0x70}, {0x80, 0x00, 0xA1, 0xB2, 0xC3, 0x69}},
        {"chk_sc length 0", [&] { return chk_sc(0x1234, 0, chars(chk_text)); },
         fake::request(CMD_CHECK_CODE, {0x34, 0, 0, 0}), {0x80, 0x00, 0x7F}},
        {"chk_sc 10 bytes", [&] { return chk_sc(2, 10, chars(ten_text)); },
         fake::request(CMD_CHECK_CODE, {2, 0, 0, 10}), fake::request(CMD_DATA, counted(10, 0x90))},
        {"chk_sc reads only its pairs", [&] { return chk_sc(0, 2, chars(beyond_text)); },
         fake::request(CMD_CHECK_CODE, {0, 0, 0, 2}), fake::request(CMD_DATA, {0xA1, 0xB2})},
        {"chk_sc_str length 0x103", [&] { return chk_sc_str(1, 0x103, raw3.data()); },
         fake::request(CMD_CHECK_CODE, {1, 0, 0, 3}), fake::request(CMD_DATA, raw3)},
        {"chk_sc_str 20 bytes", [&] { return chk_sc_str(5, 20, raw20.data()); },
         fake::request(CMD_CHECK_CODE, {5, 0, 0, 20}), fake::request(CMD_DATA, raw20)},
        {"chk_sc_str length 0x114", [&] { return chk_sc_str(5, 0x114, raw20.data()); },
         fake::request(CMD_CHECK_CODE, {5, 0, 0, 20}), fake::request(CMD_DATA, raw20)},
        {"chk_sc_str length 0x100", [&] { return chk_sc_str(5, 0x100, raw3.data()); },
         fake::request(CMD_CHECK_CODE, {5, 0, 0, 0}), fake::request(CMD_DATA, {})},
        {"chk_erk", [&] { return chk_erk(3, 2, chars(key_text)); },
         fake::request(CMD_CHECK_ERASE_KEY, {3, 0, 0, 2}), fake::request(CMD_DATA, {0xFF, 0x00})},
        {"chk_erk 10 bytes", [&] { return chk_erk(0x107, 10, chars(ten_text)); },
         fake::request(CMD_CHECK_ERASE_KEY, {7, 0, 0, 10}), fake::request(CMD_DATA, counted(10, 0x90))},
        {"chk_erk_str 20 bytes", [&] { return chk_erk_str(3, 20, raw20.data()); },
         fake::request(CMD_CHECK_ERASE_KEY, {3, 0, 0, 20}), fake::request(CMD_DATA, raw20)},
        {"chk_erk_str length 0", [&] { return chk_erk_str(3, 0, raw3.data()); },
         fake::request(CMD_CHECK_ERASE_KEY, {3, 0, 0, 0}), fake::request(CMD_DATA, {})},
        {"cpwr_asc zone 2 at 0x0130", [&] { return cpwr_asc(2, 0x0130, 2, chars(cpwr_text)); },
         fake::request(CMD_CHANGE_CODE, {0x30, 0x01, 0x02, 0x02}), fake::request(CMD_DATA, {0x1A, 0x2B})},
        {"cpwr_asc 255 bytes", [&] { return cpwr_asc(0, 0, 255, chars(long_text)); },
         fake::request(CMD_CHANGE_CODE, {0, 0, 0, 0xFF}), fake::request(CMD_DATA, counted(255, 0x77))},
        {"cpwr_str 16 address bits and zone byte", [&] { return cpwr_str(0x1234, 0x12345, 3, raw3.data()); },
         fake::request(CMD_CHANGE_CODE, {0x45, 0x23, 0x34, 0x03}), fake::request(CMD_DATA, raw3)},
        {"cpwr_str 255 bytes", [&] { return cpwr_str(1, 0x0200, 255, long_raw.data()); },
         fake::request(CMD_CHANGE_CODE, {0x00, 0x02, 0x01, 0xFF}), fake::request(CMD_DATA, long_raw)},
        {"wr_sc", [&] { return wr_sc(chars(sc_text)); }, WRITE_CODE_HEADER,
         fake::request(CMD_DATA, {0xA1, 0xB2, 0xC3})},
        {"wr_sc_str", [&] { return wr_sc_str(sc_raw.data()); }, WRITE_CODE_HEADER, fake::request(CMD_DATA, sc_raw)},
        {"wr_sc_str of hex digits", [&] { return wr_sc_str(sc_digits.data()); }, WRITE_CODE_HEADER,
         fake::request(CMD_DATA, {'1', '2', '3'})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (uint8_t second : {0x00, 0x03, 0xFF}) {
            restart();
            port().answer(fake::result_reply(0));
            port().answer(fake::result_reply(second));
            EXPECT_EQ(c.call(), second);
            ASSERT_EQ(frames().size(), 2u);
            EXPECT_EQ(frames()[0], c.header);
            EXPECT_EQ(frames()[1], c.data);
        }
    }
}

// The data frame may go out only after the header was acknowledged with result 0. A nonzero result
// is handed to the caller as it is, a reply of the wrong kind or none gives RC_LINK, and a bad
// check byte gives RC_VERIFY.
TEST_F(SecurityTest, HeaderAndDataCallsStopAtTheFirstFailure) {
    const Bytes text = text_bytes("A1B2C3");
    const Bytes raw = {1, 2, 3};
    const struct {
        const char* what;
        std::function<int32_t()> call;
    } calls[] = {
        {"chk_sc", [&] { return chk_sc(1, 3, chars(text)); }},
        {"chk_sc_str", [&] { return chk_sc_str(1, 3, raw.data()); }},
        {"chk_erk", [&] { return chk_erk(1, 3, chars(text)); }},
        {"chk_erk_str", [&] { return chk_erk_str(1, 3, raw.data()); }},
        {"cpwr_asc", [&] { return cpwr_asc(1, 0x10, 3, chars(text)); }},
        {"cpwr_str", [&] { return cpwr_str(1, 0x10, 3, raw.data()); }},
        {"wr_sc", [&] { return wr_sc(chars(text)); }},
        {"wr_sc_str", [&] { return wr_sc_str(raw.data()); }},
    };
    const struct {
        const char* what;
        std::vector<Bytes> replies;  // to each frame in turn; empty: silent
        int32_t rc;
    } failures[] = {
        {"header acknowledged with 3", {fake::result_reply(3)}, 3},
        {"header acknowledged by a data reply", {fake::data_reply({0})}, RC_LINK},
        {"header unanswered", {{}}, RC_LINK},
        {"header ack with a wrong check byte", {with_wrong_check(fake::result_reply(0))}, RC_VERIFY},
        {"data unanswered", {fake::result_reply(0), {}}, RC_LINK},
        {"data acknowledged by a data reply", {fake::result_reply(0), fake::data_reply({0})}, RC_LINK},
    };
    for (const auto& call : calls) {
        for (const auto& f : failures) {
            SCOPED_TRACE(std::string(call.what) + ": " + f.what);
            restart();
            script(f.replies);
            EXPECT_EQ(call.call(), f.rc);
            // The script holds one reply for each frame expected, so this also proves that a
            // failed header is not followed by the code: one reply, one frame.
            EXPECT_EQ(frames().size(), f.replies.size());
        }
        SCOPED_TRACE(std::string(call.what) + ": refused write");
        restart();
        // Kept out of the table because a refused write leaves no frame behind, so the count of
        // replies would not match.
        port().fail_writes = 1;
        EXPECT_EQ(call.call(), RC_LINK);
        EXPECT_TRUE(frames().empty());
    }
}

// Over-long codes come with as many good bytes or characters as their length
// asks for, so that the length alone is refused; negative lengths come with
// one byte, which the call must not read past.
TEST_F(SecurityTest, ArgumentsOutsideTheLimitsAreRefusedBeforeAnyFrame) {
    const Bytes one = {'0'};
    const Bytes raw21 = counted(21, 1);
    const Bytes raw256 = counted(256, 2);
    // 259 is 0x103, so the buffer is long enough even for a call that wrongly took the length at
    // its full value.
    const Bytes raw259 = counted(259, 3);
    const Bytes text11 = hex_text(counted(11, 4));
    const Bytes text256 = hex_text(counted(256, 5));
    const Bytes text259 = hex_text(counted(259, 6));
    const struct {
        const char* what;
        std::function<int32_t()> call;
    } cases[] = {
        {"chk_sc_str 21 bytes", [&] { return chk_sc_str(0, 21, raw21.data()); }},
        {"chk_sc_str 0x115 is 21", [&] { return chk_sc_str(0, 0x115, raw21.data()); }},
        {"chk_sc_str 0x80 is -128", [&] { return chk_sc_str(0, 0x80, one.data()); }},
        {"chk_sc_str 0xFF is -1", [&] { return chk_sc_str(0, 0xFF, one.data()); }},
        {"chk_sc_str 0x1FF is -1", [&] { return chk_sc_str(0, 0x1FF, one.data()); }},
        {"chk_sc_str -1", [&] { return chk_sc_str(0, -1, one.data()); }},
        {"chk_sc 11 bytes", [&] { return chk_sc(0, 11, chars(text11)); }},
        {"chk_sc 0x103 is not cut to 8 bits", [&] { return chk_sc(0, 0x103, chars(text259)); }},
        {"chk_sc -1", [&] { return chk_sc(0, -1, chars(one)); }},
        {"chk_sc INT32_MIN", [&] { return chk_sc(0, INT32_MIN, chars(one)); }},
        {"chk_erk_str 21 bytes", [&] { return chk_erk_str(0, 21, raw21.data()); }},
        {"chk_erk_str 0x103 is not cut to 8 bits", [&] { return chk_erk_str(0, 0x103, raw259.data()); }},
        {"chk_erk_str -1", [&] { return chk_erk_str(0, -1, one.data()); }},
        {"chk_erk 11 bytes", [&] { return chk_erk(0, 11, chars(text11)); }},
        {"chk_erk -1", [&] { return chk_erk(0, -1, chars(one)); }},
        {"cpwr_str 256 bytes", [&] { return cpwr_str(0, 0, 256, raw256.data()); }},
        {"cpwr_str -1", [&] { return cpwr_str(0, 0, -1, one.data()); }},
        {"cpwr_asc 256 bytes", [&] { return cpwr_asc(0, 0, 256, chars(text256)); }},
        {"cpwr_asc -1", [&] { return cpwr_asc(0, 0, -1, chars(one)); }},
        {"cpwr_asc INT32_MIN", [&] { return cpwr_asc(0, 0, INT32_MIN, chars(one)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        // Good replies for both phases are waiting, so a call that let the argument through would
        // return RC_OK and show up at once.
        port().answer(fake::result_reply(0));
        port().answer(fake::result_reply(0));
        EXPECT_EQ(c.call(), RC_VERIFY);
        EXPECT_TRUE(frames().empty());
    }
}

// The whole text has to be checked before the header goes out, since a bad last digit found later
// would leave the reader waiting for a data frame. That is why several rows spoil the last
// character.
TEST_F(SecurityTest, BadHexTextIsRefusedBeforeAnyFrame) {
    const Bytes long_text = hex_text(counted(40, 0x31));
    Bytes bad_last_of_long = long_text;
    // 40 bytes make 80 characters, so index 79 is the second digit of the last pair.
    bad_last_of_long[79] = 'g';
    // Several bad characters sit right beside the valid ranges: ':' follows '9', '@' comes before
    // 'A', and 'G' and 'g' follow 'F' and 'f'. A comparison that is off by one would accept them.
    // The zero byte must count as a bad digit and not as the end of the text.
    const struct {
        const char* what;
        Bytes text;
        std::function<int32_t(const char*)> call;
    } cases[] = {
        {"chk_sc last pair", text_bytes("A1B2CG"), [](const char* t) { return chk_sc(0, 3, t); }},
        {"chk_sc first character", text_bytes("x1B2"), [](const char* t) { return chk_sc(0, 2, t); }},
        {"chk_erk blank", text_bytes("0 "), [](const char* t) { return chk_erk(0, 1, t); }},
        {"chk_erk last of ten", text_bytes("0011aAbB44556677889:"),
         [](const char* t) { return chk_erk(0, 10, t); }},
        {"cpwr_asc last of 40", bad_last_of_long, [](const char* t) { return cpwr_asc(0, 0, 40, t); }},
        {"cpwr_asc first", text_bytes("@0"), [](const char* t) { return cpwr_asc(0, 0, 1, t); }},
        {"wr_sc last", text_bytes("12345g"), [](const char* t) { return wr_sc(t); }},
        {"wr_sc first", text_bytes("G12345"), [](const char* t) { return wr_sc(t); }},
        {"wr_sc zero byte", Bytes{'1', '2', 0x00, '4', '5', '6'}, [](const char* t) { return wr_sc(t); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        port().answer(fake::result_reply(0));
        port().answer(fake::result_reply(0));
        EXPECT_EQ(c.call(chars(c.text)), RC_VERIFY);
        EXPECT_TRUE(frames().empty());
    }
}

// The block has the layout of the other headers, with the value in place of the length. Each
// argument is cut to its field without being refused: value 0x0105 is sent as 0x05 and -1 as 0xFF.
TEST_F(SecurityTest, EraseSendsOneBlockAndNoData) {
    const struct {
        int32_t zone;
        int32_t address;
        int32_t value;
        Bytes block;
    } cases[] = {
        {0, 0x0012, 0x0105, {0x12, 0x00, 0x00, 0x05}},
        {0x1234, 0x12345, 0xFF, {0x45, 0x23, 0x34, 0xFF}},
        {7, 0xFFFF, -1, {0xFF, 0xFF, 0x07, 0xFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        for (uint8_t result : {0x00, 0x05, 0xFF}) {
            restart();
            port().answer(fake::result_reply(result));
            // A spare reply, so that a call that wrongly sent a data frame would get its answer
            // and be caught by the frame count.
            port().answer(fake::result_reply(0));
            EXPECT_EQ(era_at(c.zone, c.address, c.value), result);
            ASSERT_EQ(frames().size(), 1u);
            EXPECT_EQ(frames()[0], fake::request(CMD_ERASE, c.block));
        }
    }
    restart();
    port().answer(fake::result_reply(0));
    EXPECT_EQ(era_at(0, 0x0012, 0x0105), RC_OK);
    // One complete frame spelled out byte by byte: 0x80 + 0x09 + 0x12 + 0x05 = 0xA0, inverted
    // 0x5F.
    EXPECT_EQ(frames(), (std::vector<Bytes>{{0x80, 0x09, 0x12, 0x00, 0x00, 0x05, 0x5F}}));
    for (const Bytes& reply : {fake::data_reply({0}), Bytes{}}) {
        restart();
        script({reply});
        EXPECT_EQ(era_at(0, 0x12, 5), RC_LINK);
    }
}

// The reader sends one byte for each bit, and rd_pmbit writes '0' for a zero byte and '1' for any
// other. A count of 0 is still a full exchange, with an empty data reply.
TEST_F(SecurityTest, ProtectionBitsBecomeOneCharacterEach) {
    const struct {
        const char* what;
        int32_t zone;
        int32_t address;
        int32_t count;
        Bytes block;
        Bytes reply;
        std::string text;
    } cases[] = {
        {"any nonzero byte is a 1", 0, 0, 4, {0, 0, 0, 4}, {0x00, 0x01, 0x02, 0xFF}, "0111"},
        {"zone byte and address", 0x1234, 0x0130, 3, {0x30, 0x01, 0x34, 0x03}, {0x80, 0x00, 0x00}, "100"},
        {"count 0 writes nothing", 1, 2, 0, {0x02, 0x00, 0x01, 0x00}, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        port().answer(fake::data_reply(c.reply));
        // Sized to the characters alone. rd_pmbit adds no terminating zero, so a caller who wants
        // a C string has to add it.
        CallerBuffer destination(c.text.size());
        EXPECT_EQ(rd_pmbit(c.zone, c.address, c.count, destination.text()), RC_OK);
        ASSERT_EQ(frames().size(), 1u);
        EXPECT_EQ(frames()[0], fake::request(CMD_READ_PROTECT, c.block));
        EXPECT_EQ(destination.all(), destination.holding(text_bytes(c.text)));
    }
}

TEST_F(SecurityTest, ProtectionBitsUpToTheOneByteCount) {
    Bytes reply(255, 0);
    std::string text(255, '0');
    // The last index reached is 252, so i + 1 is at most 253: it fits in a byte and does not wrap
    // to 0, which would turn an expected '1' into a '0'.
    for (size_t i = 0; i < 255; i += 3) {
        reply[i] = static_cast<uint8_t>(i + 1);
        text[i] = '1';
    }
    port().answer(fake::data_reply(reply));
    CallerBuffer destination(255);
    EXPECT_EQ(rd_pmbit(0, 0, 255, destination.text()), RC_OK);
    EXPECT_EQ(frames()[0], fake::request(CMD_READ_PROTECT, {0, 0, 0, 0xFF}));
    EXPECT_EQ(destination.all(), destination.holding(text_bytes(text)));

    // 256 would be cut to 0 in the one-byte count field, so it has to be refused, not sent.
    for (int32_t count : {256, -1, INT32_MIN}) {
        SCOPED_TRACE(count);
        restart();
        port().answer(fake::data_reply({0}));
        CallerBuffer untouched(256);
        EXPECT_EQ(rd_pmbit(0, 0, count, untouched.text()), RC_VERIFY);
        EXPECT_TRUE(frames().empty());
        EXPECT_EQ(untouched.all(), untouched.untouched());
    }
}

// Reply byte p becomes bit p % 8 of packed byte p / 8, and the four packed bytes are written as
// upper-case hex, first byte first. Byte 7 sets the top bit of the first byte, "80000000"; byte 8
// sets the lowest bit of the second, "00010000".
TEST_F(SecurityTest, PackedProtectionBitsFirstBitLowest) {
    // Builds a 32-byte reply in which just the given positions hold the value. Values other than 1
    // check that a byte is tested for nonzero before it is packed: a 2 shifted in as it stands
    // would set the neighbouring bit.
    const auto only = [](std::vector<size_t> positions, uint8_t value = 1) {
        Bytes bits(32, 0);
        for (size_t p : positions) bits[p] = value;
        return bits;
    };
    std::vector<size_t> low_nibbles;
    std::vector<size_t> even_bits;
    for (size_t i = 0; i < 32; ++i) {
        // Positions 0 to 3 of each group of eight fill the low half of a packed byte, giving 0x0F;
        // the even positions set bits 0, 2, 4 and 6, giving 0x55.
        if (i % 8 < 4) low_nibbles.push_back(i);
        if (i % 2 == 0) even_bits.push_back(i);
    }
    const struct {
        const char* what;
        Bytes bits;
        std::string text;
    } cases[] = {
        {"byte 0", only({0}), "01000000"},
        {"byte 7", only({7}), "80000000"},
        {"byte 8", only({8}), "00010000"},
        {"byte 31", only({31}), "00000080"},
        {"all set", Bytes(32, 1), "FFFFFFFF"},
        {"none set", Bytes(32, 0), "00000000"},
        {"low nibbles", only(low_nibbles), "0F0F0F0F"},
        {"even bits", only(even_bits), "55555555"},
        {"byte 0 holding 2 is one set bit", only({0}, 2), "01000000"},
        {"bytes 0 and 1 holding 0xFF", only({0, 1}, 0xFF), "03000000"},
        {"byte 3 holding 0x80", only({3}, 0x80), "08000000"},
        {"all holding 0xFF", Bytes(32, 0xFF), "FFFFFFFF"},
        {"all holding 2", Bytes(32, 2), "FFFFFFFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        port().answer(fake::data_reply(c.bits));
        CallerBuffer destination(8);
        // The three odd arguments must have no effect: the frame is the same fixed read of 32
        // bytes whatever the caller passes.
        EXPECT_EQ(rd_pm(-1, 0x1234, 99, destination.text()), RC_OK);
        ASSERT_EQ(frames().size(), 1u);
        EXPECT_EQ(frames()[0], ALL_PROTECTION_READ);
        EXPECT_EQ(destination.all(), destination.holding(text_bytes(c.text)));
    }
}

// Both calls send the same frame and differ only in how they deliver the four bytes: rd_sm as
// eight upper-case hex digits without a terminating zero, rd_sm_str as they came.
TEST_F(SecurityTest, SecurityMemoryAsTextAndAsBytes) {
    const Bytes memory = {0x12, 0xAB, 0x00, 0xF0};

    port().answer(fake::data_reply(memory));
    CallerBuffer text(8);
    EXPECT_EQ(rd_sm(text.text()), RC_OK);
    EXPECT_EQ(text.all(), text.holding(text_bytes("12AB00F0")));

    port().answer(fake::data_reply(memory));
    CallerBuffer raw(4);
    EXPECT_EQ(rd_sm_str(raw.data()), RC_OK);
    EXPECT_EQ(raw.all(), raw.holding(memory));

    ASSERT_EQ(frames().size(), 2u);
    EXPECT_EQ(frames()[0], SECURITY_READ);
    EXPECT_EQ(frames()[1], SECURITY_READ);
}

// Nothing may be written before the whole reply has been read and its check byte tested. A caller
// can therefore keep an old value in the buffer across a failed read.
TEST_F(SecurityTest, FailedReadsLeaveTheDestinationUntouched) {
    const struct {
        const char* what;
        std::function<int32_t(uint8_t*)> call;
        // The number of data bytes the call expects in a good reply. The reply with the wrong
        // check byte is built to this length, so that the check byte is its one defect.
        size_t data_bytes;
    } reads[] = {
        {"rd_pmbit", [](uint8_t* d) { return rd_pmbit(0, 0, 6, reinterpret_cast<char*>(d)); }, 6},
        {"rd_pm", [](uint8_t* d) { return rd_pm(0, 0, 0, reinterpret_cast<char*>(d)); }, 32},
        {"rd_sm", [](uint8_t* d) { return rd_sm(reinterpret_cast<char*>(d)); }, 4},
        {"rd_sm_str", [](uint8_t* d) { return rd_sm_str(d); }, 4},
    };
    for (const auto& r : reads) {
        const struct {
            const char* what;
            Bytes reply;  // empty: silent
            int32_t rc;
        } failures[] = {
            {"result 0 carries no data", fake::result_reply(0), RC_LINK},
            {"result 0x21", fake::result_reply(0x21), 0x21},
            {"result 0xFF", fake::result_reply(0xFF), 0xFF},
            {"wrong check byte", with_wrong_check(fake::data_reply(Bytes(r.data_bytes, 1))), RC_VERIFY},
            {"silent", {}, RC_LINK},
            {"wrong lead", {0x7F, 0x00, 0x01}, RC_LINK},
            {"breaks off", {0x80, 0x00, 0x01}, RC_LINK},
        };
        for (const auto& f : failures) {
            SCOPED_TRACE(std::string(r.what) + ": " + f.what);
            restart();
            script({f.reply});
            // Eight bytes hold the longest output in the table, that of rd_pm and rd_sm.
            CallerBuffer destination(8);
            EXPECT_EQ(r.call(destination.data()), f.rc);
            EXPECT_EQ(frames().size(), 1u);
            EXPECT_EQ(destination.all(), destination.untouched());
        }
        SCOPED_TRACE(std::string(r.what) + ": refused write");
        restart();
        port().fail_writes = 1;
        CallerBuffer destination(8);
        EXPECT_EQ(r.call(destination.data()), RC_LINK);
        EXPECT_EQ(destination.all(), destination.untouched());
    }
}

// rsc_4442 sends the same four-byte read as rd_sm, drops the first byte and delivers the other
// three: 03 11 22 33 gives 11 22 33. Its first two arguments do not reach the frame.
TEST_F(SecurityTest, SecurityCodeOf4442FollowsTheCounterByte) {
    const struct {
        Bytes memory;
        Bytes code;
    } cases[] = {
        {{0x03, 0x11, 0x22, 0x33}, {0x11, 0x22, 0x33}},
        {{0xFF, 0xAB, 0xCD, 0xEF}, {0xAB, 0xCD, 0xEF}},
        {{0x07, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        restart();
        port().answer(fake::data_reply(c.memory));
        CallerBuffer destination(3);
        EXPECT_EQ(rsc_4442(-1, 12345, destination.data()), RC_OK);
        ASSERT_EQ(frames().size(), 1u);
        EXPECT_EQ(frames()[0], SECURITY_READ);
        EXPECT_EQ(destination.all(), destination.holding(c.code));
    }
}

// Unlike the reads above, rsc_4442 writes its three bytes on failure too. The caller has to go by
// the return code, because the buffer looks filled either way.
TEST_F(SecurityTest, SecurityCodeOf4442AfterAFailedReadIsThePresetAndTheFailure) {
    // The preset's last six characters, read as three bytes.
    Bytes preset_code;
    for (int i = 0; i < 3; ++i) {
        // Skips the first two characters of the preset, which stand where the counter byte would
        // be, then takes the pairs at 2, 4 and 6.
        const std::string pair(RSC_4442_PRESET_TEXT + 2 + 2 * i, 2);
        preset_code.push_back(static_cast<uint8_t>(std::stoul(pair, nullptr, 16)));
    }
    const struct {
        const char* what;
        Bytes reply;  // empty: silent
        int32_t rc;
    } failures[] = {
        {"silent reader", {}, RC_LINK},
        {"result 0", fake::result_reply(0), RC_LINK},
        {"result 5", fake::result_reply(5), 5},
        {"wrong check byte", with_wrong_check(fake::data_reply({1, 2, 3, 4})), RC_VERIFY},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.what);
        restart();
        script({f.reply});
        CallerBuffer destination(3);
        EXPECT_EQ(rsc_4442(0, 0, destination.data()), f.rc);
        EXPECT_EQ(destination.all(), destination.holding(preset_code));
    }
    SCOPED_TRACE("no port open");
    // Without a port the call fails before any exchange, and the preset must be delivered all the
    // same.
    fake::reset();
    g_hCom = nullptr;
    CallerBuffer destination(3);
    EXPECT_EQ(rsc_4442(0, 0, destination.data()), RC_LINK);
    EXPECT_EQ(destination.all(), destination.holding(preset_code));
}

// The answer is a constant 1 that does not depend on the reader, the port or the first argument.
// Both rounds of the loop expect the same results.
TEST_F(SecurityTest, Rsct4442AnswersWithoutAnExchange) {
    for (bool open : {true, false}) {
        SCOPED_TRACE(open ? "port open" : "no port");
        fake::reset();
        g_hCom = nullptr;
        if (open) open_reader();
        port().answer(fake::result_reply(0));
        // Starts at a value other than 1, so that a call that wrote nothing would be noticed.
        int32_t answer = 77;
        EXPECT_EQ(rsct_4442(-5, &answer), RC_OK);
        EXPECT_EQ(answer, 1);
        EXPECT_TRUE(frames().empty());
        EXPECT_EQ(port().system_calls, 0);
    }
}

// Uses no fixture, so it has to reset the fake and clear g_hCom itself. The arguments are within
// the limits, because a bad one would give RC_VERIFY before the port matters.
TEST(SecurityWithoutPort, ClosedPortShowsAsLinkFailure) {
    fake::reset();
    g_hCom = nullptr;
    const Bytes text = text_bytes("A1B2C3");
    EXPECT_EQ(chk_sc(0, 3, chars(text)), RC_LINK);
    EXPECT_EQ(chk_sc_str(0, 3, text.data()), RC_LINK);
    EXPECT_EQ(wr_sc(chars(text)), RC_LINK);
    EXPECT_EQ(era_at(0, 0, 0), RC_LINK);
    CallerBuffer destination(8);
    EXPECT_EQ(rd_sm(destination.text()), RC_LINK);
    // A missing port counts as a failed read, so the buffer of rd_sm keeps its contents here too.
    EXPECT_EQ(destination.all(), destination.untouched());
    EXPECT_TRUE(fake::port().frames.empty());
}
