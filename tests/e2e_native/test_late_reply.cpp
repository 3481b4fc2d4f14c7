// A reply that comes after the library stopped waiting for it, on a line
// held to 9600 baud: the library resynchronises before its next request, so
// no later read takes that reply for its own.
#include <chrono>
#include <iostream>

#include "harness/frame_record.h"
#include "harness/network_lines.h"
#include "line_plans.h"

using namespace e2e;
namespace plan = e2e::line_plan;

namespace {

using Clock = std::chrono::steady_clock;

struct Read {
    int32_t result = -1;
    long ms = 0;
    std::vector<uint8_t> buffer;
};

// Echoed before the reads, so that the resync's echo value is known.
constexpr uint8_t LAST_ECHO = 0x5C;

// The reads' caller buffer: the span and a tail that no read may touch.
constexpr size_t READ_BUFFER = plan::LATE_READ_BYTES + 16;

std::vector<uint8_t> as_left_by(const plan::FrameBytes& written) {
    std::vector<uint8_t> expected(READ_BUFFER, plan::SPAN_BUFFER_FILL);
    std::copy(written.begin(), written.end(), expected.begin());
    return expected;
}

}  // namespace

// Each delay on each line the reader is reached by.
class LateReplyTest : public LineFixture, public ::testing::WithParamInterface<std::tuple<uint32_t, Line>> {
protected:
    // A paced reader with a 24C64 whose pieces at the reads' addresses all differ.
    void start_card() {
        SimOptions options;
        options.card = "24c64";
        options.extra = {"--pace"};
        start_reader_on(std::get<1>(GetParam()), options);
        const uint32_t first = plan::LATE_FIRST_ADDRESS;
        const uint32_t length = plan::LATE_READS * plan::LATE_READ_BYTES;
        const std::string hex = plan::packed_hex(plan::pattern(first, length));
        reader().control("setmem " + std::to_string(first) + " " + hex);
        ASSERT_EQ(packed(reader().control_line("mem " + std::to_string(first) + " " + std::to_string(length))), hex);
        for (uint32_t a = 0; a < plan::LATE_READS; ++a)
            for (uint32_t b = a + 1; b < plan::LATE_READS; ++b)
                ASSERT_NE(plan::pattern(plan::late_read_address(a), plan::LATE_READ_BYTES),
                          plan::pattern(plan::late_read_address(b), plan::LATE_READ_BYTES))
                    << "pieces " << a << " and " << b << " must differ for the test to mean anything";
    }
};

TEST_P(LateReplyTest, TheFirstReadFailsAndEveryLaterReadGetsItsOwnBytes) {
    const uint32_t delay_ms = std::get<0>(GetParam());
    ASSERT_NO_FATAL_FAILURE(start_card());
    ASSERT_EQ(init_com(slot().index()), RC_OK);
    ASSERT_EQ(power_on(), RC_OK);
    ASSERT_EQ(sele_card(tavrix::CARD_24C64), RC_OK);
    ASSERT_EQ(chkcom(LAST_ECHO), RC_OK);
    reader().control("clear");
    reader().control("fault delay:" + std::to_string(delay_ms));

    std::vector<Read> reads(plan::LATE_READS);
    for (uint32_t i = 0; i < plan::LATE_READS; ++i) {
        Read& read = reads[i];
        read.buffer.assign(READ_BUFFER, plan::SPAN_BUFFER_FILL);
        const Clock::time_point start = Clock::now();
        read.result = rd_str(0, static_cast<int32_t>(plan::late_read_address(i)), plan::LATE_READ_BYTES,
                             read.buffer.data());
        read.ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    }
    for (uint32_t i = 0; i < plan::LATE_READS; ++i)
        std::cout << "delay " << delay_ms << " ms: read " << i << " returned " << reads[i].result << " after "
                  << reads[i].ms << " ms\n";

    // Whatever a read returns, success means the card's bytes at its own
    // address, and a failure leaves the buffer as it was.
    for (uint32_t i = 0; i < plan::LATE_READS; ++i) {
        const plan::FrameBytes own = plan::pattern(plan::late_read_address(i), plan::LATE_READ_BYTES);
        EXPECT_EQ(plan::packed_hex(reads[i].buffer),
                  plan::packed_hex(as_left_by(reads[i].result == RC_OK ? own : plan::FrameBytes{})))
            << "read " << i << " returned " << reads[i].result;
    }
    // The late reply's read gives up at the first-byte deadline; every later
    // read succeeds, read 1 after its resync, which waits only for the late
    // reply and its own echo and runs into no deadline.
    std::vector<int32_t> results, expected(plan::LATE_READS, RC_OK);
    for (const Read& read : reads) results.push_back(read.result);
    expected[0] = RC_LINK;
    EXPECT_EQ(results, expected);
    EXPECT_GE(reads[0].ms, static_cast<long>(tavrix::FIRST_BYTE_DEADLINE_MS));
    EXPECT_LT(reads[0].ms, static_cast<long>(tavrix::FIRST_BYTE_DEADLINE_MS + 300));
    EXPECT_LT(reads[1].ms, static_cast<long>(tavrix::FIRST_BYTE_DEADLINE_MS));

    // The late reply did come, and the resync's echo swallowed it.
    const std::vector<LineFrame> record = frame_record(reader());
    EXPECT_EQ(frames_of(record, 'H'), plan::late_reply_requests(LAST_ECHO));
    EXPECT_EQ(frames_of(record, 'R').size(), plan::late_reply_requests(LAST_ECHO).size());
    EXPECT_TRUE(frames_of(record, 'J').empty());
    EXPECT_EQ(inquire(0), RC_INQUIRE_OK);
}

INSTANTIATE_TEST_SUITE_P(ReplyDelays, LateReplyTest,
                         ::testing::Combine(::testing::ValuesIn(plan::LATE_DELAYS_MS), ::testing::ValuesIn(every_line())),
                         [](const ::testing::TestParamInfo<std::tuple<uint32_t, Line>>& info) {
                             return "Delay" + std::to_string(std::get<0>(info.param)) + "ms_" +
                                    line_name(std::get<1>(info.param));
                         });
