// The frame log on the fake port and clock: its lines, the codes it hides,
// when it is opened, and that a log which fails changes no call.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "link_fixture.h"
#include "tavrix_frame_text.h"

using namespace tavrix;
using fake::Bytes;

namespace {

// SetUp puts this target name into LOG_VARIABLE, and the tests read the log back under the same
// name. Both ends must agree, or a test would look into a log that the library did not write.
constexpr const char* LOG = "host.log";

// A line without its head (time, process id, thread id).
std::string event_of(const std::string& line) {
    const size_t tid = line.find("  tid ");
    if (tid == std::string::npos) return line;
    const size_t end = line.find("  ", tid + 6);
    return end == std::string::npos ? line : line.substr(end + 2);
}

// Keeps the order of the log and drops the heads, so tests can compare events without fixing times
// or ids. Tests about the head itself read fake::log_lines directly.
std::vector<std::string> events_of(const std::string& target) {
    std::vector<std::string> events;
    for (const std::string& line : fake::log_lines(target)) events.push_back(event_of(line));
    return events;
}

// The lines an open of COM1 writes to a new log, codes hidden.
const std::vector<std::string> OPENING = {
    "-- log opened; times in ms since this line",
    "-- codes and keys are written as ** (TAVRIX_LOG_SECRETS=1 shows them)",
    "-- COM1: COM1 (built in)",
    "init_com(port 0) = 0",
};

class FrameLogTest : public LinkTest {
protected:
    // Several tests call this again inside a loop to start each case from a renewed port. The log
    // setting follows the base SetUp because it belongs to the port that the base has just
    // prepared, and it must be in place before a test opens COM1, since an open is what reads it.
    void SetUp() override {
        LinkTest::SetUp();
        port().settings[LOG_VARIABLE] = LOG;
    }
    // COM1 opened with the log on; the events since then.
    void open_logged() {
        ASSERT_EQ(init_com(0), RC_OK);
        opened_ = events_of(LOG).size();
    }
    // Reads the whole log anew and cuts off the first opened_ events. The log must not have become
    // shorter since open_logged, or the start of the range would lie behind its end.
    std::vector<std::string> events_since_open() {
        std::vector<std::string> all = events_of(LOG);
        return std::vector<std::string>(all.begin() + static_cast<long>(opened_), all.end());
    }
    size_t opened_ = 0;
};

// Two things are fixed here to the last character: the head of each line and the padding of the
// frame columns. The final byte of a frame is the inverted low byte of the sum before it: 80+08+04
// is 8C, which gives 73, and 80+A2+13+10+91 is 1D6, which gives 29.
TEST_F(FrameLogTest, AReadShowsItsCallItsFramesAndTheMillisecondsSinceTheOpen) {
    // A start value far from zero shows that times are counted from the opening of the log: 50000
    // on the clock is printed as 0 ms.
    port().now = 50000;
    port().step = 2;
    ASSERT_EQ(init_com(0), RC_OK);
    port().answer(fake::data_reply({0xA2, 0x13, 0x10, 0x91}), 5);
    unsigned char data[4];
    ASSERT_EQ(rd_str(0, 0, 4, data), RC_OK);
    const std::vector<std::string> expected = {
        "       0 ms  pid 4242  tid 4243  -- log opened; times in ms since this line",
        "       0 ms  pid 4242  tid 4243  -- codes and keys are written as ** (TAVRIX_LOG_SECRETS=1 shows them)",
        "       0 ms  pid 4242  tid 4243  -- COM1: COM1 (built in)",
        "       0 ms  pid 4242  tid 4243  init_com(port 0) = 0",
        "       2 ms  pid 4242  tid 4243  host->reader READ             check ok   zone 0 address 0x0000 count 4 | "
        "80 08 00 00 00 04 73",
        "      20 ms  pid 4242  tid 4243  reader->host data reply       check ok   4 bytes | 80 00 A2 13 10 91 29",
        "      20 ms  pid 4242  tid 4243  rd_str(zone 0, addr 0x0000, len 4) = 0",
    };
    EXPECT_EQ(fake::log_lines(LOG), expected);
}

TEST_F(FrameLogTest, EachLineCarriesTheCallersProcessAndThread) {
    port().process_id = 77;
    // 4000000000 is above 2147483647, the largest signed 32-bit value, so an id printed as signed
    // would come out negative and the search below would fail.
    port().thread_id = 4000000000u;
    ASSERT_EQ(init_com(0), RC_OK);
    // The thread changes after the open. The last line must carry 12 while the first keeps the old
    // id, which shows that the id is taken per line and not once when the log opens.
    port().thread_id = 12;
    port().answer(fake::result_reply(0));
    ASSERT_EQ(power_on(), RC_OK);
    const std::vector<std::string> lines = fake::log_lines(LOG);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.front().find(" ms  pid 77  tid 4000000000  "), std::string::npos) << lines.front();
    EXPECT_NE(lines.back().find(" ms  pid 77  tid 12  power_on() = 0"), std::string::npos) << lines.back();
}

