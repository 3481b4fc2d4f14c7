// The telnet / COM port option codec: the client's opening byte for byte,
// 0xFF doubled on the way out and undone on the way in, and the server's
// commands, negotiations and notifications taken out of the data wherever
// a read happens to cut them. The expected bytes are written out here from
// RFC 854, 855, 856, 858 and 2217, not built with the codec's constants.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "encoding/telnet_codec.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(TelnetOpening, AsksForABinaryLineAt9600EightNoneOneWithoutFlowControl) {
    const Bytes expected = {
        0xFF, 0xFB, 0x00, 0xFF, 0xFD, 0x00,              // WILL BINARY, DO BINARY
        0xFF, 0xFB, 0x03, 0xFF, 0xFD, 0x03,              // WILL SGA, DO SGA
        0xFF, 0xFB, 0x2C,                                // WILL COM-PORT-OPTION
        0xFF, 0xFA, 0x2C, 0x01, 0x00, 0x00, 0x25, 0x80, 0xFF, 0xF0,  // SET-BAUDRATE 9600
        0xFF, 0xFA, 0x2C, 0x02, 0x08, 0xFF, 0xF0,        // SET-DATASIZE 8
        0xFF, 0xFA, 0x2C, 0x03, 0x01, 0xFF, 0xF0,        // SET-PARITY NONE
        0xFF, 0xFA, 0x2C, 0x04, 0x01, 0xFF, 0xF0,        // SET-STOPSIZE 1
        0xFF, 0xFA, 0x2C, 0x05, 0x01, 0xFF, 0xF0,        // SET-CONTROL no flow control
    };
    ASSERT_EQ(TELNET_OPENING_BYTES, expected.size());
    Bytes out(expected.size() + 4, 0xEE);
    ASSERT_EQ(telnet_client_opening(out.data(), out.size()), expected.size());
    EXPECT_EQ(Bytes(out.begin(), out.begin() + expected.size()), expected);
    EXPECT_EQ(Bytes(out.begin() + expected.size(), out.end()), Bytes(4, 0xEE));  // nothing past it

    Bytes small(expected.size() - 1, 0xEE);
    EXPECT_EQ(telnet_client_opening(small.data(), small.size()), 0u);
    EXPECT_EQ(small, Bytes(expected.size() - 1, 0xEE));
}

TEST(TelnetEscape, DoublesEveryFFAndStopsAtAWholeByte) {
    struct Case {
        const char* name;
        Bytes data;
        size_t room;
        Bytes out;
        size_t consumed;
    };
    const Case cases[] = {
        {"nothing", {}, 8, {}, 0},
        {"a frame without FF", {0x80, 0x01, 0x1E, 0x60}, 8, {0x80, 0x01, 0x1E, 0x60}, 4},
        {"FF alone", {0xFF}, 2, {0xFF, 0xFF}, 1},
        {"FF in card data", {0x80, 0xFF, 0xFF, 0x7F}, 8, {0x80, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, 4},
        {"no room for a doubled FF", {0x01, 0xFF}, 2, {0x01}, 1},
        {"room ends between bytes", {0xFF, 0xFF}, 3, {0xFF, 0xFF}, 1},
        {"no room", {0x01}, 0, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out(c.room + 2, 0xEE);
        size_t consumed = 99;
        const size_t written = telnet_escape(c.data.data(), c.data.size(), out.data(), c.room, &consumed);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + written), c.out);
        EXPECT_EQ(consumed, c.consumed);
        EXPECT_EQ(out[c.room], 0xEE);  // nothing beyond the room
    }
}

// What one decoded stream gives: the data, the answers to send, and what
// the server told.
struct Decoded {
    Bytes data, answers;
    TelnetState state;
};

// Decodes the stream in reads that end at the given offsets (and at its end).
Decoded decode_in_reads(const Bytes& stream, const std::vector<size_t>& cuts) {
    Decoded d;
    telnet_start(d.state);
    size_t from = 0;
    std::vector<size_t> ends = cuts;
    ends.push_back(stream.size());
    for (size_t end : ends) {
        const size_t count = end - from;
        Bytes data(count + 1, 0xEE), answer(telnet_answer_room(count) + 1, 0xEE);
        size_t answered = 99;
        const size_t n = telnet_decode(d.state, stream.data() + from, count, data.data(), answer.data(), &answered);
        EXPECT_LE(n, count);
        EXPECT_LE(answered, telnet_answer_room(count));
        EXPECT_EQ(answer[telnet_answer_room(count)], 0xEE);
        d.data.insert(d.data.end(), data.begin(), data.begin() + n);
        d.answers.insert(d.answers.end(), answer.begin(), answer.begin() + answered);
        from = end;
    }
    return d;
}

