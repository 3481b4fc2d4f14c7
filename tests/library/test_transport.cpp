// Request frames, reply frames, deadlines and the drain before each request.
#include "link_fixture.h"

using namespace tavrix;
using fake::Bytes;

class TransportTest : public OpenReaderTest {};

TEST_F(TransportTest, RequestFramesCarryTheCheckByte) {
    // The check byte is 0xFF minus the low eight bits of the sum of the bytes before it. The last
    // case tells this from an exclusive-or: 0x80 + 3 * 0xFF = 0x37D, cut to 0x7D, gives 0x82,
    // while a complemented exclusive-or would give 0x80. A zero data byte lengthens the frame but
    // leaves the check at 0x7C.
    const struct {
        uint8_t command;
        Bytes data;
        Bytes frame;
    } cases[] = {
        {CMD_POWER, {}, {0x80, 0x03, 0x7C}},
        {CMD_ECHO, {0x1E}, {0x80, 0x01, 0x1E, 0x60}},
        {CMD_POWER, {0x00}, {0x80, 0x03, 0x00, 0x7C}},
        {CMD_READ, {0x00, 0x00, 0x00, 0x20}, {0x80, 0x08, 0x00, 0x00, 0x00, 0x20, 0x57}},
        {CMD_DATA, {0xFF, 0xFF, 0xFF}, {0x80, 0x00, 0xFF, 0xFF, 0xFF, 0x82}},
    };
    for (const auto& c : cases) {
        port().frames.clear();
        EXPECT_EQ(send_frame(c.command, c.data.data(), c.data.size()), RC_OK);
        ASSERT_EQ(frames().size(), 1u);
        EXPECT_EQ(frames()[0], c.frame);
    }
}

// 0x103 goes out as 0x03, and the check byte is computed from the cut value. A null data pointer
// is accepted when the length is 0.
TEST_F(TransportTest, CommandIsCutToEightBits) {
    EXPECT_EQ(send_frame(0x103, nullptr, 0), RC_OK);
    EXPECT_EQ(frames()[0], (Bytes{0x80, 0x03, 0x7C}));
}

TEST_F(TransportTest, DataBlockLimitIsTheFrameBuffer) {
    Bytes data(FRAME_MAX_DATA + 1, 0x11);
    EXPECT_EQ(send_frame(CMD_DATA, data.data(), FRAME_MAX_DATA), RC_OK);
    ASSERT_EQ(frames().size(), 1u);
    // Lead, command and check take three bytes beside the data, so the largest block fills the
    // buffer exactly.
    EXPECT_EQ(frames()[0].size(), FRAME_BUFFER_SIZE);
    EXPECT_TRUE(frame_sum_ok(frames()[0].data(), frames()[0].size()));
    EXPECT_EQ(send_frame(CMD_DATA, data.data(), FRAME_MAX_DATA + 1), RC_LINK);
    // A bound computed in 32 bits as length + 3 would wrap to 2 here and let the block through.
    EXPECT_EQ(send_frame(CMD_DATA, data.data(), 0xFFFFFFFFu), RC_LINK);
    // The oversized blocks were refused whole, with no shortened frame sent.
    EXPECT_EQ(frames().size(), 1u);
}

TEST_F(TransportTest, RefusedWriteClearsTheErrorAndReportsLink) {
    port().fail_writes = 1;
    EXPECT_EQ(send_frame(CMD_POWER, &POWER_ON_ARG, 1), RC_LINK);
    EXPECT_EQ(port().clear_error_calls, 1);
    EXPECT_TRUE(frames().empty());
}

TEST_F(TransportTest, WaitingInputIsDrainedBeforeTheRequest) {
    // The old reply is itself a valid acknowledgement with result 0. Without the drain, read_ack
    // would return that 0 in place of the 7 that belongs to this request.
    port().waiting({0x80, 0x01, 0x00, 0x7E, 0x55});  // an old reply and noise
    port().answer(fake::result_reply(7));
    ASSERT_EQ(send_frame(CMD_BEEP, Bytes{1}.data(), 1), RC_OK);
    EXPECT_TRUE(port().input.size() == 4u);  // only the new reply is left
    EXPECT_EQ(read_ack(), 7);
}

