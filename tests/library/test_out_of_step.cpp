// A whole reply of the wrong kind ahead of the real one (a stale or
// duplicated frame) costs the call that took it, never a later call: the
// next request first waits for a quiet line. The acknowledgements of a
// two-phase command must stand alone. And the line's state belongs to the
// handle it was learned on.
#include <functional>

#include "link_fixture.h"

using namespace tavrix;
using fake::Bytes;

namespace {

const Bytes ACK = fake::result_reply(0);
constexpr uint32_t PIECE = 32;
// Bytes of a line slower than the library's polls: 2 ms apart, so that a
// drain that does not wait for quiet stops between two of them.
constexpr uint32_t SLOW_GAP = 2;

Bytes piece(uint32_t address) {
    Bytes bytes;
    for (uint32_t i = 0; i < PIECE; ++i) bytes.push_back(static_cast<uint8_t>(address + 7 * i));
    return bytes;
}
Bytes read_request(uint32_t address) { return fake::request(CMD_READ, fake::address_block(address, 0, PIECE)); }
Bytes write_header(uint32_t address, uint8_t count) {
    return fake::request(CMD_WRITE, fake::address_block(address, 0, count));
}
Bytes echo_request(uint8_t value) { return fake::request(CMD_ECHO, {value}); }
Bytes power_on_request() { return fake::request(CMD_POWER, {POWER_ON_ARG}); }

}  // namespace

class OutOfStepTest : public OpenReaderTest {
protected:
    // The next frame written is answered by stale, then real, back to back.
    void answer_behind(const Bytes& stale, const Bytes& real) {
        port().answer(fake::joined({stale, real}), 1, SLOW_GAP);
    }
};

