// A scripted serial port and tick counter standing in for the platform in
// unit tests. A test says what the reader sends and when, in fake
// milliseconds; every read attempt advances the clock by one step, so
// deadlines run out exactly and instantly.
#ifndef TAVRIX_TESTS_FAKE_PORT_H
#define TAVRIX_TESTS_FAKE_PORT_H

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/low_latency.h"
#include "platform/network.h"
#include "platform/platform.h"

namespace fake {

using Bytes = std::vector<uint8_t>;

struct Scripted {
    Bytes bytes;
    uint32_t delay = 1;  // ms from the write to the first byte
    uint32_t gap = 0;    // ms between bytes
};

// The reason an unopenable log gives.
constexpr const char* LOG_REFUSAL = "refused by the fake";
// The system's reason for a failed open, setup, write or close.
constexpr const char* FAILURE_REASON = "denied by the fake (error 5)";

struct Port {
    // Clock and input.
    uint32_t now = 1000;
    uint32_t step = 1;  // ms that each read attempt takes
    std::deque<std::pair<uint32_t, uint8_t>> input;  // (arrival tick, byte)
    std::deque<Scripted> answers;  // one per frame written, in order
    // A reader that answers as a function of each frame written, after any
    // scripted answer (the fuzzers' readers): it queues bytes with send().
    std::function<void(const Bytes& frame)> reader;

    // What the library did.
    std::vector<Bytes> frames;
    std::vector<std::string> opened_names;
    std::vector<void*> closed_handles;
    int configure_calls = 0;
    int timeout_calls = 0;
    int clear_error_calls = 0;
    int read_attempts = 0;
    int system_calls = 0;  // every call that takes a handle

    // The library's lock; a take while it is held, or a release while it is
    // not, aborts the program (the real locks would hang or break).
    int lock_depth = 0;       // 1 while held, else 0
    int lock_takes = 0;       // every take
    int unlocked_writes = 0;  // frames written while nobody held it

    // Failures to inject.
    bool fail_open = false;
    // What a failed network open reports (fail_open fails those too).
    network_failure network_failure_reported = NETWORK_REFUSED;
    // What the driver answers a request for low latency.
    low_latency_outcome low_latency = LOW_LATENCY_NOT_OFFERED;
    bool fail_configure = false;
    bool fail_close = false;
    int fail_writes = 0;  // the next N writes fail
    // What platform_failure_reason gives after any of these failures.
    std::string failure_reason = FAILURE_REASON;
    int fail_reads = 0;   // the next N read attempts fail
    // A failed read leaves the port in error, as Windows does: every read
    // fails until the library clears the error.
    bool read_errors_stick = false;
    bool read_error_pending = false;
    // Any call with a handle the library never opened aborts the program
    // (the fuzzers), instead of failing as a bad handle does.
    bool abort_on_unknown_handle = false;
    uintptr_t next_handle = 0x100;
    std::map<void*, std::string> open_handles;
    std::set<std::string> held_names;  // open elsewhere, or by us

    // The environment and how port variables name devices.
    std::map<std::string, std::string> settings;
    port_naming naming = PORT_NAMING_WINDOWS;
    std::vector<std::string> settings_read;  // every name asked for

    // Log sinks: what was written to each target, in order.
    std::map<std::string, std::string> log_files;
    std::set<std::string> unopenable_logs;  // targets whose open fails, for LOG_REFUSAL
    bool fail_log_writes = false;
    std::vector<std::string> log_opens;      // every target opened
    std::map<void*, std::string> open_logs;  // sink -> target
    int log_closes = 0;
    std::string reported;  // what went to the standard error
    uint32_t process_id = 4242;
    uint32_t thread_id = 4243;

    // The reader's answer to the next frame written.
    void answer(Bytes bytes, uint32_t delay = 1, uint32_t gap = 0) {
        answers.push_back({std::move(bytes), delay, gap});
    }
    // The next frame written gets no answer.
    void no_answer() { answers.push_back({{}, 0, 0}); }
    // Bytes already waiting before the next request.
    void waiting(const Bytes& bytes) {
        for (uint8_t b : bytes) input.emplace_back(now, b);
    }
    // Bytes that start arriving delay ms from now, gap ms apart; in line
    // order, so none overtakes a byte already on its way.
    void send(const Bytes& bytes, uint32_t delay, uint32_t gap) {
        uint32_t at = now + delay;
        if (!input.empty() && static_cast<int32_t>(at - input.back().first) < 0) at = input.back().first;
        for (uint8_t b : bytes) {
            input.emplace_back(at, b);
            at += gap;
        }
    }
    // Lets every byte on its way arrive, as a host pausing between calls.
    void settle() {
        if (!input.empty() && static_cast<int32_t>(input.back().first - now) > 0) now = input.back().first;
    }
    // Bytes arriving at an absolute tick.
    void arrive_at(uint32_t tick, const Bytes& bytes) {
        for (uint8_t b : bytes) input.emplace_back(tick, b);
    }
};

// The one fake port; reset before each test, together with the library's
// own state (as at load).
Port& port();
void reset();

// The lines written to a log target so far.
std::vector<std::string> log_lines(const std::string& target);

// Reply frames as the reader sends them.
Bytes result_reply(uint8_t result);
Bytes data_reply(const Bytes& data);
// A request frame as the library must send it.
Bytes request(uint8_t command, const Bytes& data);
// The four bytes that place a request: address low and high, zone, count.
Bytes address_block(uint32_t address, uint8_t zone, uint8_t count);
// The echo that resynchronises an unsure line, and its reply, for the first
// resync after a reset (the value after the last echo sent; none yet: 0).
Bytes resync_request();
Bytes resync_reply();
// The same frame with its check byte spoiled.
Bytes with_wrong_check(Bytes frame);
// Frames one after the other, as they follow on the line.
Bytes joined(std::initializer_list<Bytes> frames);

}  // namespace fake

#endif
