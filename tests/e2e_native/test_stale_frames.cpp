// Whole frames of the wrong kind and replies that are not the request's, on
// a line held to 9600 baud: a stale frame ahead of a reply costs the call
// that took it and no later one; the resync is not fooled by card data that
// holds its echo's reply; a late reply on one of two readers stays with
// that reader; the status and check bytes get the short deadline.
#include <chrono>
#include <iostream>

#include "harness/network_lines.h"
#include "hex_bytes.h"
#include "stale_frame_plans.h"

using namespace e2e;
namespace plan = e2e::stale_plan;

namespace {

using Clock = std::chrono::steady_clock;

// The exports, as the plans call them.
struct Exports {
    int32_t rd_str(int32_t zone, int32_t address, int32_t count, unsigned char* buffer) {
        return ::rd_str(zone, address, count, buffer);
    }
    int32_t rd_asc(int32_t zone, int32_t address, int32_t count, char* text) {
        return ::rd_asc(zone, address, count, text);
    }
    int32_t wr_str(int32_t zone, int32_t address, int32_t count, const unsigned char* data) {
        return ::wr_str(zone, address, count, data);
    }
    int32_t csc_4442(int32_t device, int32_t length, const char* code) { return ::csc_4442(device, length, code); }
    int32_t inquire(int32_t device) { return ::inquire(device); }
    int32_t power_on() { return ::power_on(); }
    int32_t sele_card(int32_t type) { return ::sele_card(type); }
    void set_handle(void* handle) { g_hCom = handle; }
};

// A simulator's control channel as the plans use it.
struct PlanReader {
    SimulatedReader& sim;
    bool command(const std::string& line) {
        try {
            sim.control(line);
            return true;
        } catch (const std::exception& error) {
            std::cerr << line << ": " << error.what() << "\n";
            return false;
        }
    }
    std::optional<plan::FrameBytes> memory(uint32_t address, uint32_t length) {
        return test_hex::parse(sim.control_line("mem " + std::to_string(address) + " " + std::to_string(length)));
    }
};

void report(const plan::Outcome& outcome) {
    for (const std::string& note : outcome.notes) std::cout << note << "\n";
    EXPECT_EQ(outcome.wrong, std::vector<std::string>{});
}

SimOptions paced(const std::string& card) {
    SimOptions options;
    options.card = card;
    options.extra = {"--pace"};
    return options;
}

}  // namespace

// On each line the reader is reached by.
class StaleFrameTest : public LineTest {
protected:
    // A paced 24C64, powered and selected.
    void start_24c64() {
        start_reader_on_line(paced("24c64"));
        ASSERT_EQ(init_com(slot().index()), RC_OK);
        ASSERT_EQ(power_on(), RC_OK);
        ASSERT_EQ(sele_card(tavrix::CARD_24C64), RC_OK);
    }
};

TEST_P(StaleFrameTest, AStaleResultAheadOfTheFirstReadCostsThatReadOnly) {
    const struct {
        const char* what;
        plan::FrameBytes stale;
        bool as_text;
        uint32_t reads;
        int32_t first_result;
    } cases[] = {
        {"rd_str after a stale acknowledgement", plan::STALE_ACK, false, plan::STALE_READS, RC_LINK},
        {"rd_str after a stale result with a bad check", plan::STALE_BAD_RESULT, false, plan::STALE_READS, RC_VERIFY},
        {"rd_asc after a stale acknowledgement", plan::STALE_ACK, true, plan::STALE_TEXT_READS, RC_LINK},
    };
    ASSERT_NO_FATAL_FAILURE(start_24c64());
    PlanReader sim{reader()};
    Exports calls;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        report(plan::stale_frame_reads(calls, sim, c.stale, c.as_text, c.reads, c.first_result));
    }
}

TEST_P(StaleFrameTest, AWriteWhoseHeaderGotAStaleAcknowledgementSendsNoData) {
    start_reader_on_line(paced("4442"));
    ASSERT_EQ(init_com(slot().index()), RC_OK);
    PlanReader sim{reader()};
    Exports calls;
    report(plan::stale_ack_writes(calls, sim));
}

TEST_P(StaleFrameTest, CardDataHoldingTheEchoReplyDoesNotFoolTheResync) {
    ASSERT_NO_FATAL_FAILURE(start_24c64());
    PlanReader sim{reader()};
    Exports calls;
    report(plan::echo_reply_in_card_data(calls, sim));
}

// Natively as under Wine: a reply that stops after its lead or after its
// result byte fails a little over 100 ms after the last byte, not 1000 ms.
TEST_P(StaleFrameTest, StatusAndCheckBytesGetTheShortDeadline) {
    ASSERT_NO_FATAL_FAILURE(start_24c64());
    const struct {
        const char* fault;
        const char* what;
    } cases[] = {{"cut:1", "the status byte never comes"}, {"cut:3", "the check byte never comes"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reader().control(std::string("fault ") + c.fault);
        const Clock::time_point start = Clock::now();
        EXPECT_EQ(power_on(), RC_LINK);
        const long ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        EXPECT_GE(ms, static_cast<long>(tavrix::NEXT_BYTE_DEADLINE_MS));
        EXPECT_LT(ms, static_cast<long>(tavrix::FIRST_BYTE_DEADLINE_MS) / 2) << "the byte got the first byte's deadline";
        EXPECT_EQ(inquire(0), RC_INQUIRE_OK);
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, StaleFrameTest, ::testing::ValuesIn(every_line()),
                         [](const ::testing::TestParamInfo<Line>& info) { return line_name(info.param); });

// Two readers, each on its own port and handle; g_hCom switched between them.
class TwoReaderTest : public LibraryTest {
protected:
    void TearDown() override {
        g_hCom = second_handle_;
        close_com();
        g_hCom = first_handle_;
        LibraryTest::TearDown();
    }
    std::unique_ptr<PortSlot> second_slot_;
    std::unique_ptr<SimulatedReader> second_;
    void* first_handle_ = nullptr;
    void* second_handle_ = nullptr;
};

TEST_F(TwoReaderTest, ALateReplyOnOneReaderStaysWithThatReader) {
    const std::string card = "setmem 0 " + plan::packed_hex(plan::pattern(0, plan::TWO_READER_BYTES));
    start_reader(paced("24c64"));
    second_slot_ = std::make_unique<PortSlot>();
    second_ = std::make_unique<SimulatedReader>(*second_slot_, paced("24c64"));
    reader().control(card);
    second_->control(card);
    ASSERT_EQ(init_com(slot().index()), RC_OK);
    first_handle_ = g_hCom;
    ASSERT_EQ(power_on(), RC_OK);
    ASSERT_EQ(sele_card(tavrix::CARD_24C64), RC_OK);
    ASSERT_EQ(init_com(second_slot_->index()), RC_OK);
    second_handle_ = g_hCom;
    ASSERT_EQ(power_on(), RC_OK);
    ASSERT_EQ(sele_card(tavrix::CARD_24C64), RC_OK);

    PlanReader first{reader()};
    Exports calls;
    report(plan::late_reply_on_one_of_two(calls, first, first_handle_, second_handle_));
    // Reader 2's line never misbehaved: it saw no resynchronising echo.
    for (const std::string& request : second_->requests()) EXPECT_NE(request.substr(0, 5), "80 01") << request;
}