// Whatever call takes the stale frame, it fails, and the read after it gets
// its own bytes with no frame added to the line.
TEST_F(OutOfStepTest, AStaleFrameAheadOfTheReplyCostsOnlyTheCallThatTookIt) {
    static uint8_t buffer[2 * PIECE];
    const struct {
        const char* what;
        Bytes stale;
        std::function<int32_t()> call;
        Bytes request;
        Bytes real;  // the reader's own answer to the call
        int32_t rc;
        bool resync;  // the next call resynchronises too
    } cases[] = {
        {"an acknowledgement of 0 ahead of a read's data", ACK, [] { return rd_str(0, 0, PIECE, buffer); },
         read_request(0), fake::data_reply(piece(0)), RC_LINK, false},
        {"a result with a bad check ahead of a read's data", {0x80, 0x01, 0x21, 0x7E},
         [] { return rd_str(0, 0, PIECE, buffer); }, read_request(0), fake::data_reply(piece(0)), RC_VERIFY, false},
        {"a refusal ahead of a read's data", fake::result_reply(3), [] { return rd_str(0, 0, PIECE, buffer); },
         read_request(0), fake::data_reply(piece(0)), 3, false},
        {"an acknowledgement of 0 ahead of a text read's data", ACK, [] { return rd_asc(0, 0, PIECE, reinterpret_cast<char*>(buffer)); },
         read_request(0), fake::data_reply(piece(0)), RC_LINK, false},
        {"an acknowledgement ahead of an echo", ACK, [] { return chkcom(0x1E); }, echo_request(0x1E),
         fake::data_reply({0x1E}), RC_VERIFY, false},
        {"an echo of another value ahead of the echo", fake::data_reply({0x06}), [] { return chkcom(0x1E); },
         echo_request(0x1E), fake::data_reply({0x1E}), RC_VERIFY, false},
        {"a data reply ahead of an acknowledgement", fake::data_reply({0x11}), [] { return power_on(); },
         power_on_request(), ACK, RC_LINK, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        answer_behind(c.stale, c.real);
        EXPECT_EQ(c.call(), c.rc);
        EXPECT_TRUE(line_is_out_of_step());

        if (c.resync) port().answer(fake::resync_reply(), 1, SLOW_GAP);
        port().answer(fake::data_reply(piece(PIECE)), 1, SLOW_GAP);
        uint8_t next[PIECE] = {};
        EXPECT_EQ(rd_str(0, PIECE, PIECE, next), RC_OK);
        EXPECT_EQ(Bytes(next, next + PIECE), piece(PIECE));
        std::vector<Bytes> expected = {c.request, read_request(PIECE)};
        if (c.resync) expected.insert(expected.begin() + 1, fake::resync_request());
        EXPECT_EQ(frames(), expected);
        EXPECT_FALSE(line_is_out_of_step());
        EXPECT_FALSE(line_is_unsure());
        EXPECT_TRUE(port().input.empty());
    }
}

// The wait for a quiet line ends only when nothing has come for longer than
// the window, and that costs time only after a reply of the wrong kind.
TEST_F(OutOfStepTest, TheNextRequestWaitsUntilTheLineHasBeenQuietForTheWindow) {
    uint8_t buffer[PIECE] = {};
    answer_behind(ACK, fake::data_reply(piece(0)));
    ASSERT_EQ(rd_str(0, 0, PIECE, buffer), RC_LINK);
    // One more stray byte just inside the window after the real reply.
    port().settle();
    port().arrive_at(port().now + QUIET_WINDOW_MS, {0x55});
    const uint32_t start = port().now;
    port().answer(fake::data_reply(piece(PIECE)));
    EXPECT_EQ(rd_str(0, PIECE, PIECE, buffer), RC_OK);
    EXPECT_EQ(Bytes(buffer, buffer + PIECE), piece(PIECE));
    // The stray byte, then a full window of quiet, then the exchange.
    EXPECT_GT(port().now - start, 2 * QUIET_WINDOW_MS);

    // In step now: the next read drains once and goes.
    const uint32_t attempts = static_cast<uint32_t>(port().read_attempts);
    port().answer(fake::data_reply(piece(2 * PIECE)), 0);
    EXPECT_EQ(rd_str(0, 2 * PIECE, PIECE, buffer), RC_OK);
    EXPECT_EQ(static_cast<uint32_t>(port().read_attempts) - attempts, 1 + PIECE + 3);
}

// A two-phase command sends its data only after the header's own
// acknowledgement, and reports success only on the data phase's own one.
TEST_F(OutOfStepTest, TheAcknowledgementsOfATwoPhaseCommandMustStandAlone) {
    const uint8_t data[1] = {0x22};
    const Bytes data_phase = fake::request(CMD_DATA, {0x22});
    const struct {
        const char* what;
        std::vector<std::pair<Bytes, Bytes>> answers;  // (stale, real) per frame; empty stale: none
        int32_t rc;
        std::vector<Bytes> sent;
        bool unsure;
    } cases[] = {
        {"a stale acknowledgement ahead of the header's", {{ACK, ACK}}, RC_LINK, {write_header(5, 1)}, false},
        {"a stale acknowledgement ahead of the data phase's refusal", {{{}, ACK}, {ACK, fake::result_reply(7)}},
         RC_LINK, {write_header(5, 1), data_phase}, false},
        {"a data reply where the header's acknowledgement was due", {{fake::data_reply({0x00}), ACK}}, RC_LINK,
         {write_header(5, 1)}, true},
        {"the header refused", {{{}, fake::result_reply(3)}}, 3, {write_header(5, 1)}, false},
        {"the data phase refused", {{{}, ACK}, {{}, fake::result_reply(7)}}, 7, {write_header(5, 1), data_phase},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        for (const auto& answer : c.answers) answer_behind(answer.first, answer.second);
        EXPECT_EQ(wr_str(0, 5, 1, data), c.rc);
        EXPECT_EQ(frames(), c.sent);
        EXPECT_EQ(line_is_unsure(), c.unsure);

        // The next write is answered in step: its refusal is its own.
        port().frames.clear();
        if (c.unsure) port().answer(fake::resync_reply(), 1, SLOW_GAP);
        port().answer(ACK, 1, SLOW_GAP);
        port().answer(fake::result_reply(7), 1, SLOW_GAP);
        EXPECT_EQ(wr_str(0, 5, 1, data), 7);
        std::vector<Bytes> expected = {write_header(5, 1), data_phase};
        if (c.unsure) expected.insert(expected.begin(), fake::resync_request());
        EXPECT_EQ(frames(), expected);
        EXPECT_TRUE(port().input.empty());
    }
}

// ---- the line's state per handle ----

class LinePerHandleTest : public LinkTest {
protected:
    // A handle the fake port answers to, as the library would have opened.
    port_handle handle(uint32_t n) {
        auto made = reinterpret_cast<port_handle>(uintptr_t{0x9000} + 4 * n);
        port().open_handles[made] = "line " + std::to_string(n);
        return made;
    }
    // power_on on the handle, unanswered: the line is unsure.
    void leave_unsure(port_handle port_of) {
        g_hCom = port_of;
        port().no_answer();
        ASSERT_EQ(power_on(), RC_LINK);
        ASSERT_TRUE(line_is_unsure());
    }
    // power_on on the handle, answered, with the reply to a resync's echo
    // of that value first (-1: none); the frames it sent.
    std::vector<Bytes> power_on_on(port_handle port_of, int resync_echo = -1) {
        g_hCom = port_of;
        port().frames.clear();
        if (resync_echo >= 0) port().answer(fake::data_reply({static_cast<uint8_t>(resync_echo)}));
        port().answer(ACK);
        EXPECT_EQ(power_on(), RC_OK);
        return frames();
    }
};

// A host switching g_hCom between two readers: the late reply on the first
// says nothing about the second, and the first resyncs on its own next call
// with its own echo value.
TEST_F(LinePerHandleTest, EachReaderKeepsItsOwnMarkAndEchoValue) {
    const port_handle first = handle(1);
    const port_handle second = handle(2);
    g_hCom = first;
    port().answer(fake::data_reply({0x1F}), FIRST_BYTE_DEADLINE_MS + 300);
    EXPECT_EQ(chkcom(0x1F), RC_LINK);
    port().input.clear();  // that late reply reaches the first reader's port, not the second's

    g_hCom = second;
    port().answer(fake::data_reply({0x40}));
    EXPECT_EQ(chkcom(0x40), RC_OK);
    EXPECT_FALSE(line_is_unsure());
    EXPECT_EQ(power_on_on(second), std::vector<Bytes>{power_on_request()});

    g_hCom = first;
    EXPECT_TRUE(line_is_unsure());
    EXPECT_EQ(power_on_on(first, 0x20), (std::vector<Bytes>{echo_request(0x20), power_on_request()}));
    EXPECT_FALSE(line_is_unsure());
}

// More doubtful lines than the table holds: none is forgotten, and a handle
// without an entry then counts as unsure (an echo first), never as sure.
TEST_F(LinePerHandleTest, AFullTableNeverForgetsAnUnsureLine) {
    std::vector<port_handle> lines;
    for (uint32_t i = 0; i <= LINE_STATE_SLOTS; ++i) lines.push_back(handle(i));
    for (port_handle line : lines) leave_unsure(line);
    for (port_handle line : lines) {
        g_hCom = line;
        EXPECT_TRUE(line_is_unsure());
    }
    const port_handle unknown = handle(100);
    EXPECT_EQ(power_on_on(unknown, 1), (std::vector<Bytes>{echo_request(1), power_on_request()}));

    // Each tabled line still resyncs; once one is sure again, its entry can
    // take a handle that had none, which is then sure as it should be.
    EXPECT_EQ(power_on_on(lines[0], 1), (std::vector<Bytes>{echo_request(1), power_on_request()}));
    EXPECT_EQ(power_on_on(unknown, 2), (std::vector<Bytes>{echo_request(2), power_on_request()}));
    EXPECT_EQ(power_on_on(unknown), std::vector<Bytes>{power_on_request()});
}

// Sure lines give way to new ones without a trace: more sure lines than
// slots cost no echo on any of them.
TEST_F(LinePerHandleTest, SureLinesBeyondTheTableCostNothing) {
    std::vector<port_handle> lines;
    for (uint32_t i = 0; i < 2 * LINE_STATE_SLOTS; ++i) lines.push_back(handle(i));
    for (port_handle line : lines) {
        g_hCom = line;
        port().answer(fake::data_reply({0x33}));
        ASSERT_EQ(chkcom(0x33), RC_OK);
    }
    for (port_handle line : lines) EXPECT_EQ(power_on_on(line), std::vector<Bytes>{power_on_request()});
}

// A line's state ends with its handle: a host that leaves many lines unsure
// and closes them has a full table no longer, and a new handle is sure.
TEST_F(LinePerHandleTest, AClosedLineGivesItsEntryBack) {
    for (uint32_t round = 0; round < 3 * LINE_STATE_SLOTS; ++round) {
        ASSERT_EQ(init_com(0), RC_OK);
        leave_unsure(g_hCom);
        ASSERT_EQ(close_com(), RC_OK);
    }
    ASSERT_EQ(init_com(0), RC_OK);
    EXPECT_EQ(power_on_on(g_hCom), std::vector<Bytes>{power_on_request()});
}
