// The relay's analyser on a fake clock: how it cuts the reader's bytes into
// replies, ties each to its request, and traces both directions.
#include <gtest/gtest.h>

#include <sstream>

#include "card_factory.h"
#include "reader.h"
#include "relay.h"
#include "sim_reader_driver.h"
#include "tavrix_protocol.h"

namespace tavrix::sim {
namespace {

constexpr Micros MS = MICROS_PER_MS;
const Bytes ECHO_1E{0x80, 0x01, 0x1E, 0x60};
const Bytes ECHO_REPLY{0x80, 0x00, 0x1E, 0x61};
const Bytes POWER_ON{0x80, 0x03, 0x00, 0x7C};
const Bytes POWER_OK{0x80, 0x01, 0x00, 0x7E};
const Bytes READ_4{0x80, 0x08, 0x00, 0x00, 0x00, 0x04, 0x73};
const Bytes READ_4_REPLY{0x80, 0x00, 0xA2, 0x13, 0x10, 0x91, 0x29};

class RelayTest : public ::testing::Test {
protected:
    void host(const Bytes& bytes, Micros now) { relay.from_host(bytes.data(), bytes.size(), now); }
    void reader(const Bytes& bytes, Micros now) { relay.from_reader(bytes.data(), bytes.size(), now); }
    // The trace without the time column.
    std::vector<std::string> lines() {
        std::istringstream in(trace.str());
        std::vector<std::string> all;
        for (std::string l; std::getline(in, l);) all.push_back(l.substr(11));
        return all;
    }

    std::ostringstream trace;
    Relay relay{Tracer(&trace)};
};

TEST_F(RelayTest, AReplyInPiecesIsOneLineTiedToItsRequest) {
    host(POWER_ON, 0);
    reader({0x80, 0x01}, 1 * MS);
    reader({0x00, 0x7E}, 3 * MS);
    host(READ_4, 10 * MS);
    reader(Bytes(READ_4_REPLY.begin(), READ_4_REPLY.begin() + 3), 11 * MS);
    EXPECT_EQ(relay.next_deadline(), 11 * MS + Relay::CUT_US);
    reader(Bytes(READ_4_REPLY.begin() + 3, READ_4_REPLY.end()), 12 * MS);
    EXPECT_FALSE(relay.next_deadline());
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "#1      host->reader POWER            check ok   on | 80 03 00 7C",
                           "#1      reader->host result 0x00      check ok   ok | 80 01 00 7E",
                           "#2      host->reader READ             check ok   zone 0 address 0x0000 count 4 | 80 08 00 00 00 04 73",
                           "#2      reader->host data reply       check ok   4 bytes | 80 00 A2 13 10 91 29",
                       }));
    // A reply's time is that of its last byte.
    EXPECT_EQ(trace.str().substr(trace.str().find('\n') + 1, 11), "     3.000 ");
}

// Each case: the reader's bytes after an echo request at 0, and the lines
// they make once the line has been quiet for a second.
TEST_F(RelayTest, BrokenRepliesAreTracedAsTheyCame) {
    const struct {
        const char* name;
        Bytes from_reader;
        std::vector<std::string> reply_lines;
    } cases[] = {
        {"bad check", {0x80, 0x00, 0x1E, 0x62},
         {"#1      reader->host data reply       check BAD  1 bytes | 80 00 1E 62"}},
        {"cut", {0x80, 0x00, 0x1E}, {"#1      reader->host data reply       cut        3 of 4 bytes came | 80 00 1E"}},
        {"lead only", {0x80}, {"#1      reader->host reply            cut        only the lead came | 80"}},
        {"junk first", {0xFF, 0x00, 0x80, 0x00, 0x1E, 0x61},
         {"#1      reader->host junk                        2 bytes discarded | FF 00",
          "#1      reader->host data reply       check ok   1 bytes | 80 00 1E 61"}},
        {"bad lead", {0x81, 0x00, 0x1E, 0x61}, {"#1      reader->host junk                        4 bytes discarded | 81 00 1E 61"}},
        {"bad status", {0x80, 0x02, 0x1E, 0x5F},
         {"#1      reader->host bad status 0x02  check ok   4 bytes, length unknown | 80 02 1E 5F"}},
        {"result for an echo", {0x80, 0x01, 0x21, 0x5D},
         {"#1      reader->host result 0x21      check ok   forced result | 80 01 21 5D"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        trace.str("");
        relay = Relay(Tracer(&trace));
        host(ECHO_1E, 0);
        reader(c.from_reader, 1 * MS);
        relay.advance(1000 * MS);
        std::vector<std::string> expected = {"#1      host->reader ECHO             check ok   value 0x1E | 80 01 1E 60"};
        expected.insert(expected.end(), c.reply_lines.begin(), c.reply_lines.end());
        EXPECT_EQ(lines(), expected);
        EXPECT_FALSE(relay.next_deadline());
    }
}

// A reply that stops part-way ends after CUT_US, or at once when the host
// writes again; one of unknown length after the short quiet.
TEST_F(RelayTest, AnUnfinishedReplyEndsWhenTheLineIsQuietOrTheHostWrites) {
    host(READ_4, 0);
    reader({0x80, 0x00, 0xA2}, 1 * MS);
    relay.advance(1 * MS + Relay::CUT_US - 1);
    EXPECT_EQ(lines().size(), 1u);
    relay.advance(1 * MS + Relay::CUT_US);
    ASSERT_EQ(lines().size(), 2u);
    EXPECT_EQ(lines()[1], "#1      reader->host data reply       cut        3 of 7 bytes came | 80 00 A2");

    host(READ_4, 1000 * MS);
    reader({0x80, 0x00, 0xA2, 0x13}, 1001 * MS);
    host(ECHO_1E, 1050 * MS);
    ASSERT_EQ(lines().size(), 5u);
    EXPECT_EQ(lines()[3], "#2      reader->host data reply       cut        4 of 7 bytes came | 80 00 A2 13");
    EXPECT_EQ(lines()[4].substr(0, 20), "#3      host->reader");

    // A data reply to a request that gets none has no length to wait for.
    host(POWER_ON, 2000 * MS);
    reader({0x80, 0x00, 0x00, 0x7F}, 2001 * MS);
    EXPECT_EQ(relay.next_deadline(), 2001 * MS + Relay::QUIET_US);
    relay.advance(2001 * MS + Relay::QUIET_US);
    EXPECT_EQ(lines().back(), "#4      reader->host data reply       check ok   4 bytes, length unknown | 80 00 00 7F");
}

TEST_F(RelayTest, ARequestWithoutAReplyIsNotedWhenTheNextOneComes) {
    host(ECHO_1E, 0);
    host(ECHO_1E, 1000 * MS);
    reader(ECHO_REPLY, 1001 * MS);
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "#1      host->reader ECHO             check ok   value 0x1E | 80 01 1E 60",
                           "#1      -- no reply before the next request",
                           "#2      host->reader ECHO             check ok   value 0x1E | 80 01 1E 60",
                           "#2      reader->host data reply       check ok   1 bytes | 80 00 1E 61",
                       }));
}

