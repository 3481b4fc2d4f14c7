// The reader control calls: the frames they send and what they make of replies.
#include "link_fixture.h"

using namespace tavrix;
using fake::Bytes;

// The tests script a fake port's replies or make its writes fail, call the library, and compare
// return codes, recorded frames and stored integers. Replies are judged in three ways: a result
// byte is handed back as it is, an echoed payload is compared, or a power-on result becomes 1 or
// 0. A two-phase command sends its data only after the header got a zero result. Frames pile up in
// one recording, so a test that counts them must clear it between calls.
class CommandTest : public OpenReaderTest {};

static Bytes as_bytes(const uint8_t* p, size_t n) { return Bytes(p, p + n); }

TEST_F(CommandTest, ResultReplyCallsSendTheirFrameAndPassTheResultThrough) {
    int32_t out = 0;
    // The last byte of a frame is the complement of the low byte of the sum before it: for
    // power_off, 0x80 + 0x03 + 0x01 = 0x84, which gives 0x7B. Arguments are cut to their low byte,
    // so 300 (0x12C) travels as 0x2C. The first argument of dv_beep leaves no trace in the frame.
    const struct {
        const char* name;
        int32_t (*call)();
        Bytes frame;
    } cases[] = {
        {"power_on", [] { return power_on(); }, {0x80, 0x03, 0x00, 0x7C}},
        {"power_off", [] { return power_off(); }, {0x80, 0x03, 0x01, 0x7B}},
        {"turn_on", [] { return turn_on(99); }, {0x80, 0x03, 0x00, 0x7C}},
        {"turn_off", [] { return turn_off(99); }, {0x80, 0x03, 0x01, 0x7B}},
        {"sele_card 42", [] { return sele_card(42); }, {0x80, 0x02, 0x2A, 0x53}},
        {"sele_card 300", [] { return sele_card(300); }, fake::request(CMD_SELECT, {0x2C})},
        {"beep", [] { return beep(0x105); }, fake::request(CMD_BEEP, {0x05})},
        {"dv_beep", [] { return dv_beep(-7, 5); }, {0x80, 0x07, 0x05, 0x73}},
        {"stop", [] { return stop(); }, fake::request(CMD_STOP, as_bytes(STOP_WORD, 4))},
        {"card_out", [] { return card_out(); }, fake::request(CMD_CARD_OUT, as_bytes(CARD_OUT_WORD, 2))},
        {"fuse", [] { return fuse(); }, fake::request(CMD_FUSE, as_bytes(FUSE_WORD, 4))},
    };
    (void)out;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // 0xFF must come back as 255 and not as -1, so the result byte has to be widened without a
        // sign.
        for (uint8_t result : {0x00, 0x03, 0xFF}) {
            fresh();
            port().answer(fake::result_reply(result));
            EXPECT_EQ(c.call(), result);
            // This has to stop the test, because frames()[0] on an empty recording would be
            // undefined behaviour.
            ASSERT_EQ(frames().size(), 1u);
            EXPECT_EQ(frames()[0], c.frame);
        }
        // The payload 0 has the same value as a success result, so only the kind of reply can lead
        // to RC_LINK here.
        port().answer(fake::data_reply({0}));
        EXPECT_EQ(c.call(), RC_LINK);  // a data reply is no acknowledgement
        fresh();
        port().no_answer();
        EXPECT_EQ(c.call(), RC_LINK);
        fresh();
        port().fail_writes = 1;
        EXPECT_EQ(c.call(), RC_LINK);
    }
}

