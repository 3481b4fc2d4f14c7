// tavrix-sim --relay between libtavrix.so and a second simulator that plays
// the real reader, with faults injected there over its control channel: the
// host gets what it gets from a reader on its own line, every byte passes
// both ways, and the relay's trace ties each reply to its request.
#include <unistd.h>

#include <optional>
#include <regex>

#include "harness/frame_record.h"
#include "harness/library_fixture.h"

using namespace e2e;

namespace {

// A trace line: the request number, if any, and what follows that column.
struct TraceLine {
    std::optional<uint32_t> seq;
    std::string text;
};

const std::regex TRACE_LINE(R"(^(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} )?\s*\d+\.\d{3} (#(\d+))?\s+(.*)$)");

std::vector<TraceLine> parse_trace(const std::string& text, bool wall_clock) {
    std::vector<TraceLine> lines;
    for (const std::string& line : lines_of(text)) {
        if (line.rfind("-- ", 0) == 0) continue;  // the header
        std::smatch m;
        if (!std::regex_match(line, m, TRACE_LINE)) {
            ADD_FAILURE() << "not a trace line: " << line;
            continue;
        }
        EXPECT_EQ(m[1].matched, wall_clock) << line;
        TraceLine parsed;
        if (m[3].matched) parsed.seq = static_cast<uint32_t>(std::stoul(m[3].str()));
        parsed.text = m[4].str();
        lines.push_back(parsed);
    }
    return lines;
}

// The bytes of every line that went one way, in line order.
std::vector<uint8_t> bytes_going(const std::vector<TraceLine>& lines, const std::string& direction) {
    std::vector<uint8_t> bytes;
    for (const TraceLine& line : lines) {
        if (line.text.rfind(direction, 0) != 0) continue;
        std::istringstream hex(line.text.substr(line.text.find("| ") + 2));
        for (std::string pair; hex >> pair;) bytes.push_back(static_cast<uint8_t>(std::stoul(pair, nullptr, 16)));
    }
    return bytes;
}

std::vector<uint8_t> bytes_of(const std::vector<LineFrame>& record, const std::string& directions) {
    std::vector<uint8_t> bytes;
    for (const LineFrame& frame : record)
        if (directions.find(frame.direction) != std::string::npos)
            bytes.insert(bytes.end(), frame.bytes.begin(), frame.bytes.end());
    return bytes;
}

// The numbers of the requests whose line starts with this.
std::vector<uint32_t> requests_named(const std::vector<TraceLine>& lines, const std::string& start) {
    std::vector<uint32_t> numbers;
    for (const TraceLine& line : lines)
        if (line.seq && line.text.rfind("host->reader " + start, 0) == 0) numbers.push_back(*line.seq);
    return numbers;
}

// What the reader sent back for request seq (its junk, reply or the note
// that none came), line by line.
std::vector<std::string> answer_to(const std::vector<TraceLine>& lines, uint32_t seq) {
    std::vector<std::string> answer;
    for (const TraceLine& line : lines)
        if (line.seq == seq && line.text.rfind("host->reader", 0) != 0) answer.push_back(line.text);
    return answer;
}

}  // namespace

class RelayTest : public LibraryTest {
protected:
    // The host's port is the relay's link; the second simulator sits on a
    // port of its own, which the relay opens as the reader's device. Two
    // ports are taken waiting, in index order, as a test that takes all
    // eight takes them: holding one while hunting for any other could wait
    // for that test for ever, and it for this one.
    void start_relay(std::vector<std::string> extra = {}) {
        slot_ = std::make_unique<PortSlot>(6);
        reader_slot_ = std::make_unique<PortSlot>(7);
        reader_ = std::make_unique<SimulatedReader>(*reader_slot_);
        trace_ = scratch("relay.trace");
        std::vector<std::string> args = {"--relay", port_path(reader_slot_->index()), "--link",
                                         port_path(slot_->index()), "--trace-file", trace_};
        args.insert(args.end(), extra.begin(), extra.end());
        relay_ = start_simulator(simulator_program(), args, scratch("relay.err"));
    }
    void TearDown() override {
        close_com();
        relay_.reset();
        reader_.reset();
        reader_slot_.reset();
        LibraryTest::TearDown();
    }
    // The trace once the reader's last reply is in it: the relay passes a
    // byte on before it traces it, so the host may have it a moment sooner.
    std::vector<TraceLine> settled_trace(const std::vector<LineFrame>& record, bool wall_clock = false) {
        const std::vector<uint8_t> replies = bytes_of(record, "R");
        for (int i = 0; i < 200; ++i) {
            if (bytes_going(parse_trace(file_text(trace_), wall_clock), "reader->host") == replies) break;
            usleep(10000);
        }
        return parse_trace(file_text(trace_), wall_clock);
    }

    std::unique_ptr<PortSlot> reader_slot_;
    std::unique_ptr<Background> relay_;
    std::string trace_;
};