struct StreamCase {
    const char* name;
    Bytes stream;
    Bytes data;
    Bytes answers;
    int line_state = -1;   // -1: not notified
    int modem_state = -1;
    unsigned notifications = 0;
    uint16_t com_port_answers = 0;
    bool com_port_refused = false;
    bool binary_refused = false;
};

const std::vector<StreamCase>& stream_cases() {
    static const std::vector<StreamCase> cases = {
        {"a reply as it is", {0x80, 0x00, 0x1E, 0x61}, {0x80, 0x00, 0x1E, 0x61}, {}},
        {"a doubled FF is one data byte", {0x80, 0x00, 0xFF, 0xFF, 0x7F}, {0x80, 0x00, 0xFF, 0x7F}, {}},
        {"a modem state notification in the middle of a reply",
         {0x80, 0x00, 0xFF, 0xFA, 0x2C, 0x6B, 0x30, 0xFF, 0xF0, 0x1E, 0x61}, {0x80, 0x00, 0x1E, 0x61}, {},
         -1, 0x30, 1},
        {"a line state notification whose value is FF",
         {0x01, 0xFF, 0xFA, 0x2C, 0x6A, 0xFF, 0xFF, 0xFF, 0xF0, 0x02}, {0x01, 0x02}, {}, 0xFF, -1, 1},
        {"an F0 inside a subnegotiation is no end", {0xFF, 0xFA, 0x2C, 0x6A, 0xF0, 0xFF, 0xF0, 0x09}, {0x09}, {},
         0xF0, -1, 1},
        {"the server agrees to the opening",
         {0xFF, 0xFD, 0x00, 0xFF, 0xFB, 0x00, 0xFF, 0xFD, 0x03, 0xFF, 0xFB, 0x03, 0xFF, 0xFD, 0x2C}, {}, {}},
        {"the server answers the settings",
         {0xFF, 0xFA, 0x2C, 0x65, 0x00, 0x00, 0x25, 0x80, 0xFF, 0xF0, 0xFF, 0xFA, 0x2C, 0x69, 0x01, 0xFF, 0xF0},
         {}, {}, -1, -1, 0, (1u << 1) | (1u << 5)},
        {"an option the client does not take is refused once",
         {0xFF, 0xFD, 0x18, 0x41, 0xFF, 0xFD, 0x18, 0x42}, {0x41, 0x42}, {0xFF, 0xFC, 0x18}},
        {"an option the server offers is refused once",
         {0xFF, 0xFB, 0x01, 0xFF, 0xFB, 0x01, 0xFF, 0xFB, 0x2C}, {}, {0xFF, 0xFE, 0x01, 0xFF, 0xFE, 0x2C}},
        {"refusing the opening's offers needs no answer",
         {0xFF, 0xFE, 0x00, 0xFF, 0xFC, 0x03, 0xFF, 0xFE, 0x2C}, {}, {}, -1, -1, 0, 0, true, true},
        {"an agreed option turned off is acknowledged once",
         {0xFF, 0xFD, 0x00, 0xFF, 0xFE, 0x00, 0xFF, 0xFB, 0x03, 0xFF, 0xFC, 0x03, 0xFF, 0xFE, 0x00, 0xFF, 0xFC,
          0x03},
         {}, {0xFF, 0xFC, 0x00, 0xFF, 0xFE, 0x03}, -1, -1, 0, 0, false, true},
        // What ser2net 4.3's RFC 2217 accepter sent to the opening, then the
        // reply to an echo of FF: one refusal (its WILL ECHO), every setting
        // answered, a modem state notification.
        {"ser2net's answer to the opening",
         {0xFF, 0xFB, 0x03, 0xFF, 0xFD, 0x03, 0xFF, 0xFB, 0x01, 0xFF, 0xFE, 0x01, 0xFF, 0xFD, 0x00, 0xFF, 0xFB,
          0x00, 0xFF, 0xFD, 0x2C, 0xFF, 0xFD, 0x03, 0xFF, 0xFA, 0x2C, 0x6B, 0x00, 0xFF, 0xF0, 0xFF, 0xFA, 0x2C,
          0x65, 0x00, 0x00, 0x25, 0x80, 0xFF, 0xF0, 0xFF, 0xFA, 0x2C, 0x66, 0x08, 0xFF, 0xF0, 0xFF, 0xFA, 0x2C,
          0x67, 0x01, 0xFF, 0xF0, 0xFF, 0xFA, 0x2C, 0x68, 0x01, 0xFF, 0xF0, 0xFF, 0xFA, 0x2C, 0x69, 0x01, 0xFF,
          0xF0, 0x80, 0x00, 0xFF, 0xFF, 0x80},
         {0x80, 0x00, 0xFF, 0x80}, {0xFF, 0xFE, 0x01}, -1, 0x00, 1, 0x3E},
        {"commands without options carry nothing", {0xFF, 0xF1, 0x41, 0xFF, 0xF9, 0x42, 0xFF, 0xF0, 0x43},
         {0x41, 0x42, 0x43}, {}},
        {"a subnegotiation of another option is dropped",
         {0x10, 0xFF, 0xFA, 0x18, 0x00, 'V', 'T', '1', '0', '0', '-', 'L', 'O', 'N', 'G', 0xFF, 0xF0, 0x11},
         {0x10, 0x11}, {}},
        {"a subnegotiation cut short by a command",
         {0xFF, 0xFA, 0x2C, 0x6B, 0x30, 0xFF, 0xFD, 0x18, 0x55}, {0x55}, {0xFF, 0xFC, 0x18}, -1, 0x30, 1},
    };
    return cases;
}