TEST_F(CommandTest, EchoCalls) {
    const Bytes pattern = as_bytes(HANDSHAKE_PATTERN, 4);
    Bytes wrong_last = pattern;
    // Flipping one bit gives a mismatch whatever the pattern holds, and in the last byte it
    // catches a comparison that ends too early.
    wrong_last[3] ^= 1;
    const struct {
        const char* what;
        int32_t (*call)();
        Bytes request;
        Bytes reply;
        int32_t rc;
    } cases[] = {
        {"handshake echoed", [] { return hand_shake(); }, fake::request(CMD_HANDSHAKE, pattern),
         fake::data_reply(pattern), RC_OK},
        {"handshake answered by success", [] { return hand_shake(); }, fake::request(CMD_HANDSHAKE, pattern),
         {0x80, 0x01, 0x00, 0x7E}, RC_VERIFY},
        {"handshake last byte differs", [] { return hand_shake(); }, fake::request(CMD_HANDSHAKE, pattern),
         fake::data_reply(wrong_last), RC_VERIFY},
        {"chkcom C3", [] { return chkcom(0xC3); }, fake::request(CMD_ECHO, {0xC3}), {0x80, 0x00, 0xC3, 0xBC}, RC_OK},
        {"chkcom low byte only", [] { return chkcom(0x7C3); }, fake::request(CMD_ECHO, {0xC3}),
         {0x80, 0x00, 0xC3, 0xBC}, RC_OK},
        {"chkcom mismatch", [] { return chkcom(0x05); }, fake::request(CMD_ECHO, {0x05}), {0x80, 0x00, 0x06, 0x79},
         RC_VERIFY},
        {"chkcom result reply", [] { return chkcom(0x05); }, fake::request(CMD_ECHO, {0x05}), fake::result_reply(5),
         RC_VERIFY},
        {"chkcom bad check", [] { return chkcom(0xC3); }, fake::request(CMD_ECHO, {0xC3}), {0x80, 0x00, 0xC3, 0xBD},
         RC_VERIFY},
        {"inquire", [] { return inquire(-1); }, {0x80, 0x01, 0x1E, 0x60}, {0x80, 0x00, 0x1E, 0x61},
         RC_INQUIRE_OK},
        {"inquire mismatch", [] { return inquire(0); }, {0x80, 0x01, 0x1E, 0x60}, fake::data_reply({0x1F}),
         RC_VERIFY},
        {"inquire silent", [] { return inquire(0); }, {0x80, 0x01, 0x1E, 0x60}, {}, RC_LINK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the recording is cleared here, so rows share one open link. The silent row comes
        // last because silence can make the next call resync first.
        port().frames.clear();
        script({c.reply});
        EXPECT_EQ(c.call(), c.rc);
        ASSERT_EQ(frames().size(), 1u);
        EXPECT_EQ(frames()[0], c.request);
    }
}

TEST_F(CommandTest, GetStatusReportsPowerTwice) {
    const struct {
        const char* what;
        int32_t (*call)(int32_t, int32_t*);
        Bytes reply;  // empty: silent
        int32_t rc;
        int32_t stored;
    } cases[] = {
        {"powered", get_status, {0x80, 0x01, 0x00, 0x7E}, 0, 1},
        {"refused", get_status, {0x80, 0x01, 0x03, 0x7B}, 3, 0},
        {"silent", get_status, {}, RC_LINK, 0},
        {"twin powered", get_status0, {0x80, 0x01, 0x00, 0x7E}, 0, 1},
        {"twin silent", get_status0, {}, RC_LINK, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        script({c.reply});
        // 77 is neither of the values a status can store, so it shows whether the call wrote at
        // all.
        int32_t powered = 77;
        EXPECT_EQ(c.call(0, &powered), c.rc);
        EXPECT_EQ(powered, c.stored);
        // These are the bytes power_on sends, so asking for the status is not a passive query.
        EXPECT_EQ(frames()[0], (Bytes{0x80, 0x03, 0x00, 0x7C}));
    }
}

TEST_F(CommandTest, GetStatusLeavesTheIntegerWhenTheRequestCannotBeWritten) {
    // One failing write for each of the two calls. Silence after a request that went out stores 0
    // instead, as the table above shows.
    port().fail_writes = 2;
    int32_t powered = 77;
    EXPECT_EQ(get_status(0, &powered), RC_LINK);
    EXPECT_EQ(get_status0(0, &powered), RC_LINK);
    EXPECT_EQ(powered, 77);
}

TEST_F(CommandTest, TwoPhaseCommandStopsWhenTheHeaderIsRefused) {
    const uint8_t block[4] = {0, 0, 0, 3};
    const uint8_t code[3] = {1, 2, 3};
    port().answer(fake::result_reply(1));
    EXPECT_EQ(two_phase_command(CMD_WRITE_CODE, block, code, 3), 1);
    EXPECT_EQ(frames().size(), 1u);

    port().frames.clear();
    port().answer(fake::result_reply(0));
    port().answer(fake::result_reply(9));
    // Once the header is accepted, the result of the data frame is what the caller gets.
    EXPECT_EQ(two_phase_command(CMD_WRITE_CODE, block, code, 3), 9);
    ASSERT_EQ(frames().size(), 2u);
    EXPECT_EQ(frames()[0], (Bytes{0x80, 0x0F, 0x00, 0x00, 0x00, 0x03, 0x6D}));
    EXPECT_EQ(frames()[1], fake::request(CMD_DATA, {1, 2, 3}));
}

TEST_F(CommandTest, RequestBlocks) {
    uint8_t block[4];
    // The address goes low byte first, so 0x0130 becomes 0x30, 0x01, followed by the other two
    // arguments in order.
    make_address_block(block, 0x0130, 0x02, 0x02);
    EXPECT_EQ(as_bytes(block, 4), (Bytes{0x30, 0x01, 0x02, 0x02}));
    make_address_block(block, 0x12345, 0, 7);  // 16 bits travel
    EXPECT_EQ(as_bytes(block, 4), (Bytes{0x45, 0x23, 0x00, 0x07}));
    // A code block has its first argument in byte 0 and the length in byte 3, with zeros between
    // them.
    make_code_block(block, 1, 3);
    EXPECT_EQ(as_bytes(block, 4), (Bytes{0x01, 0x00, 0x00, 0x03}));
}