// One row of the table below: script prepares the port's answers, call makes the library call, and
// result and events say what must come of it. The events begin after the open, so a row lists its
// own frames, notes and closing call line.
struct FailedReply {
    const char* name;
    std::function<void(fake::Port&)> script;
    std::function<int32_t()> call;
    int32_t result;
    std::vector<std::string> events;
};

// Lies at namespace scope so that the lambdas in the table can use it without a capture. The rows
// read at most 8 bytes into it, and its content is not checked.
unsigned char read_buffer[64];

TEST_F(FrameLogTest, FailedRepliesShowWhatCameAndTheDeadlineThatPassed) {
    const FailedReply cases[] = {
        {"silent reader", [](fake::Port& p) { p.no_answer(); }, [] { return power_on(); }, RC_LINK,
         {"host->reader POWER            check ok   on | 80 03 00 7C", "-- no reply within 1000 ms",
          "power_on() = 4"}},
        {"wrong check byte", [](fake::Port& p) { p.answer(fake::with_wrong_check(fake::result_reply(0))); },
         [] { return power_on(); }, RC_VERIFY,
         {"host->reader POWER            check ok   on | 80 03 00 7C",
          "reader->host result 0x00      check BAD  | 80 01 00 7F",
          "-- the next request waits for a quiet line first", "power_on() = 10"}},
        {"reply cut short", [](fake::Port& p) { p.answer({0x80, 0x00, 0xA2, 0x13}); },
         [] { return rd_str(0, 0x0102, 4, read_buffer); }, RC_LINK,
         {"host->reader READ             check ok   zone 0 address 0x0102 count 4 | 80 08 02 01 00 04 70",
          "reader->host data reply       cut        4 of 7 bytes came | 80 00 A2 13", "-- no further byte within 100 ms",
          "rd_str(zone 0, addr 0x0102, len 4) = 4"}},
        {"wrong lead", [](fake::Port& p) { p.answer({0x12, 0x01, 0x00}); }, [] { return power_on(); }, RC_LINK,
         {"host->reader POWER            check ok   on | 80 03 00 7C", "reader->host bad lead 0x12               | 12",
          "power_on() = 4"}},
        {"wrong status", [](fake::Port& p) { p.answer({0x80, 0x02, 0x00, 0x7D}); }, [] { return power_on(); },
         RC_LINK,
         {"host->reader POWER            check ok   on | 80 03 00 7C",
          "reader->host bad status 0x02             2 bytes, length unknown | 80 02", "power_on() = 4"}},
        {"refusal of a read", [](fake::Port& p) { p.answer(fake::result_reply(0x55)); },
         [] { return rd_str(1, 0x20, 8, read_buffer); }, 0x55,
         {"host->reader READ             check ok   zone 1 address 0x0020 count 8 | 80 08 20 00 01 08 4E",
          "reader->host result 0x55      check ok   | 80 01 55 29",
          "-- the next request waits for a quiet line first", "rd_str(zone 1, addr 0x0020, len 8) = 85 (reader result 0x55)"}},
        {"an acknowledgement with more behind it",
         [](fake::Port& p) { p.answer({0x80, 0x01, 0x00, 0x7E, 0x80, 0x01, 0x00, 0x7E}); },
         [] { return wr_str(0, 0x40, 1, read_buffer); }, RC_LINK,
         {"host->reader WRITE            check ok   zone 0 address 0x0040 count 1 | 80 0A 40 00 00 01 34",
          "reader->host result 0x00      check ok   | 80 01 00 7E",
          "reader->host junk                        1 bytes discarded after the acknowledgement | 80",
          "-- the next request waits for a quiet line first", "wr_str(zone 0, addr 0x0040, len 1) = 4"}},

        {"data where a result was due", [](fake::Port& p) { p.answer(fake::data_reply({0x00})); },
         [] { return power_on(); }, RC_LINK,
         {"host->reader POWER            check ok   on | 80 03 00 7C",
          "reader->host data reply       check ok   1 bytes | 80 00 00 7F",
          "-- a data reply where a result reply was due: the rest may follow", "power_on() = 4"}},
        {"junk before the request",
         [](fake::Port& p) {
             p.waiting({0x12, 0x34});
             p.answer(fake::result_reply(0));
         },
         [] { return power_on(); }, RC_OK,
         {"reader->host junk                        2 bytes discarded before the request | 12 34",
          "host->reader POWER            check ok   on | 80 03 00 7C",
          "reader->host result 0x00      check ok   | 80 01 00 7E", "power_on() = 0"}},
        {"write refused", [](fake::Port& p) { p.fail_writes = 1; }, [] { return power_on(); }, RC_LINK,
         {"host->reader POWER            check ok   on | 80 03 00 7C",
          "-- the system refused the write: denied by the fake (error 5)", "power_on() = 4"}},
    };
    for (const FailedReply& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        open_logged();
        c.script(port());
        EXPECT_EQ(c.call(), c.result);
        EXPECT_EQ(events_since_open(), c.events);
    }
}

