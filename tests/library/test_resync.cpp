// The resynchronisation of a line whose last reply did not come whole: an
// echo of a fresh value, everything before its exact reply discarded.
#include "link_fixture.h"

using namespace tavrix;
using fake::Bytes;

namespace {

const Bytes ACK = fake::result_reply(0);
const Bytes POWER_ON_REQUEST = fake::request(CMD_POWER, {POWER_ON_ARG});

Bytes echo_request(uint8_t value) { return fake::request(CMD_ECHO, {value}); }
Bytes echo_reply(uint8_t value) { return fake::data_reply({value}); }
Bytes read_request(uint32_t address, uint8_t count) {
    return fake::request(CMD_READ, fake::address_block(address, 0, count));
}

}  // namespace

class ResyncTest : public OpenReaderTest {};

// Which failed replies leave the line unsure, and what the next call sends.
TEST_F(ResyncTest, OnlyARepliesNotReadWholeLeaveTheLineUnsure) {
    const struct {
        const char* what;
        Bytes reply;  // empty: silence
        int32_t rc;
        bool unsure;
    } cases[] = {
        {"no reply", {}, RC_LINK, true},
        {"wrong lead", {0x81, 0x01, 0x00, 0x7E}, RC_LINK, true},
        {"status 2", {0x80, 0x02, 0x00, 0x7D}, RC_LINK, true},
        {"cut short", {0x80, 0x01}, RC_LINK, true},
        {"data reply where a result was due", fake::data_reply({0x00}), RC_LINK, true},
        {"bad check byte", fake::with_wrong_check(ACK), RC_VERIFY, false},
        {"refused by the reader", fake::result_reply(3), 3, false},
        {"good", ACK, RC_OK, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        script({c.reply});
        EXPECT_EQ(power_on(), c.rc);
        EXPECT_EQ(line_is_unsure(), c.unsure);

        port().frames.clear();
        if (c.unsure) port().answer(fake::resync_reply());
        port().answer(ACK);
        EXPECT_EQ(power_on(), RC_OK);
        std::vector<Bytes> expected;
        if (c.unsure) expected.push_back(fake::resync_request());
        expected.push_back(POWER_ON_REQUEST);
        EXPECT_EQ(frames(), expected);
        EXPECT_FALSE(line_is_unsure());
    }
}

TEST_F(ResyncTest, RefusedWriteSentNothingAndLeavesTheLineSure) {
    port().fail_writes = 1;
    EXPECT_EQ(power_on(), RC_LINK);
    EXPECT_FALSE(line_is_unsure());
}

// The reproduction from the field: a reply later than the deadline must not
// be taken as the answer to the next read.
TEST_F(ResyncTest, LateReplyIsDiscardedAndTheNextReadGetsItsOwnData) {
    const Bytes stale = {0x11, 0x12, 0x13, 0x14};
    const Bytes wanted = {0x21, 0x22, 0x23, 0x24};
    port().answer(fake::data_reply(stale), FIRST_BYTE_DEADLINE_MS + 50, 1);
    uint8_t buffer[4] = {0, 0, 0, 0};
    EXPECT_EQ(rd_str(0, 0x400, 4, buffer), RC_LINK);

    port().answer(fake::resync_reply());
    port().answer(fake::data_reply(wanted));
    EXPECT_EQ(rd_str(0, 0x420, 4, buffer), RC_OK);
    EXPECT_EQ(Bytes(buffer, buffer + 4), wanted);
    EXPECT_EQ(frames(), (std::vector<Bytes>{read_request(0x400, 4), fake::resync_request(), read_request(0x420, 4)}));
    EXPECT_TRUE(port().input.empty());
}

// A late reply to an earlier echo is not the resync's reply: the resync
// echoes a value that the line did not just carry.
TEST_F(ResyncTest, LateReplyToTheLastEchoIsNotTakenForTheResync) {
    port().answer(echo_reply(0x1F), FIRST_BYTE_DEADLINE_MS + 50);
    EXPECT_EQ(chkcom(0x1F), RC_LINK);

    port().answer(echo_reply(0x20));
    port().answer(echo_reply(0x1F));
    EXPECT_EQ(chkcom(0x1F), RC_OK);
    EXPECT_EQ(frames(), (std::vector<Bytes>{echo_request(0x1F), echo_request(0x20), echo_request(0x1F)}));
    EXPECT_TRUE(port().input.empty());
}

TEST_F(ResyncTest, StaleBytesAndFalseStartsBeforeTheEchoReplyAreDiscarded) {
    port().no_answer();
    EXPECT_EQ(power_on(), RC_LINK);
    // Noise, a lone lead, a near miss of the echo reply, then the reply.
    Bytes noise = {0x55, 0x80, 0x80, 0x00, 0x01, 0x7F, 0x80, 0x00};
    const Bytes reply = fake::resync_reply();
    noise.insert(noise.end(), reply.begin(), reply.end());
    port().answer(noise, 1, 2);
    port().answer(ACK);
    EXPECT_EQ(power_on(), RC_OK);
    EXPECT_FALSE(line_is_unsure());
}

TEST_F(ResyncTest, EchoReplyThatNeverComesFailsTheCallWithoutItsRequest) {
    port().no_answer();
    EXPECT_EQ(power_on(), RC_LINK);
    port().frames.clear();

    port().no_answer();
    const uint32_t start = port().now;
    EXPECT_EQ(power_on(), RC_LINK);
    EXPECT_EQ(frames(), std::vector<Bytes>{echo_request(1)});
    EXPECT_GT(port().now - start, FIRST_BYTE_DEADLINE_MS);
    EXPECT_LE(port().now - start, FIRST_BYTE_DEADLINE_MS + 5);
    EXPECT_TRUE(line_is_unsure());

    // The next call tries again, with the next value.
    port().answer(echo_reply(2));
    port().answer(ACK);
    EXPECT_EQ(power_on(), RC_OK);
    EXPECT_EQ(frames(), (std::vector<Bytes>{echo_request(1), echo_request(2), POWER_ON_REQUEST}));
}

TEST_F(ResyncTest, ResyncGivesUpWhenBytesStopOrNeverStop) {
    const struct {
        const char* what;
        size_t noise_bytes;  // one per millisecond, then silence
        uint32_t longest;    // ms the resync may take
    } cases[] = {
        {"a few stale bytes, then silence", 20, 20 + FIRST_BYTE_DEADLINE_MS + 5},
        {"a device that never stops sending", 10000, RESYNC_DEADLINE_MS + 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        port().no_answer();
        ASSERT_EQ(power_on(), RC_LINK);
        port().frames.clear();
        port().answer(Bytes(c.noise_bytes, 0x55), 1, 1);
        const uint32_t start = port().now;
        EXPECT_EQ(power_on(), RC_LINK);
        EXPECT_LE(port().now - start, c.longest);
        EXPECT_GT(port().now - start, c.longest - 10);
        EXPECT_EQ(frames(), std::vector<Bytes>{echo_request(1)});
        EXPECT_TRUE(line_is_unsure());
    }
}

TEST_F(ResyncTest, RefusedEchoWriteFailsAtOnceAndKeepsTheLineUnsure) {
    port().no_answer();
    EXPECT_EQ(power_on(), RC_LINK);
    port().fail_writes = 1;
    const uint32_t start = port().now;
    EXPECT_EQ(power_on(), RC_LINK);
    EXPECT_LE(port().now - start, 2u);  // the drain's one attempt, no wait for a reply
    EXPECT_TRUE(line_is_unsure());
    EXPECT_EQ(frames().size(), 1u);
}

// Card data in a late reply may hold the echo's own reply: the hunt takes
// it only when nothing follows, and finds the real one behind.
TEST_F(ResyncTest, EchoReplyInsideLateCardDataIsNotTakenForTheResync) {
    Bytes card = fake::resync_reply();
    card.insert(card.end(), {0x80, 0x00});
    while (card.size() < 32) card.push_back(static_cast<uint8_t>(0x30 + card.size()));
    const Bytes wanted(32, 0x5A);
    port().answer(fake::data_reply(card), FIRST_BYTE_DEADLINE_MS + 50, 2);  // slower than the polls
    uint8_t buffer[32] = {};
    EXPECT_EQ(rd_str(0, 1024, 32, buffer), RC_LINK);

    port().answer(fake::resync_reply());  // behind the late reply on the line
    port().answer(fake::data_reply(wanted));
    EXPECT_EQ(rd_str(0, 1056, 32, buffer), RC_OK);
    EXPECT_EQ(Bytes(buffer, buffer + 32), wanted);
    EXPECT_EQ(frames(), (std::vector<Bytes>{read_request(1024, 32), fake::resync_request(), read_request(1056, 32)}));
    EXPECT_TRUE(port().input.empty());
}

// The hunt's deadlines at their bounds, on the fake clock: the resync echo
// is written at tick 0 of the hunt and every read attempt takes 1 ms. A
// byte that comes in the attempt at which a deadline runs out still counts.
TEST_F(ResyncTest, HuntDeadlinesAtTheirBounds) {
    const Bytes reply = fake::resync_reply();
    const struct {
        const char* what;
        uint32_t noise_until;  // noise bytes 1 ms apart from tick 1 to this one
        uint32_t reply_from;   // the echo reply's first byte, then 1 ms apart
        bool found;
    } cases[] = {
        {"the reply in the attempt the byte deadline runs out", 1, 1 + FIRST_BYTE_DEADLINE_MS + 1, true},
        {"the reply one attempt after that", 1, 1 + FIRST_BYTE_DEADLINE_MS + 2, false},
        // The reply's last byte, then the quiet window, just within the whole bound.
        {"the quiet after the reply ends in the last attempt", RESYNC_DEADLINE_MS - QUIET_WINDOW_MS - 4,
         RESYNC_DEADLINE_MS - QUIET_WINDOW_MS - 3, true},
        {"the quiet after the reply ends one attempt too late", RESYNC_DEADLINE_MS - QUIET_WINDOW_MS - 3,
         RESYNC_DEADLINE_MS - QUIET_WINDOW_MS - 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        port().no_answer();
        ASSERT_EQ(power_on(), RC_LINK);
        port().frames.clear();
        port().reader = [&c, &reply](const Bytes& frame) {
            if (frame != fake::resync_request()) return;
            fake::Port& p = fake::port();
            for (uint32_t tick = 1; tick <= c.noise_until; ++tick) p.arrive_at(p.now + tick, {0x55});
            for (uint32_t i = 0; i < reply.size(); ++i) p.arrive_at(p.now + c.reply_from + i, {reply[i]});
        };
        port().answer({});
        port().answer(ACK);
        EXPECT_EQ(power_on(), c.found ? RC_OK : RC_LINK);
        EXPECT_EQ(line_is_unsure(), !c.found);
        port().reader = nullptr;
    }
}

// A read error during the hunt is cleared, so that the reads after it work.
TEST_F(ResyncTest, ReadErrorDuringTheHuntIsCleared) {
    port().no_answer();
    ASSERT_EQ(power_on(), RC_LINK);
    port().read_errors_stick = true;
    port().reader = [](const Bytes& frame) {
        if (frame == fake::resync_request()) fake::port().fail_reads = 1;
    };
    port().answer(fake::resync_reply(), 5);
    port().answer(ACK);
    EXPECT_EQ(power_on(), RC_OK);
    EXPECT_FALSE(line_is_unsure());
    EXPECT_EQ(port().clear_error_calls, 1);
}

// The two phases of a write are one call: a failed header leaves the data
// phase unsent, and the next call resyncs before anything else.
TEST_F(ResyncTest, FailedHeaderOfAWriteResyncsTheNextCall) {
    const uint8_t data[2] = {0xAA, 0xBB};
    port().answer({0x80, 0x01}, 1);  // the acknowledgement stops after its status
    EXPECT_EQ(wr_str(0, 0x10, 2, data), RC_LINK);
    EXPECT_EQ(frames().size(), 1u);
    port().answer(fake::resync_reply());
    port().answer(ACK);
    port().answer(ACK);
    EXPECT_EQ(wr_str(0, 0x10, 2, data), RC_OK);
    ASSERT_EQ(frames().size(), 4u);
    EXPECT_EQ(frames()[1], fake::resync_request());
    EXPECT_EQ(frames()[3], fake::request(CMD_DATA, {0xAA, 0xBB}));
}