TEST_F(RelayTest, EveryBrokenReplyReachesTheHostAndTheTraceTiesItToItsRequest) {
    const struct {
        const char* fault;
        int32_t result;
        std::vector<std::string> answer;
    } cases[] = {
        {"pass", RC_OK, {"reader->host data reply       check ok   8 bytes | 80 00 A2 13 10 91 FF FF FF FF 2D"}},
        {"silent", RC_LINK, {"-- no reply before the next request"}},
        {"badcheck", RC_VERIFY, {"reader->host data reply       check BAD  8 bytes | 80 00 A2 13 10 91 FF FF FF FF 2E"}},
        {"cut:5", RC_LINK, {"reader->host data reply       cut        5 of 11 bytes came | 80 00 A2 13 10"}},
        {"status2", RC_LINK,
         {"reader->host bad status 0x02  check ok   11 bytes, length unknown | 80 02 A2 13 10 91 FF FF FF FF 2B"}},
        {"junk:FF00", RC_LINK,
         {"reader->host junk                        2 bytes discarded | FF 00",
          "reader->host data reply       check ok   8 bytes | 80 00 A2 13 10 91 FF FF FF FF 2D"}},
        {"badlead", RC_LINK, {"reader->host junk                        11 bytes discarded | 81 00 A2 13 10 91 FF FF FF FF 2D"}},
        {"result:0x21", 0x21, {"reader->host result 0x21      check ok   forced result | 80 01 21 5D"}},
    };
    start_relay();
    ASSERT_EQ(init_com(slot().index()), RC_OK);
    ASSERT_EQ(power_on(), RC_OK);
    ASSERT_EQ(sele_card(42), RC_OK);
    for (const auto& c : cases) {
        // Aimed at the read: the resync's echo before the next call passes.
        if (std::string(c.fault) != "pass") reader().control(std::string("fault ") + c.fault + " on READ");
        unsigned char data[8];
        EXPECT_EQ(rd_str(0, 0, 8, data), c.result) << c.fault;
        EXPECT_EQ(hand_shake(), RC_OK) << "after " << c.fault;
    }
    const std::vector<LineFrame> record = frame_record(reader());
    const std::vector<TraceLine> trace = settled_trace(record);
    EXPECT_EQ(bytes_going(trace, "host->reader"), bytes_of(record, "HJ"));
    EXPECT_EQ(bytes_going(trace, "reader->host"), bytes_of(record, "R"));

    const std::vector<uint32_t> reads = requests_named(trace, "READ             check ok   zone 0 address 0x0000 count 8");
    ASSERT_EQ(reads.size(), std::size(cases));
    for (size_t i = 0; i < reads.size(); ++i)
        EXPECT_EQ(answer_to(trace, reads[i]), cases[i].answer) << cases[i].fault << ", request #" << reads[i];
}

// Faults switched on and off, and one aimed at the second read from now;
// the trace with the wall clock.
TEST_F(RelayTest, FaultsSwitchedAtRunTimeShowThroughTheRelay) {
    start_relay({"--trace-wall-clock"});
    ASSERT_EQ(init_com(slot().index()), RC_OK);
    ASSERT_EQ(power_on(), RC_OK);
    unsigned char data[4];
    reader().control("fault on badcheck");
    EXPECT_EQ(rd_str(0, 0, 4, data), RC_VERIFY);
    EXPECT_EQ(rd_str(0, 0, 4, data), RC_VERIFY);
    reader().control("fault off badcheck");
    reader().control("fault silent on READ#2");
    EXPECT_EQ(rd_str(0, 0, 4, data), RC_OK);
    EXPECT_EQ(std::vector<unsigned char>(data, data + 4), (std::vector<unsigned char>{0xA2, 0x13, 0x10, 0x91}));
    EXPECT_EQ(rd_str(0, 0, 4, data), RC_LINK);
    EXPECT_EQ(rd_str(0, 0, 4, data), RC_OK);

    const std::vector<LineFrame> record = frame_record(reader());
    const std::vector<TraceLine> trace = settled_trace(record, true);
    const std::vector<uint32_t> reads = requests_named(trace, "READ ");
    ASSERT_EQ(reads.size(), 5u);
    const std::string bad = "reader->host data reply       check BAD  4 bytes | 80 00 A2 13 10 91 2A";
    const std::string good = "reader->host data reply       check ok   4 bytes | 80 00 A2 13 10 91 29";
    const std::vector<std::vector<std::string>> answers = {
        {bad}, {bad}, {good}, {"-- no reply before the next request"}, {good}};
    for (size_t i = 0; i < reads.size(); ++i) EXPECT_EQ(answer_to(trace, reads[i]), answers[i]) << "read " << i;
    // The resync after the lost reply is the next request, an echo.
    EXPECT_EQ(requests_named(trace, "ECHO").front(), reads[3] + 1);
}