// After a reply that did not come, the next call first sends an echo request with value 1 and
// reads on until the matching data reply arrives. Without this step the late "80 01 00 7E" would
// pass as the acknowledgement of the second power_on, and each later reply would belong to the
// call before it.
TEST_F(FrameLogTest, AResynchronisationShowsItsEchoAndWhatItDiscarded) {
    open_logged();
    port().no_answer();
    ASSERT_EQ(power_on(), RC_LINK);
    // The late reply, then the echo's, then the answer to the call.
    port().answer({0x80, 0x01, 0x00, 0x7E, 0x80, 0x00, 0x01, 0x7E});
    // Answers are used up one per request: the eight bytes above serve the echo request, and this
    // one serves the power request that follows once the line is in step again.
    port().answer(fake::result_reply(0));
    ASSERT_EQ(power_on(), RC_OK);
    const std::vector<std::string> expected = {
        "host->reader POWER            check ok   on | 80 03 00 7C",
        "-- no reply within 1000 ms",
        "power_on() = 4",
        "-- the last reply did not come whole: resynchronising the line",
        "host->reader ECHO             check ok   value 0x01 | 80 01 01 7D",
        "reader->host junk                        4 bytes discarded while resynchronising | 80 01 00 7E",
        "reader->host data reply       check ok   1 bytes | 80 00 01 7E",
        "-- line resynchronised",
        "host->reader POWER            check ok   on | 80 03 00 7C",
        "reader->host result 0x00      check ok   | 80 01 00 7E",
        "power_on() = 0",
    };
    EXPECT_EQ(events_since_open(), expected);
}

TEST_F(FrameLogTest, AResynchronisationThatFindsNoEchoSaysWhichDeadlinePassed) {
    open_logged();
    port().no_answer();
    ASSERT_EQ(power_on(), RC_LINK);
    port().no_answer();  // the echo
    ASSERT_EQ(power_on(), RC_LINK);
    const std::vector<std::string> events = events_since_open();
    ASSERT_FALSE(events.empty());
    // The last event is the call line, so the reason for the failure stands one before it. It
    // names the deadline after the last byte, because the search for the echo may read other bytes
    // first.
    EXPECT_EQ(events[events.size() - 2],
              "-- no resynchronising echo within 1000 ms of the last byte: the call fails, the line stays unsure");
}

// A call that sends a code or key, with what its log must show or hide. The secret is given as the
// bytes on the line, whatever form the call takes: the text "a1b2" and the first two bytes of
// RAW_CODE both become A1 B2.
struct SecretCall {
    const char* name;
    std::function<int32_t()> call;
    Bytes secret;          // the code or key bytes sent
    const char* argument;  // the call line's argument word before them
};

// Present the code with every acknowledgement 0.
std::vector<std::string> logged_secret_call(fake::Port& p, const SecretCall& c) {
    for (int i = 0; i < 2; ++i) p.answer(fake::result_reply(0));
    EXPECT_EQ(c.call(), RC_OK);
    return events_of(LOG);
}

// Writes bytes in the form of the log's frame dump, such as "A1 B2 C3". The buffer of 4 holds the
// separating space, two digits and the terminating null, so no byte value can overrun it.
std::string spaced(const Bytes& bytes) {
    std::string text;
    for (uint8_t b : bytes) {
        char pair[4];
        std::snprintf(pair, sizeof pair, "%s%02X", text.empty() ? "" : " ", b);
        text += pair;
    }
    return text;
}

// The hidden counterpart of spaced: each byte becomes a pair of stars with the same spacing, so
// stars(3) is "** ** **" and the number of bytes stays visible.
std::string stars(size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += i == 0 ? "**" : " **";
    return text;
}

// The size is compared first because the subtraction is unsigned: with a text shorter than the
// ending it would wrap to a huge position and compare would throw.
bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

const unsigned char RAW_CODE[3] = {0xA1, 0xB2, 0xC3};

