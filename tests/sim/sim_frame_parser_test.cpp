// The simulator's frame parser: lengths by command, data phases, junk, time-outs.
#include <gtest/gtest.h>

#include "frame_parser.h"
#include "tavrix_protocol.h"

namespace tavrix::sim {
namespace {

// A request frame with its check byte.
Bytes request(uint8_t command, const Bytes& data) {
    // Three bytes beyond the data: lead, command and check byte.
    Bytes frame(data.size() + 3);
    frame[0] = FRAME_LEAD;
    frame[1] = command;
    std::copy(data.begin(), data.end(), frame.begin() + 2);
    // Computed last, over everything before it, so that the whole frame adds up to FF modulo 256.
    // For an echo of 1E that is 80 + 01 + 1E = 9F, which leaves 60.
    frame.back() = frame_check_byte(frame.data(), frame.size() - 1);
    return frame;
}

class ParserTest : public ::testing::Test {
protected:
    // Feeds the bytes at time now (microseconds) and returns what came out.
    std::vector<ParserEvent> feed(const Bytes& bytes, Micros now = 0) {
        // The list is new on each call but the parser is not, so a frame may be spread over
        // several calls.
        std::vector<ParserEvent> events;
        for (uint8_t b : bytes) parser.feed(b, now, events);
        return events;
    }
    // Moves only the clock, which is how the time-outs are reached without further bytes.
    std::vector<ParserEvent> tick(Micros now) {
        std::vector<ParserEvent> events;
        parser.tick(now, events);
        return events;
    }
    FrameParser parser;
};

TEST_F(ParserTest, FrameLengthFollowsTheCommand) {
    struct Case {
        uint8_t command;
        Bytes data;
    };
    const Case cases[] = {
        {CMD_ECHO, {0x1E}},
        {CMD_POWER, {0x00}},
        {CMD_CARD_OUT, {'e', 'j'}},
        {CMD_HANDSHAKE, {0x5A, 0xA5, 0x3C, 0xC3}},
        {CMD_READ, {0x00, 0x00, 0x00, 0x20}},
        {CMD_READ_SECURITY, {0x00, 0x00, 0x00, 0x04}},
        {CMD_FUSE, {'b', 'u', 'r', 'n'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.command));
        const Bytes frame = request(c.command, c.data);
        Bytes all_but_last(frame.begin(), frame.end() - 1);
        // Nothing may come out before the last byte, and the frame must then appear at once,
        // without a tick. A READ is seven bytes long, so six stay silent.
        EXPECT_TRUE(feed(all_but_last).empty());
        auto events = feed({frame.back()});
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].kind, ParserEvent::Kind::frame);
        EXPECT_EQ(events[0].frame.raw, frame);
        EXPECT_EQ(events[0].frame.data(), c.data);
        EXPECT_TRUE(events[0].frame.check_ok);
    }
}

TEST_F(ParserTest, DataPhaseTakesItsLengthFromTheHeader) {
    auto header = feed(request(CMD_WRITE, {0x10, 0x00, 0x00, 0x03}));
    ASSERT_EQ(header.size(), 1u);
    // 0x80 inside the data is data: only the position makes a lead.
    const Bytes data = request(CMD_DATA, {0x80, 0x80, 0x01});
    auto events = feed(data);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].frame.raw, data);
    EXPECT_EQ(events[0].frame.data(), (Bytes{0x80, 0x80, 0x01}));
}

TEST_F(ParserTest, EmptyDataPhaseIsThreeBytes) {
    feed(request(CMD_CHECK_CODE, {0x00, 0x00, 0x00, 0x00}));
    // A count of zero still needs a data phase: lead, command and check byte, 80 + 00 + 7F = FF.
    auto events = feed({0x80, 0x00, 0x7F});
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].frame.length_known);
    EXPECT_TRUE(events[0].frame.data().empty());
}

