// The span mover on bytes: pieces of at most 32 bytes, the exact requests
// for each piece, and where a failing piece stops the span. Its hex text
// ends are driven through rd_asc and wr_asc (test_memory_calls.cpp).
#include <vector>

#include "caller_buffer.h"
#include "card/span.h"
#include "link_fixture.h"

using namespace tavrix;
using fake::address_block;
using fake::Bytes;
using fake::with_wrong_check;

namespace {

// One expected card request. The address is the value that travels, so it is already cut to 16
// bits in the cases below.
struct Piece {
    uint32_t address;
    uint8_t length;
};

// Card bytes that differ from piece to piece and from the untouched fill.
Bytes card_bytes(size_t count, uint8_t seed) {
    // The step of 7 is odd, so no value repeats within a 64-byte piece: seed 0 gives 1, 8, 15 and
    // so on. A shifted or doubled byte therefore shows up in a comparison.
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(seed + 7 * i + 1);
    return bytes;
}

}  // namespace

class SpanTest : public OpenReaderTest {};

// A span as the caller asks for it (zone, start, count) and the pieces it must turn into. The read
// test and the write test share these cases, so both directions are held to the same split.
struct PieceCase {
    const char* what;
    uint8_t zone;
    int32_t start;
    int32_t count;
    std::vector<Piece> pieces;
};

static const PieceCase piece_cases[] = {
    {"100 bytes are three of 32 then 4", 0, 0, 100, {{0, 32}, {32, 32}, {64, 32}, {96, 4}}},
    {"32 bytes are one piece", 0, 0x0200, 32, {{0x0200, 32}}},
    {"33 bytes leave 1 for a second piece", 1, 0x0010, 33, {{0x0010, 32}, {0x0030, 1}}},
    {"one byte", 0x34, 0x0100, 1, {{0x0100, 1}}},
    {"64 bytes are two pieces, never one", 2, 0, 64, {{0, 32}, {32, 32}}},
    {"address carried modulo 65536", 0, 0xFFE0, 70, {{0xFFE0, 32}, {0x0000, 32}, {0x0020, 6}}},
    {"only 16 address bits travel", 0xFF, 0x12345, 10, {{0x2345, 10}}},
    {"a start near the top of 31 bits runs on without overflow", 0, 0x7FFFFFF0, 40,
     {{0xFFF0, 32}, {0x0010, 8}}},
};

TEST_F(SpanTest, ReadAsksForEachPieceAndFillsTheDestinationInOrder) {
    for (const auto& c : piece_cases) {
        SCOPED_TRACE(c.what);
        restart();
        std::vector<Bytes> expected_frames;
        Bytes card;
        for (const Piece& p : c.pieces) {
            const Bytes data = card_bytes(p.length, static_cast<uint8_t>(card.size()));
            port().answer(fake::data_reply(data));
            card.insert(card.end(), data.begin(), data.end());
            expected_frames.push_back(fake::request(CMD_READ, address_block(p.address, c.zone, p.length)));
        }
        CallerBuffer destination(static_cast<size_t>(c.count));
        EXPECT_EQ(read_span(c.zone, c.start, c.count, destination.data(), span_form::bytes), RC_OK);
        EXPECT_EQ(frames(), expected_frames);
        EXPECT_EQ(destination.all(), destination.holding(card));
    }
}

TEST_F(SpanTest, ReadRequestFrameForOnePieceIsExact) {
    port().answer(fake::data_reply(Bytes(32, 0x5A)));
    Bytes destination(32);
    EXPECT_EQ(read_span(0, 0, 32, destination.data(), span_form::bytes), RC_OK);
    ASSERT_EQ(frames().size(), 1u);
    EXPECT_EQ(frames()[0], (Bytes{0x80, 0x08, 0x00, 0x00, 0x00, 0x20, 0x57}));
    EXPECT_EQ(destination, Bytes(32, 0x5A));
}

TEST_F(SpanTest, WriteSendsAHeaderAndADataFrameForEachPiece) {
    for (const auto& c : piece_cases) {
        SCOPED_TRACE(c.what);
        restart();
        const Bytes source = card_bytes(static_cast<size_t>(c.count), 0x30);  // exactly sized
        std::vector<Bytes> expected_frames;
        size_t offset = 0;
        for (const Piece& p : c.pieces) {
            port().answer(fake::result_reply(0));
            port().answer(fake::result_reply(0));
            expected_frames.push_back(fake::request(CMD_WRITE, address_block(p.address, c.zone, p.length)));
            expected_frames.push_back(
                fake::request(CMD_DATA, Bytes(source.begin() + offset, source.begin() + offset + p.length)));
            offset += p.length;
        }
        EXPECT_EQ(write_span(c.zone, c.start, c.count, source.data(), span_form::bytes), RC_OK);
        EXPECT_EQ(frames(), expected_frames);
    }
}