// Covers calls that take hex text as well as raw bytes, each run with secrets hidden and shown.
// The hidden run checks three places: the data frame, the call's argument and the log as a whole.
TEST_F(FrameLogTest, CodesAndKeysAreStarsInFramesAndArgumentsUnlessSecretsAreShown) {
    const SecretCall cases[] = {
        {"chk_sc", [] { return chk_sc(0, 3, "A1B2C3"); }, {0xA1, 0xB2, 0xC3}, "code"},
        {"chk_sc_str", [] { return chk_sc_str(0, 3, RAW_CODE); }, {0xA1, 0xB2, 0xC3}, "code"},
        {"chk_erk", [] { return chk_erk(1, 2, "a1b2"); }, {0xA1, 0xB2}, "key"},
        {"chk_erk_str", [] { return chk_erk_str(1, 2, RAW_CODE); }, {0xA1, 0xB2}, "key"},
        {"cpwr_asc", [] { return cpwr_asc(2, 0x130, 2, "A1B2"); }, {0xA1, 0xB2}, "code"},
        {"cpwr_str", [] { return cpwr_str(2, 0x130, 3, RAW_CODE); }, {0xA1, 0xB2, 0xC3}, "code"},
        {"wr_sc", [] { return wr_sc("A1B2C3"); }, {0xA1, 0xB2, 0xC3}, "code"},
        {"wr_sc_str", [] { return wr_sc_str(RAW_CODE); }, {0xA1, 0xB2, 0xC3}, "code"},
        {"csc_4442", [] { return csc_4442(TAVRIX_DEVICE_HANDLE, 3, "A1B2C3"); }, {0xA1, 0xB2, 0xC3}, "code"},
        {"wsc_4442", [] { return wsc_4442(TAVRIX_DEVICE_HANDLE, 3, "A1B2C3"); }, {0xA1, 0xB2, 0xC3}, "code"},
    };
    for (const SecretCall& c : cases) {
        for (bool shown : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (shown ? " shown" : " hidden"));
            SetUp();
            // Set before open_logged, because the environment is read at an open; a later change
            // would leave the codes hidden for this run.
            if (shown) port().settings[LOG_SECRETS_VARIABLE] = "1";
            open_logged();
            const std::vector<std::string> events = logged_secret_call(port(), c);
            ASSERT_GE(events.size(), 3u);
            // Counted from the end: the call line is last, the reply to the data frame stands
            // before it, and the data frame itself is third from last. The size check above keeps
            // this index in range.
            const std::string& data_line = events[events.size() - 3];
            const std::string& call_line = events.back();
            const Bytes frame = fake::request(CMD_DATA, c.secret);
            // The bytes 80 00, lead and command, stay readable, while everything after them is
            // hidden. That is one pair of stars more than the secret has bytes, because the check
            // byte is made from their sum and would tell something about the code. A three-byte
            // code therefore ends in four pairs.
            EXPECT_TRUE(ends_with(data_line, "| 80 00 " + (shown ? spaced(Bytes(frame.begin() + 2, frame.end()))
                                                                 : stars(c.secret.size() + 1))))
                << data_line;
            const std::string argument =
                std::string(c.argument) + " " + (shown ? spaced(c.secret) : stars(c.secret.size()));
            EXPECT_NE(call_line.find(argument + ") = 0"), std::string::npos) << call_line;
            if (!shown) {
                const std::string log = port().log_files[LOG];
                // Searches the whole text of the log, so a code that slipped into some other line
                // is found too. Two neighbouring bytes are looked for because the digits of a
                // single one could appear by chance.
                EXPECT_EQ(log.find(spaced({c.secret[0], c.secret[1]})), std::string::npos) << log;
            }
        }
    }
}

TEST_F(FrameLogTest, OnlyTheExactValueOneShowsSecrets) {
    const struct {
        const char* value;
        bool shown;
    } values[] = {{"1", true}, {"10", false}, {"1x", false}, {"11", false}, {" 1", false},
                  {"0", false}, {"yes", false}, {"1234567", false}};
    for (const auto& v : values) {
        SCOPED_TRACE(std::string("TAVRIX_LOG_SECRETS=") + v.value);
        SetUp();
        port().settings[LOG_SECRETS_VARIABLE] = v.value;
        open_logged();
        port().answer(fake::result_reply(0));
        port().answer(fake::result_reply(0));
        ASSERT_EQ(chk_sc_str(0, 3, RAW_CODE), RC_OK);
        const std::string log = port().log_files[LOG];
        EXPECT_EQ(log.find("code A1 B2 C3") != std::string::npos, v.shown) << log;
        EXPECT_EQ(log.find("codes and keys are shown") != std::string::npos, v.shown) << log;
    }
}

// The reply holds the counter byte 07 and then the three code bytes. The counter stays readable in
// both runs, but the code and the check byte 62 (from the sum 80+07+A1+B2+C3 = 29D) are hidden
// unless secrets are shown.
TEST_F(FrameLogTest, TheSecurityMemoryShowsItsCounterAndHidesTheCode) {
    for (bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        SetUp();
        if (shown) port().settings[LOG_SECRETS_VARIABLE] = "1";
        open_logged();
        port().answer(fake::data_reply({0x07, 0xA1, 0xB2, 0xC3}));
        char memory[8];
        ASSERT_EQ(rd_sm(memory), RC_OK);
        const std::vector<std::string> events = events_since_open();
        ASSERT_EQ(events.size(), 3u);
        EXPECT_EQ(events[1], std::string("reader->host data reply       check ok   4 bytes | 80 00 07 ") +
                                 (shown ? "A1 B2 C3 62" : "** ** ** **"));
    }
}