TEST_F(ParserTest, DataPhaseBelongsOnlyToTheFrameRightAfterTheHeader) {
    feed(request(CMD_WRITE, {0x00, 0x00, 0x00, 0x02}));
    // The echo in between cancels the length announced by the write header.
    feed(request(CMD_ECHO, {0x01}));
    // Five bytes are just what the header's count of two would have asked for, so an event here
    // would mean that the old length was still in use.
    auto events = feed({0x80, 0x00, 0x11, 0x22, 0x4C});
    EXPECT_TRUE(events.empty());  // length unknown: waits for the line to go quiet
    events = tick(FrameParser::QUIET_US);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_FALSE(events[0].frame.length_known);
    EXPECT_EQ(events[0].frame.raw, (Bytes{0x80, 0x00, 0x11, 0x22, 0x4C}));
}

TEST_F(ParserTest, UnknownCommandEndsWhenTheLineGoesQuiet) {
    EXPECT_TRUE(feed({0x80, 0x0E, 0x01, 0x70}, 1000).empty());
    EXPECT_TRUE(tick(1000 + FrameParser::QUIET_US - 1).empty());
    // The quiet time runs from the last byte, at 1000, and ends exactly at the limit: one
    // microsecond earlier nothing comes out.
    auto events = tick(1000 + FrameParser::QUIET_US);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_FALSE(events[0].frame.length_known);
    EXPECT_EQ(events[0].frame.command(), 0x0E);
}

TEST_F(ParserTest, BadCheckByteIsReportedNotDropped) {
    Bytes frame = request(CMD_ECHO, {0x42});
    // The right check byte for this echo is 3C; 3D keeps the length intact and spoils only the
    // sum.
    ++frame.back();
    auto events = feed(frame);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_FALSE(events[0].frame.check_ok);
}

TEST_F(ParserTest, JunkBeforeALeadIsOneJunkEvent) {
    auto events = feed({0x00, 0x7E, 0xFF, 0x80, 0x01, 0x05, 0x79});
    // The lead byte closes the junk, so the three stray bytes come out together and ahead of the
    // frame.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, ParserEvent::Kind::junk);
    EXPECT_EQ(events[0].junk, (Bytes{0x00, 0x7E, 0xFF}));
    EXPECT_EQ(events[1].kind, ParserEvent::Kind::frame);
}

TEST_F(ParserTest, LoneJunkIsReportedAfterQuietOrOnFlush) {
    EXPECT_TRUE(feed({0x12, 0x34}, 0).empty());
    EXPECT_EQ(parser.next_deadline(), FrameParser::QUIET_US);
    auto events = tick(FrameParser::QUIET_US);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].junk, (Bytes{0x12, 0x34}));

    feed({0x56}, 2 * FrameParser::QUIET_US);
    std::vector<ParserEvent> flushed;
    // Flushed at the very time the byte arrived, so the junk comes out without any quiet time.
    parser.flush_junk(2 * FrameParser::QUIET_US, flushed);
    ASSERT_EQ(flushed.size(), 1u);
    EXPECT_EQ(flushed[0].junk, Bytes{0x56});
    // With nothing pending there is no deadline to wait for.
    EXPECT_FALSE(parser.next_deadline());
}

TEST_F(ParserTest, BrokenOffFrameBecomesJunk) {
    // Three of the seven bytes of a READ. Its length is known, so it waits for ABANDON_US and not
    // for the line to go quiet.
    feed({0x80, CMD_READ, 0x00}, 0);
    EXPECT_TRUE(tick(FrameParser::ABANDON_US - 1).empty());
    auto events = tick(FrameParser::ABANDON_US);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, ParserEvent::Kind::junk);
    EXPECT_EQ(events[0].junk, (Bytes{0x80, CMD_READ, 0x00}));
    // The next frame parses cleanly.
    auto next = feed(request(CMD_ECHO, {0x01}), FrameParser::ABANDON_US + 1);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_TRUE(next[0].frame.check_ok);
}

TEST_F(ParserTest, FrameTimeIsThatOfItsLastByte) {
    const Bytes frame = request(CMD_ECHO, {0x01});
    std::vector<ParserEvent> events;
    // The bytes arrive at 0, 100, 200 and 300, so the expected 300 can only be the time of the
    // fourth and last one.
    for (size_t i = 0; i < frame.size(); ++i) parser.feed(frame[i], 100 * i, events);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].frame.time, 300u);
}

}  // namespace
}  // namespace tavrix::sim