// The data phase is read with its header, as the simulator reads it; the
// host's junk has no number; a reply before any request none either.
TEST_F(RelayTest, DataPhasesHostJunkAndEarlyBytes) {
    reader(POWER_OK, 0);
    host({0x12, 0x34}, 10 * MS);
    host({0x80, 0x0A, 0x40, 0x00, 0x00, 0x01, 0x34}, 11 * MS);
    reader(POWER_OK, 12 * MS);
    host({0x80, 0x00, 0xAB, 0xD4}, 13 * MS);
    reader(POWER_OK, 14 * MS);
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "        reader->host result 0x00      check ok   ok | 80 01 00 7E",
                           "        host->reader junk                        2 bytes discarded | 12 34",
                           "#1      host->reader WRITE            check ok   zone 0 address 0x0040 count 1 | 80 0A 40 00 00 01 34",
                           "#1      reader->host result 0x00      check ok   ok | 80 01 00 7E",
                           "#2      host->reader DATA             check ok   1 bytes for WRITE | 80 00 AB D4",
                           "#2      reader->host result 0x00      check ok   ok | 80 01 00 7E",
                       }));
}

// The relay expects of a data reply the length that the simulated reader
// gives it: both follow the one rule in the protocol header.
TEST(RelayReplyLength, MatchesTheSimulatedReadersDataReplies) {
    Reader reader(make_card("4442"));
    ReaderDriver driver(reader);
    ASSERT_EQ(driver.power_on(), 0);
    const struct {
        uint8_t command;
        Bytes data;
    } requests[] = {
        {CMD_ECHO, {0x5A}},
        {CMD_HANDSHAKE, {0x5A, 0xA5, 0x3C, 0xC3}},
        {CMD_READ, address_block(0, 0, 1)},
        {CMD_READ, address_block(0, 0, 64)},
        {CMD_READ, address_block(0, 1, 32)},
        {CMD_READ_PROTECT, address_block(0, 0, 0)},
        {CMD_READ_PROTECT, address_block(4, 0, 7)},
        {CMD_READ_SECURITY, {0, 0, 0, 4}},
        {CMD_READ_SECURITY, {0, 0, 0, 2}},
    };
    for (const auto& r : requests) {
        SCOPED_TRACE(command_name(r.command) + " " + std::to_string(r.data.size() > 3 ? r.data[3] : 0));
        const Bytes reply = driver.send(r.command, r.data);
        ASSERT_EQ(reply[1], REPLY_DATA);
        EXPECT_EQ(static_cast<int>(reply.size()) - 3, reply_data_length(r.command, r.data.data()));
    }
    for (uint8_t command : {CMD_SELECT, CMD_POWER, CMD_BEEP, CMD_WRITE, CMD_ERASE, CMD_CHECK_CODE, CMD_FUSE})
        EXPECT_EQ(reply_data_length(command, Bytes(4, 1).data()), -1) << command_name(command);
}

}  // namespace
}  // namespace tavrix::sim