TEST_F(TransportTest, FailedReadEndsTheDrain) {
    port().waiting({0x11, 0x22});
    port().fail_reads = 1;
    ASSERT_EQ(send_frame(CMD_POWER, &POWER_ON_ARG, 1), RC_OK);
    EXPECT_EQ(port().clear_error_calls, 1);
    // The failed read stops the drain but not the request: both waiting bytes stay in the input
    // and the frame still goes out.
    EXPECT_EQ(port().input.size(), 2u);
    EXPECT_EQ(frames().size(), 1u);
}

// Replies to one expected data byte (or a result), as receive_reply sees them.
TEST_F(TransportTest, ReplyShapes) {
    // The rows show the order of the checks. A wrong lead ends the reply after one byte, before
    // the status is stored; an unknown status is stored and then refused. Data is stored before
    // the check byte is judged, so it is in the buffer even with RC_VERIFY. A result reply carries
    // one byte whatever number was expected, which leaves 0xAA and 0xBB unread.
    const struct {
        const char* what;
        Bytes reply;
        uint32_t expected;
        int32_t rc;
        uint8_t status;
        Bytes data;        // what lands in the caller's buffer
        size_t bytes_read; // how many reply bytes were consumed
    } cases[] = {
        {"data reply", {0x80, 0x00, 0x1E, 0x61}, 1, RC_OK, 0, {0x1E}, 4},
        {"check one too high", {0x80, 0x00, 0x1E, 0x62}, 1, RC_VERIFY, 0, {0x1E}, 4},
        {"four data bytes", fake::data_reply({1, 2, 3, 4}), 4, RC_OK, 0, {1, 2, 3, 4}, 7},
        {"result where data expected", {0x80, 0x01, 0x05, 0x79, 0xAA, 0xBB}, 4, RC_OK, 1, {0x05}, 4},
        {"wrong lead", {0x81, 0x00, 0x1E, 0x61}, 1, RC_LINK, 0xEE, {}, 1},
        {"status two", {0x80, 0x02, 0x1E, 0x60}, 1, RC_LINK, 2, {}, 2},
        {"lead 0x80 inside data", fake::data_reply({0x80, 0x80}), 2, RC_OK, 0, {0x80, 0x80}, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        port().answer(c.reply);
        ASSERT_EQ(send_frame(CMD_ECHO, Bytes{0x1E}.data(), 1), RC_OK);
        // 0xEE marks a status that was never written, as the wrong-lead case expects.
        uint8_t status = 0xEE;
        Bytes buffer(8, 0xEE);
        EXPECT_EQ(receive_reply(&status, buffer.data(), c.expected), c.rc);
        EXPECT_EQ(status, c.status);
        EXPECT_TRUE(std::equal(c.data.begin(), c.data.end(), buffer.begin()));
        EXPECT_EQ(buffer[c.data.size()], 0xEE);  // nothing beyond
        EXPECT_EQ(port().input.size(), c.reply.size() - c.bytes_read);
    }
}

TEST_F(TransportTest, LeftoverOfABrokenReplyIsDrainedByTheNextRequest) {
    // The wrong lead ends this reply after its first byte, so 0x00, 0x1E and 0x61 are still in the
    // input when the next request is sent.
    port().answer({0x81, 0x00, 0x1E, 0x61});
    EXPECT_EQ(chkcom(0x1E), RC_LINK);
    // The broken reply left the line unsure: an echo of 0x1F comes first.
    port().answer(fake::data_reply({0x1F}));
    port().answer({0x80, 0x00, 0x1E, 0x61});
    EXPECT_EQ(chkcom(0x1E), RC_OK);
    // Frame 0 was the echo of the failed call; the second chkcom accounts for both frames 1 and 2.
    EXPECT_EQ(frames()[1], fake::request(CMD_ECHO, {0x1F}));
    EXPECT_EQ(frames()[2], fake::request(CMD_ECHO, {0x1E}));
}

TEST_F(TransportTest, ReadAckOutcomes) {
    // A data reply is no acknowledgement, even with a correct check byte. Result bytes come back
    // as 0 to 255, so 0xFF is 255 and cannot be mistaken for a negative return code.
    const struct {
        Bytes reply;
        int32_t rc;
    } cases[] = {
        {{0x80, 0x00, 0x00, 0x7F}, RC_LINK},
        {{0x80, 0x01, 0x00, 0x7E}, 0},
        {{0x80, 0x01, 0x04, 0x7A}, 4},
        {{0x80, 0x01, 0xFF, 0x7F}, 255},
        {{0x80, 0x01, 0x00, 0x7F}, RC_VERIFY},
    };
    for (const auto& c : cases) {
        fresh();
        port().answer(c.reply);
        ASSERT_EQ(send_frame(CMD_POWER, &POWER_ON_ARG, 1), RC_OK);
        EXPECT_EQ(read_ack(), c.rc);
    }
}

// With one fake millisecond per read attempt the deadline is exact: a wait
// ends in the attempt at which more than the deadline has passed.
TEST_F(TransportTest, DeadlinesAreExact) {
    // The first byte may take 1000 ms and a following byte 100 ms. The clock is judged after the
    // read attempt, so a byte that arrives in attempt 1001 is still taken, while one due at 1002
    // finds the wait already over.
    const struct {
        const char* what;
        bool first;
        uint32_t arrival;  // ms after the wait began; 0 = never
        int32_t rc;
        uint32_t waited;
    } cases[] = {
        {"first byte at the deadline", true, 1000, RC_OK, 1000},
        {"first byte in the attempt the deadline runs out", true, 1001, RC_OK, 1001},
        {"first byte too late", true, 1002, RC_LINK, 1001},
        {"silent reader", true, 0, RC_LINK, 1001},
        {"next byte at its deadline", false, 100, RC_OK, 100},
        {"next byte in the last attempt", false, 101, RC_OK, 101},
        {"next byte too late", false, 102, RC_LINK, 101},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        const uint32_t start = port().now;
        if (c.arrival) port().arrive_at(start + c.arrival, {0x42});
        uint8_t byte = 0;
        EXPECT_EQ(read_byte(&byte, c.first), c.rc);
        EXPECT_EQ(port().now - start, c.waited);
        if (c.rc == RC_OK) {
            EXPECT_EQ(byte, 0x42);
        }
    }
}

TEST_F(TransportTest, WaitAcrossTheCounterWrapLastsItsFullDeadline) {
    // The counter wraps 256 ms into the wait. Elapsed time taken as an unsigned difference stays
    // right across the wrap; comparing with an absolute end time, here 0x2E8, would end the wait
    // at once.
    port().now = 0xFFFFFF00u;
    const uint32_t start = port().now;
    uint8_t byte = 0;
    EXPECT_EQ(read_byte(&byte, true), RC_LINK);
    EXPECT_EQ(port().now, start + 1001u);  // wrapped past zero
    EXPECT_EQ(port().read_attempts, 1001);
}

TEST_F(TransportTest, SlowPollsStillHonourTheDeadline) {
    port().step = 600;  // each attempt takes 600 ms
    const uint32_t start = port().now;
    // Attempts end at 600 and 1200 ms. The byte due at 1100 comes with the second one, past the
    // deadline, and is accepted because the read comes before the time check.
    port().arrive_at(start + 1100, {0x42});
    uint8_t byte = 0;
    EXPECT_EQ(read_byte(&byte, true), RC_OK);  // delivered in the attempt that overran
    port().step = 600;
    EXPECT_EQ(read_byte(&byte, true), RC_LINK);
    EXPECT_EQ(port().now - start, 1200u + 1200u);
}

TEST_F(TransportTest, FailedReadsCountAsNoByte) {
    // Each failed read clears the port error and polling goes on, unlike in the drain, which stops
    // at the first failure.
    port().fail_reads = 3;
    port().arrive_at(port().now + 1, {0x42});
    uint8_t byte = 0;
    EXPECT_EQ(read_byte(&byte, false), RC_OK);
    EXPECT_EQ(port().clear_error_calls, 3);
    EXPECT_EQ(byte, 0x42);
}

TEST_F(TransportTest, SilentReaderGivesLinkJustOverOneSecondAfterTheWrite) {
    port().no_answer();
    const uint32_t start = port().now;
    EXPECT_EQ(power_on(), RC_LINK);
    const uint32_t waited = port().now - start;
    EXPECT_GT(waited, 1000u);
    EXPECT_LE(waited, 1002u);  // one drain attempt, then the deadline
}

// The status and check bytes are later bytes: each gets 100 ms, not the
// first byte's 1000 ms. The lead comes at tick 1 after the write.
TEST_F(TransportTest, StatusAndCheckBytesGetTheNextByteDeadline) {
    const Bytes ack = fake::result_reply(0);
    const struct {
        const char* what;
        size_t late_byte;  // index in the acknowledgement of the byte that comes late
        uint32_t after;    // ms after the byte before it
        int32_t rc;
    } cases[] = {
        {"status in the attempt its deadline runs out", 1, NEXT_BYTE_DEADLINE_MS + 1, RC_OK},
        {"status one attempt after that", 1, NEXT_BYTE_DEADLINE_MS + 2, RC_LINK},
        {"check in the attempt its deadline runs out", 3, NEXT_BYTE_DEADLINE_MS + 1, RC_OK},
        {"check one attempt after that", 3, NEXT_BYTE_DEADLINE_MS + 2, RC_LINK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        ASSERT_EQ(send_frame(CMD_POWER, &POWER_ON_ARG, 1), RC_OK);
        const uint32_t start = port().now;
        uint32_t at = start + 1;
        for (size_t i = 0; i < ack.size(); ++i) {
            if (i == c.late_byte) at += c.after - 1;
            port().arrive_at(at++, {ack[i]});
        }
        EXPECT_EQ(read_ack(), c.rc);
        if (c.rc == RC_LINK) {
            const uint32_t wait_began = start + static_cast<uint32_t>(c.late_byte);
            EXPECT_EQ(port().now - wait_began, NEXT_BYTE_DEADLINE_MS + 1);
        }
    }
}

// A port that delivers bytes without end cannot hold a call: the drain
// gives up after the resync's bound, sends nothing, and the line is unsure.
TEST_F(TransportTest, DrainOfBytesThatNeverStopIsBounded) {
    ASSERT_EQ(close_com(), RC_OK);
    port().settings[LOG_VARIABLE] = "drain.log";
    ASSERT_EQ(init_com(0), RC_OK);
    const struct {
        const char* what;
        uint32_t gap;  // ms between the endless bytes
    } cases[] = {
        {"a byte in every poll", 0},
        {"a byte every other poll, after a reply of the wrong kind", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        if (c.gap != 0) note_reply_out_of_step();
        port().send(Bytes(3 * RESYNC_DEADLINE_MS, 0x55), 0, c.gap);
        const uint32_t start = port().now;
        EXPECT_EQ(power_on(), RC_LINK);
        EXPECT_GT(port().now - start, RESYNC_DEADLINE_MS);
        EXPECT_LE(port().now - start, RESYNC_DEADLINE_MS + 2);
        EXPECT_TRUE(frames().empty());
        EXPECT_TRUE(line_is_unsure());
        const std::vector<std::string> log = fake::log_lines("drain.log");
        ASSERT_GE(log.size(), 2u);
        EXPECT_NE(log[log.size() - 2].find("-- bytes still coming after 2000 ms of draining: the call fails, "
                                           "the line stays unsure"),
                  std::string::npos);
    }
}

TEST_F(TransportTest, ReplyThatStopsFailsAfterTheNextByteDeadline) {
    port().answer({0x80, 0x00, 0x01}, 5, 2);  // data and check missing
    uint32_t start = port().now;
    uint8_t status = 0;
    uint8_t data[4] = {};
    ASSERT_EQ(send_frame(CMD_READ, Bytes{0, 0, 0, 2}.data(), 4), RC_OK);
    EXPECT_EQ(receive_reply(&status, data, 2), RC_LINK);
    EXPECT_EQ(data[0], 0x01);
    // The 100 ms deadline starts anew with each byte that arrives. The sum is 1 + 5 + 2 + 2 + 101
    // = 111 ms, and the one data byte that came is already stored.
    EXPECT_EQ(port().now - start, 1u + 5 + 2 + 2 + 101);  // drain, bytes, then 101 ms
}