TEST_F(FrameLogTest, TheRestOfALateSecurityMemoryReplyIsHiddenAsJunkToo) {
    open_logged();
    // The reply stops after the counter byte; the rest comes late.
    port().answer({0x80, 0x00, 0x07});
    char memory[8];
    ASSERT_EQ(rd_sm(memory), RC_LINK);
    // The three code bytes and the check byte that rd_sm was still waiting for. They reach the log
    // during power_on, a call that has no secret of its own, so the log must still know that the
    // unfinished reply came from the security memory.
    port().waiting({0xA1, 0xB2, 0xC3, 0x62});
    port().answer(fake::resync_reply());
    port().answer(fake::result_reply(0));
    ASSERT_EQ(power_on(), RC_OK);
    const std::string log = port().log_files[LOG];
    EXPECT_NE(log.find("reader->host data reply       cut        3 of 7 bytes came | 80 00 07\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("4 bytes discarded before the request | ** ** ** **\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("A1 B2"), std::string::npos) << log;
}

// A read or write of card memory: what the log shows of it by the card
// type selected before it. Data bytes are 0x40 + their index; hidden names
// the addresses that must be "**" (and with any of them the check byte).
struct CardSpan {
    const char* name;
    int32_t select;  // sele_card's argument; NO_CARD_TYPE: none
    uint8_t select_result;
    int32_t zone, address, count;
    std::vector<int32_t> hidden;
    bool secrets_shown = false;
};

std::vector<int32_t> range(int32_t first, int32_t length) {
    std::vector<int32_t> addresses;
    for (int32_t a = first; a < first + length; ++a) addresses.push_back(a);
    return addresses;
}

std::vector<int32_t> joined(std::initializer_list<std::vector<int32_t>> parts) {
    std::vector<int32_t> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

const CardSpan CARD_SPANS[] = {
    {"4428 code, read whole", CARD_4428, 0, 0, 1022, 2, range(1022, 2)},
    {"4428 read covering counter and code", CARD_4428, 0, 0, 1000, 24, range(1022, 2)},
    {"4428 read starting inside the code", CARD_4428, 0, 0, 1023, 1, range(1023, 1)},
    {"4428 read ending on the counter", CARD_4428, 0, 0, 990, 32, {}},
    {"4428 code with secrets shown", CARD_4428, 0, 0, 1016, 8, {}, true},
    {"102 read covering code and code-protected zone", CARD_102, 0, 0, 8, 16,
     joined({range(10, 2), range(14, 8)})},
    {"102 read ending inside erase key 1", CARD_102, 0, 0, 84, 4, range(86, 2)},
    {"102 read starting inside erase key 1", CARD_102, 0, 0, 90, 4, range(90, 2)},
    {"102 read covering erase key 2", CARD_102, 0, 0, 150, 12, range(156, 4)},
    {"102 application zone 1", CARD_102, 0, 0, 22, 32, {}},
    {"102 application zone by its zone number", CARD_102, 0, 1, 0, 8, {}},
    {"1604 code beside its counter", CARD_1604, 0, 0, 8, 8, range(10, 2)},
    {"1604 zone codes and erase keys beside their counters", CARD_1604, 0, 0, 16, 32,
     joined({range(16, 2), range(19, 2), range(24, 2), range(27, 2), range(32, 2), range(35, 2), range(40, 2),
             range(43, 2)})},
    {"1604 application zone", CARD_1604, 0, 0, 48, 16, {}},
    {"4442 security memory as zone 2", CARD_4442, 0, 2, 0, 4, range(1, 3)},
    {"4442 main memory", CARD_4442, 0, 0, 0, 32, {}},
    {"24C64 at a 4428's code address", CARD_24C64, 0, 0, 1016, 8, {}},
    {"no select: any card's code", NO_CARD_TYPE, 0, 0, 1016, 8, range(1022, 2)},
    {"no select: any card's low secrets", NO_CARD_TYPE, 0, 0, 8, 8, joined({range(10, 2), range(14, 2)})},
    {"a type the library does not know", 99, 0, 0, 1022, 2, range(1022, 2)},
    {"a refused select leaves the card unknown", CARD_24C64, 0x53, 0, 1022, 2, range(1022, 2)},
};

Bytes span_data(int32_t count) {
    Bytes data;
    for (int32_t i = 0; i < count; ++i) data.push_back(static_cast<uint8_t>(0x40 + i));
    return data;
}

// "80 00 " (or the lead and status given) and the bytes of frame after
// them, hidden as the case says.
std::string expected_span_hex(const CardSpan& c, const Bytes& frame) {
    std::string text = spaced({frame[0], frame[1]});
    bool any = false;
    for (int32_t i = 0; i < c.count; ++i) {
        const bool hide = std::find(c.hidden.begin(), c.hidden.end(), c.address + i) != c.hidden.end();
        any = any || hide;
        text += " " + (hide ? std::string("**") : spaced({frame[2 + static_cast<size_t>(i)]}));
    }
    return text + " " + (any ? std::string("**") : spaced({frame.back()}));
}

void select_for(fake::Port& p, const CardSpan& c) {
    if (c.select == NO_CARD_TYPE) return;
    p.answer(fake::result_reply(c.select_result));
    EXPECT_EQ(sele_card(c.select), c.select_result);
}

TEST_F(FrameLogTest, AReadHidesTheCodesAndKeysOfTheSelectedCardAtTheAddressesItRead) {
    for (const CardSpan& c : CARD_SPANS) {
        SCOPED_TRACE(c.name);
        SetUp();
        if (c.secrets_shown) port().settings[LOG_SECRETS_VARIABLE] = "1";
        open_logged();
        select_for(port(), c);
        const Bytes reply = fake::data_reply(span_data(c.count));
        port().answer(reply);
        unsigned char data[64];
        ASSERT_EQ(rd_str(c.zone, c.address, c.count, data), RC_OK);
        const std::vector<std::string> events = events_since_open();
        ASSERT_GE(events.size(), 2u);
        const std::string& reply_line = events[events.size() - 2];
        EXPECT_TRUE(ends_with(reply_line, "| " + expected_span_hex(c, reply))) << reply_line;
    }
}

TEST_F(FrameLogTest, AWriteHidesTheCodesAndKeysItSendsToTheSelectedCard) {
    for (const CardSpan& c : CARD_SPANS) {
        SCOPED_TRACE(c.name);
        SetUp();
        if (c.secrets_shown) port().settings[LOG_SECRETS_VARIABLE] = "1";
        open_logged();
        select_for(port(), c);
        port().answer(fake::result_reply(0));
        port().answer(fake::result_reply(0));
        const Bytes data = span_data(c.count);
        ASSERT_EQ(wr_str(c.zone, c.address, c.count, data.data()), RC_OK);
        const std::vector<std::string> events = events_since_open();
        ASSERT_GE(events.size(), 3u);
        const std::string& data_line = events[events.size() - 3];
        EXPECT_TRUE(ends_with(data_line, "| " + expected_span_hex(c, fake::request(CMD_DATA, data)))) << data_line;
    }
}

// A read of all of a 4428 in its 32-byte pieces leaves no code in the log.
TEST_F(FrameLogTest, AWholeCardReadHidesOnlyTheCode) {
    open_logged();
    port().answer(fake::result_reply(0));
    ASSERT_EQ(sele_card(CARD_4428), RC_OK);
    Bytes memory(1024, 0x11);
    memory[1021] = 0xC7;
    memory[1022] = 0xA1;
    memory[1023] = 0xB2;
    for (size_t at = 0; at < memory.size(); at += 32) {
        port().answer(fake::data_reply(Bytes(memory.begin() + static_cast<long>(at),
                                             memory.begin() + static_cast<long>(at + 32))));
    }
    unsigned char data[1024];
    ASSERT_EQ(rd_str(0, 0, 1024, data), RC_OK);
    const std::string log = port().log_files[LOG];
    EXPECT_EQ(log.find("A1 B2"), std::string::npos) << log;
    EXPECT_NE(log.find("11 11 11 C7 ** ** **\n"), std::string::npos) << log;
}

TEST_F(FrameLogTest, TheRestOfALateReadOfACodeIsHiddenAsJunk) {
    open_logged();
    port().answer(fake::result_reply(0));
    ASSERT_EQ(sele_card(CARD_4428), RC_OK);
    // The reply stops after the counter; the code and check come late.
    port().answer({0x80, 0x00, 0xC7});
    unsigned char data[4];
    ASSERT_EQ(rd_str(0, 1021, 3, data), RC_LINK);
    port().waiting({0xA1, 0xB2, 0x00});
    port().answer(fake::resync_reply());
    port().answer(fake::result_reply(0));
    ASSERT_EQ(power_on(), RC_OK);
    const std::string log = port().log_files[LOG];
    EXPECT_NE(log.find("3 bytes discarded before the request | ** ** **\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("A1 B2"), std::string::npos) << log;
}

// inquire's echo is its own: the log shows the call the host made, and no
// chkcom it never made.
TEST_F(FrameLogTest, AnInquireShowsItsEchoAndItsOwnCallOnly) {
    open_logged();
    port().answer(fake::data_reply({0x1E}));
    ASSERT_EQ(inquire(7), RC_INQUIRE_OK);
    const std::vector<std::string> expected = {
        "host->reader ECHO             check ok   value 0x1E | 80 01 1E 60",
        "reader->host data reply       check ok   1 bytes | 80 00 1E 61",
        "inquire() = 100 (the reader answers)",
    };
    EXPECT_EQ(events_since_open(), expected);
}

TEST_F(FrameLogTest, ArgumentsPrintAsTheCallTookThem) {
    unsigned char data[4] = {};
    const struct {
        const char* name;
        std::function<int32_t()> call;
        const char* line;
    } calls[] = {
        {"negative numbers", [&] { return rd_str(-1, -2, -3, data); }, "rd_str(zone -1, addr 0xFFFFFFFE, len -3) = 10"},
        {"an address above 16 bits", [&] { return rd_str(0, 0x12345, 0, data); },
         "rd_str(zone 0, addr 0x12345, len 0) = 0"},
        {"a byte argument", [] { return beep(-56); }, "beep(value 200) = 4"},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.name);
        SetUp();
        open_logged();
        c.call();
        const std::vector<std::string> events = events_since_open();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), c.line);
    }
}

// Both calls fail before a frame is sent, so each leaves nothing but its call line. In the second,
// A1B2 is valid hex and XX is not; the whole code is then shown as a dash, and the part that could
// be read is not printed.
TEST_F(FrameLogTest, ACodeTheCallRefusedBeforeReadingItIsADash) {
    open_logged();
    EXPECT_EQ(chk_sc(0, 11, "A1B2C3"), RC_VERIFY);
    EXPECT_EQ(chk_sc(0, 3, "A1B2XX"), RC_VERIFY);
    const std::vector<std::string> expected = {"chk_sc(zone 0, len 11, code -) = 10",
                                               "chk_sc(zone 0, len 3, code -) = 10"};
    EXPECT_EQ(events_since_open(), expected);
}

// The same calls against the same reader, with a log of each kind.
struct Session {
    std::vector<int32_t> results;
    std::vector<Bytes> frames;
};

// Mixes success, a cut reply, a resynchronisation and a refusal, so that the logging of failures
// is exercised too. The 40-byte read takes two requests; the first gets 32 bytes and the second a
// reply that stops after one data byte. The frames are copied out because SetUp renews the port
// before the next session.
Session run_session(fake::Port& p) {
    Session session;
    unsigned char bytes[40];
    session.results.push_back(init_com(0));
    p.answer(fake::result_reply(0));
    session.results.push_back(power_on());
    p.answer(fake::data_reply(Bytes(32, 0x5A)));
    p.answer({0x80, 0x00, 0x5A});
    session.results.push_back(rd_str(0, 0, 40, bytes));
    p.answer(fake::resync_reply());
    p.answer(fake::result_reply(0));
    p.answer(fake::result_reply(0x57));
    session.results.push_back(chk_sc(0, 3, "A1B2C3"));
    session.results.push_back(srd_ver(0, 18, bytes));
    session.results.push_back(close_com());
    session.frames = p.frames;
    return session;
}

// The session without a log is the yardstick. In every row the library tries the one target once,
// even when that fails, and no other target may receive text.
TEST_F(FrameLogTest, ALogThatCannotBeOpenedOrWrittenChangesNoCallAndWritesNowhereElse) {
    port().settings.erase(LOG_VARIABLE);
    const Session without_log = run_session(port());
    const struct {
        const char* name;
        std::function<void(fake::Port&)> spoil;
        size_t written;
    } cases[] = {
        {"a log that writes", [](fake::Port&) {}, 1},
        {"a log that cannot be opened", [](fake::Port& p) { p.unopenable_logs.insert(LOG); }, 0},
        {"a log whose writes fail", [](fake::Port& p) { p.fail_log_writes = true; }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // Must stand between SetUp, which would undo it, and run_session, whose first call opens
        // the log.
        c.spoil(port());
        const Session with_log = run_session(port());
        EXPECT_EQ(with_log.results, without_log.results);
        EXPECT_EQ(with_log.frames, without_log.frames);
        EXPECT_EQ(port().log_opens, std::vector<std::string>{LOG});
        for (const auto& [target, text] : port().log_files) EXPECT_EQ(target, LOG);
        // Indexing makes an empty entry when the library wrote none, so a log that was not created
        // and one that stayed empty both count as 0.
        EXPECT_EQ(port().log_files[LOG].empty() ? 0u : 1u, c.written);
    }
}

TEST_F(FrameLogTest, ALogThatDoesNotOpenIsToldOnTheStandardErrorOncePerTarget) {
    port().unopenable_logs = {"a.log", "b\x1b.log"};
    const std::string refused_a = std::string("tavrix: the frame log a.log was not opened: ") + fake::LOG_REFUSAL +
                                  "; calls go on without it\n";
    port().settings[LOG_VARIABLE] = "a.log";
    ASSERT_EQ(init_com(0), RC_OK);
    ASSERT_EQ(close_com(), RC_OK);
    ASSERT_EQ(init_com(0), RC_OK);
    EXPECT_EQ(port().reported, refused_a);
    port().settings[LOG_VARIABLE] = "b\x1b.log";
    ASSERT_EQ(init_com(1), RC_OK);
    EXPECT_EQ(port().reported, refused_a + "tavrix: the frame log b?.log was not opened: " + fake::LOG_REFUSAL +
                                   "; calls go on without it\n");
    // A log that opened in between: the next refusal is told again.
    port().reported.clear();
    port().settings[LOG_VARIABLE] = LOG;
    ASSERT_EQ(init_com(2), RC_OK);
    port().settings[LOG_VARIABLE] = "a.log";
    ASSERT_EQ(init_com(3), RC_OK);
    EXPECT_EQ(port().reported, refused_a);
}

TEST_F(FrameLogTest, TheLogIsReadAtEachOpenAndNowhereElse) {
    port().settings.erase(LOG_VARIABLE);
    ASSERT_EQ(init_com(0), RC_OK);
    port().answer(fake::result_reply(0));
    ASSERT_EQ(power_on(), RC_OK);
    EXPECT_TRUE(port().log_opens.empty());

    port().settings_read.clear();
    port().settings[LOG_VARIABLE] = "a.log";
    port().answer(fake::result_reply(0));
    ASSERT_EQ(power_on(), RC_OK);
    EXPECT_TRUE(port().settings_read.empty()) << "only an open reads the environment";
    EXPECT_TRUE(port().log_opens.empty());

    ASSERT_EQ(ic_init(0, 0), RC_LINK);  // COM1 is held: the open fails, the log opens
    ASSERT_EQ(close_com(), RC_OK);
    port().now += 250;
    ASSERT_EQ(auto_init(0, 0), RC_DEVICE_OPEN);  // the same target: the same log goes on
    port().settings[LOG_SECRETS_VARIABLE] = "1";
    ASSERT_EQ(init_com(1), RC_OK);
    port().settings[LOG_VARIABLE] = "b.log";
    ASSERT_EQ(init_com(2), RC_OK);
    port().settings[LOG_VARIABLE] = "";
    ASSERT_EQ(init_com(3), RC_OK);
    port().answer(fake::result_reply(0));
    ASSERT_EQ(power_on(), RC_OK);

    // The same target is opened again at each open, and its log goes on.
    EXPECT_EQ(port().log_opens, (std::vector<std::string>{"a.log", "a.log", "a.log", "b.log"}));
    EXPECT_EQ(port().log_closes, 4);
    EXPECT_TRUE(port().open_logs.empty());
    const std::vector<std::string> a = fake::log_lines("a.log");
    ASSERT_EQ(a.size(), 12u);
    EXPECT_EQ(event_of(a[3]), "-- COM1: COM1 does not open: denied by the fake (error 5)");
    EXPECT_EQ(event_of(a[4]), "ic_init(port 0) = 4");
    EXPECT_EQ(event_of(a[5]), "close_com() = 0");
    EXPECT_EQ(a[7], "     250 ms  pid 4242  tid 4243  auto_init(port 0) = 128 (the port is open)");
    EXPECT_EQ(event_of(a[8]), "-- codes and keys are shown (TAVRIX_LOG_SECRETS=1)");
    EXPECT_EQ(event_of(a[11]), "-- the log goes on in b.log");
    const std::vector<std::string> b = events_of("b.log");
    const std::vector<std::string> expected_b = {
        "-- log opened; times in ms since this line",
        "-- codes and keys are shown (TAVRIX_LOG_SECRETS=1)",
        "-- COM3: COM3 (built in)",
        "init_com(port 2) = 0",
        "-- log closed: TAVRIX_LOG is unset",
    };
    EXPECT_EQ(b, expected_b);
}

// A name that is too long switches the log off and does not fail the open. It is not shortened
// either, since a cut name would show up in log_opens.
TEST_F(FrameLogTest, ALogNamedTooLongForTheLibraryOpensNone) {
    port().settings[LOG_VARIABLE] = std::string(2000, 'x');
    ASSERT_EQ(init_com(0), RC_OK);
    EXPECT_TRUE(port().log_opens.empty());
}

// The line break in the setting must be written as "?". Written raw, it would split the event and
// log_lines would return a fifth line, which event_of would pass on whole as "forged line". The
// device name with the break in it is not accepted either, so the open fails.
TEST_F(FrameLogTest, TextsFromOutsideStayOnOneLine) {
    port().settings[PORT_VARIABLE_PREFIX + std::string("1")] = "COM1\nforged line";
    EXPECT_EQ(init_com(0), RC_LINK);
    const std::vector<std::string> events = events_of(LOG);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[2], "-- COM1: TAVRIX_COM1=\"COM1?forged line\" names no device this system opens: nothing opened");
}

}  // namespace