void expect_case(const StreamCase& c, const Decoded& d) {
    EXPECT_EQ(d.data, c.data);
    EXPECT_EQ(d.answers, c.answers);
    if (c.line_state >= 0) {
        EXPECT_EQ(d.state.line_state, c.line_state);
    }
    if (c.modem_state >= 0) {
        EXPECT_EQ(d.state.modem_state, c.modem_state);
    }
    EXPECT_EQ(d.state.notifications, c.notifications);
    EXPECT_EQ(d.state.com_port_answers, c.com_port_answers);
    EXPECT_EQ(d.state.com_port_refused, c.com_port_refused);
    EXPECT_EQ(d.state.binary_refused, c.binary_refused);
}

TEST(TelnetDecode, TakesCommandsOutOfTheData) {
    for (const StreamCase& c : stream_cases()) {
        SCOPED_TRACE(c.name);
        expect_case(c, decode_in_reads(c.stream, {}));
    }
}

TEST(TelnetDecode, GivesTheSameWhereverOneReadEnds) {
    for (const StreamCase& c : stream_cases()) {
        for (size_t cut = 1; cut < c.stream.size(); ++cut) {
            SCOPED_TRACE(std::string(c.name) + ", read cut after byte " + std::to_string(cut));
            expect_case(c, decode_in_reads(c.stream, {cut}));
        }
    }
}

TEST(TelnetDecode, GivesTheSameReadByteByByte) {
    for (const StreamCase& c : stream_cases()) {
        SCOPED_TRACE(c.name);
        std::vector<size_t> cuts;
        for (size_t cut = 1; cut < c.stream.size(); ++cut) cuts.push_back(cut);
        expect_case(c, decode_in_reads(c.stream, cuts));
    }
}

// Every byte value, escaped and read back in reads cut anywhere: the
// doubling of one side is undone by the other, whatever the cut.
TEST(TelnetDecode, UndoesTheEscapeAcrossReads) {
    Bytes data;
    for (int value = 0; value < 256; ++value) data.push_back(static_cast<uint8_t>(value));
    data.insert(data.end(), {0xFF, 0xFF, 0x80, 0xFF});
    Bytes wire(2 * data.size());
    size_t consumed = 0;
    wire.resize(telnet_escape(data.data(), data.size(), wire.data(), wire.size(), &consumed));
    ASSERT_EQ(consumed, data.size());
    ASSERT_EQ(wire.size(), data.size() + 4);  // 4 FF bytes, each doubled
    for (size_t cut = 1; cut < wire.size(); ++cut) {
        SCOPED_TRACE(cut);
        const Decoded d = decode_in_reads(wire, {cut});
        ASSERT_EQ(d.data, data);
        ASSERT_TRUE(d.answers.empty());
    }
}

TEST(TelnetDecode, DecodesInPlace) {
    Bytes buffer = {0x80, 0xFF, 0xFF, 0xFF, 0xFA, 0x2C, 0x6B, 0x10, 0xFF, 0xF0, 0x00, 0x7F};
    TelnetState state;
    telnet_start(state);
    uint8_t answer[16];
    size_t answered = 0;
    const size_t n = telnet_decode(state, buffer.data(), buffer.size(), buffer.data(), answer, &answered);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + n), (Bytes{0x80, 0xFF, 0x00, 0x7F}));
    EXPECT_EQ(state.modem_state, 0x10);
}

// A new connection starts from nothing: no half command, no refusal
// already made.
TEST(TelnetDecode, StartForgetsTheLastConnection) {
    TelnetState state;
    telnet_start(state);
    const Bytes first = {0xFF, 0xFD, 0x18, 0xFF};
    uint8_t data[8], answer[8];
    size_t answered = 0;
    telnet_decode(state, first.data(), first.size(), data, answer, &answered);
    ASSERT_EQ(answered, 3u);
    telnet_start(state);
    const Bytes again = {0xFF, 0xFD, 0x18, 0x41};
    EXPECT_EQ(telnet_decode(state, again.data(), again.size(), data, answer, &answered), 1u);
    EXPECT_EQ(data[0], 0x41);
    EXPECT_EQ(Bytes(answer, answer + answered), (Bytes{0xFF, 0xFC, 0x18}));
}

}  // namespace