TEST_F(SpanTest, EmptyAndNegativeSpansSendNothing) {
    for (int32_t count : {0, -1, -64, INT32_MIN}) {
        SCOPED_TRACE(count);
        port().answer(fake::data_reply({1}));  // would be taken by a stray request
        CallerBuffer destination(4);
        const Bytes source(4, 0x11);
        const int32_t rc = count == 0 ? RC_OK : RC_VERIFY;
        EXPECT_EQ(read_span(0, 0, count, destination.data(), span_form::bytes), rc);
        EXPECT_EQ(write_span(0, 0, count, source.data(), span_form::bytes), rc);
        EXPECT_TRUE(frames().empty());
        EXPECT_EQ(destination.all(), destination.untouched());
        port().answers.clear();
    }
}

// A 100-byte read from 0x0300: pieces of 32, 32, 32 and 4 bytes.
TEST_F(SpanTest, ReadStopsAtTheFirstFailingPieceAndLeavesItUntouched) {
    const Bytes first = card_bytes(32, 0);
    const struct {
        const char* what;
        size_t failing_piece;
        Bytes reply;  // empty: the reader stays silent
        int32_t rc;
    } cases[] = {
        {"result byte to piece 1", 1, fake::result_reply(0x21), 0x21},
        {"result byte 0xFF to piece 0", 0, fake::result_reply(0xFF), 0xFF},
        {"result byte 0 gives no data", 0, fake::result_reply(0), RC_LINK},
        {"result byte 0 to piece 1", 1, fake::result_reply(0), RC_LINK},
        {"wrong check byte to piece 0", 0, with_wrong_check(fake::data_reply(first)), RC_VERIFY},
        {"wrong check byte to piece 1", 1, with_wrong_check(fake::data_reply(card_bytes(32, 9))), RC_VERIFY},
        {"silent on piece 1", 1, {}, RC_LINK},
        {"wrong lead", 0, {0x81, 0x00, 0x01, 0x7D}, RC_LINK},
        {"reply breaks off", 1, {0x80, 0x00, 0x01, 0x02}, RC_LINK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        if (c.failing_piece == 1) port().answer(fake::data_reply(first));
        script({c.reply});
        port().answer(fake::data_reply(card_bytes(32, 9)));  // never asked for
        CallerBuffer destination(100);
        EXPECT_EQ(read_span(0, 0x0300, 100, destination.data(), span_form::bytes), c.rc);
        EXPECT_EQ(frames().size(), c.failing_piece + 1);
        if (c.failing_piece == 1) {
            EXPECT_EQ(frames()[1], fake::request(CMD_READ, address_block(0x0320, 0, 32)));
        }
        // The pieces before the failing one are in place; nothing of the
        // failing piece, however much of its reply came, nor after it.
        EXPECT_EQ(destination.all(), destination.holding(c.failing_piece == 1 ? first : Bytes{}));
    }
}

TEST_F(SpanTest, WriteStopsAtTheFirstFailure) {
    // A 100-byte write: frames are header 0, data 0, header 1, data 1 ...
    const struct {
        const char* what;
        std::vector<Bytes> replies;  // to each frame in turn; empty reply: silent
        int32_t rc;
    } cases[] = {
        {"header refused with 5", {fake::result_reply(5)}, 5},
        {"data refused", {fake::result_reply(0), fake::result_reply(7)}, 7},
        {"second header refused", {fake::result_reply(0), fake::result_reply(0), fake::result_reply(0x21)}, 0x21},
        {"second data refused",
         {fake::result_reply(0), fake::result_reply(0), fake::result_reply(0), fake::result_reply(0xFF)},
         0xFF},
        {"header answered by a data reply", {fake::data_reply({0})}, RC_LINK},
        {"silent after the header", {{}}, RC_LINK},
        {"silent after the data", {fake::result_reply(0), {}}, RC_LINK},
        {"header ack with a wrong check byte", {with_wrong_check(fake::result_reply(0))}, RC_VERIFY},
    };
    const Bytes source = card_bytes(100, 0x40);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        script(c.replies);
        EXPECT_EQ(write_span(3, 0, 100, source.data(), span_form::bytes), c.rc);
        EXPECT_EQ(frames().size(), c.replies.size());
        for (size_t i = 0; i < frames().size(); ++i) {
            const bool header = i % 2 == 0;
            EXPECT_EQ(frames()[i][1], header ? CMD_WRITE : CMD_DATA) << i;
        }
    }
}

TEST_F(SpanTest, RefusedWriteOfTheRequestEndsTheSpan) {
    port().fail_writes = 1;
    CallerBuffer destination(10);
    EXPECT_EQ(read_span(0, 0, 10, destination.data(), span_form::bytes), RC_LINK);
    port().fail_writes = 1;
    EXPECT_EQ(write_span(0, 0, 10, destination.data(), span_form::bytes), RC_LINK);
    EXPECT_TRUE(frames().empty());
    EXPECT_EQ(destination.all(), destination.untouched());
}

TEST(SpanWithoutPort, ClosedPortShowsAsLinkFailure) {
    fake::reset();
    g_hCom = nullptr;
    CallerBuffer buffer(8);
    EXPECT_EQ(read_span(0, 0, 8, buffer.data(), span_form::bytes), RC_LINK);
    EXPECT_EQ(write_span(0, 0, 8, buffer.data(), span_form::bytes), RC_LINK);
    EXPECT_TRUE(fake::port().frames.empty());
    EXPECT_EQ(buffer.all(), buffer.untouched());
}
