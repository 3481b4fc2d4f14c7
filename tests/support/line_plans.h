// The plans of the line tests that the native suite and the Windows program
// under Wine both run: the card's pattern, the late-reply reads, the
// two-thread workload, the check that concurrent calls put only whole calls
// on the line, and the lock's fairness. Header only, plain C++17, for both
// toolchains.
#ifndef TAVRIX_E2E_NATIVE_LINE_PLANS_H
#define TAVRIX_E2E_NATIVE_LINE_PLANS_H

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "hex_bytes.h"
#include "tavrix.h"
#include "tavrix_protocol.h"

namespace e2e::line_plan {

using FrameBytes = std::vector<uint8_t>;

// ---- The card: a 24C64 whose bytes differ from piece to piece, so that
// a reply to another address's read never looks like the right one.

inline uint8_t pattern_byte(uint32_t address) {
    return static_cast<uint8_t>(0x3C + 131 * address + 7 * (address >> 8));
}

inline FrameBytes pattern(uint32_t address, uint32_t length) {
    FrameBytes bytes(length);
    for (uint32_t i = 0; i < length; ++i) bytes[i] = pattern_byte(address + i);
    return bytes;
}

// "3C BF ..." packed, as the control channel's setmem takes it.
inline std::string packed_hex(const FrameBytes& bytes) { return test_hex::packed(bytes); }

// A request as the library writes it: lead, command, data, check byte.
inline FrameBytes request_frame(uint8_t command, const FrameBytes& data) {
    FrameBytes frame;
    frame.reserve(data.size() + 3);
    frame.push_back(tavrix::FRAME_LEAD);
    frame.push_back(command);
    for (uint8_t byte : data) frame.push_back(byte);
    frame.push_back(tavrix::frame_check_byte(frame.data(), frame.size()));
    return frame;
}

// One read of zone 0: address low, address high, zone, count.
inline FrameBytes read_frame(uint32_t address, uint32_t count) {
    return request_frame(tavrix::CMD_READ, {static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8), 0,
                                            static_cast<uint8_t>(count)});
}

// A span in the handle-less calls' chunks of 32 bytes.
constexpr uint32_t CHUNK_BYTES = 32;

inline std::vector<FrameBytes> span_frames(uint32_t address, uint32_t length) {
    std::vector<FrameBytes> frames;
    for (uint32_t done = 0; done < length; done += CHUNK_BYTES)
        frames.push_back(read_frame(address + done, length - done < CHUNK_BYTES ? length - done : CHUNK_BYTES));
    return frames;
}

// ---- The late reply: the reader's answer to the first of ten back-to-back
// reads comes after the library stopped waiting for it.

constexpr uint32_t LATE_READS = 10;
constexpr uint32_t LATE_FIRST_ADDRESS = 1024;
constexpr uint32_t LATE_READ_BYTES = 32;
// Past the first-byte deadline by a little and by more; both well inside
// the resynchronisation's wait for its echo.
constexpr uint32_t LATE_DELAYS_MS[] = {1050, 1300};

inline uint32_t late_read_address(uint32_t read) { return LATE_FIRST_ADDRESS + LATE_READ_BYTES * read; }

// What the reader receives: the first read, the resynchronisation's echo
// (the value after the last echo the library sent), then the other nine
// reads, each once.
inline std::vector<FrameBytes> late_reply_requests(uint8_t last_echo) {
    std::vector<FrameBytes> frames = {read_frame(late_read_address(0), LATE_READ_BYTES),
                                      request_frame(tavrix::CMD_ECHO, {static_cast<uint8_t>(last_echo + 1)})};
    for (uint32_t read = 1; read < LATE_READS; ++read)
        frames.push_back(read_frame(late_read_address(read), LATE_READ_BYTES));
    return frames;
}

// ---- Two threads on one port: one makes control calls, one reads spans.

constexpr uint32_t THREAD_CALLS = 300;
// The reading thread's spans lie in the card's first bytes.
constexpr uint32_t SPAN_AREA_BYTES = 2048;
constexpr uint32_t SPAN_MIN_BYTES = 32;
constexpr uint32_t SPAN_MAX_BYTES = 100;
// Each thread pauses this long between its calls, as a host's threads do
// other work; without it one thread can win the lock call after call and
// the two never meet.
constexpr uint32_t THREAD_PAUSE_US = 200;
// A thread makes no further call once the run has lasted this long, so that
// a library whose calls fail slowly still lets the test end; the calls it
// did not make fail the test. A sound run takes a few seconds at most.
constexpr uint32_t THREAD_RUN_LIMIT_MS = 30000;

enum class ControlCall { chkcom, sele_card, power_on, inquire };

struct ControlStep {
    ControlCall call;
    uint8_t value;  // chkcom's echo value
};

inline ControlStep control_step(uint32_t i) {
    static const ControlCall order[] = {ControlCall::chkcom, ControlCall::sele_card, ControlCall::power_on,
                                        ControlCall::inquire};
    return {order[i % 4], static_cast<uint8_t>(i * 37 + 11)};
}

inline std::string describe(const ControlStep& step) {
    switch (step.call) {
    case ControlCall::chkcom: return "chkcom(" + std::to_string(step.value) + ")";
    case ControlCall::sele_card: return "sele_card(27)";
    case ControlCall::power_on: return "power_on()";
    case ControlCall::inquire: return "inquire(0)";
    }
    return "?";
}

// The one request of the call and the result it must give.
inline FrameBytes control_request(const ControlStep& step) {
    switch (step.call) {
    case ControlCall::chkcom: return request_frame(tavrix::CMD_ECHO, {step.value});
    case ControlCall::sele_card: return request_frame(tavrix::CMD_SELECT, {tavrix::CARD_24C64});
    case ControlCall::power_on: return request_frame(tavrix::CMD_POWER, {tavrix::POWER_ON_ARG});
    case ControlCall::inquire: return request_frame(tavrix::CMD_ECHO, {0x1E});
    }
    return {};
}

inline int32_t control_result(const ControlStep& step) {
    return step.call == ControlCall::inquire ? RC_INQUIRE_OK : RC_OK;
}

// Calls is the library as a test reaches it: anything with members
// callable as the exports (the DLL's function pointers, a native wrapper).
template <typename Calls>
int32_t make_control_call(Calls& calls, const ControlStep& step) {
    switch (step.call) {
    case ControlCall::chkcom: return calls.chkcom(step.value);
    case ControlCall::sele_card: return calls.sele_card(tavrix::CARD_24C64);
    case ControlCall::power_on: return calls.power_on();
    case ControlCall::inquire: return calls.inquire(0);
    }
    return -1;
}

struct SpanStep {
    uint32_t address;
    uint32_t length;  // SPAN_MIN_BYTES to SPAN_MAX_BYTES
};

inline SpanStep span_step(uint32_t i) {
    return {(i * 97 + 13) % (SPAN_AREA_BYTES - SPAN_MAX_BYTES),
            SPAN_MIN_BYTES + (i * 29) % (SPAN_MAX_BYTES - SPAN_MIN_BYTES + 1)};
}

inline std::string describe(const SpanStep& step) {
    return "rd_str(0, " + std::to_string(step.address) + ", " + std::to_string(step.length) + ")";
}

// A caller buffer larger than any span, preset so that a byte written past
// the span shows.
constexpr size_t SPAN_BUFFER_BYTES = 128;
constexpr uint8_t SPAN_BUFFER_FILL = 0xC5;

template <typename Calls>
int32_t make_span_read(Calls& calls, const SpanStep& step, uint8_t* buffer) {
    return calls.rd_str(0, static_cast<int32_t>(step.address), static_cast<int32_t>(step.length), buffer);
}

// "" when the buffer holds the card's bytes of the span and the fill after
// them; otherwise the first difference.
inline std::string span_buffer_error(const SpanStep& step, const uint8_t* buffer) {
    for (size_t i = 0; i < SPAN_BUFFER_BYTES; ++i) {
        const uint8_t expected =
            i < step.length ? pattern_byte(step.address + static_cast<uint32_t>(i)) : SPAN_BUFFER_FILL;
        if (buffer[i] != expected)
            return "byte " + std::to_string(i) + " is " + std::to_string(buffer[i]) + ", expected " +
                   std::to_string(expected);
    }
    return "";
}

// What one thread's loop saw: the calls it made, those that went wrong,
// the first few of them described.
struct ThreadOutcome {
    uint32_t made = 0;
    uint32_t wrong = 0;
    std::string first_wrong;
    void add(const std::string& what) {
        if (wrong++ < 5) first_wrong += " [" + what + "]";
    }
};

// The two threads' loops. pause() waits THREAD_PAUSE_US; go_on() turns
// false once the run has lasted THREAD_RUN_LIMIT_MS.
template <typename Calls, typename Pause, typename GoOn>
ThreadOutcome control_loop(Calls& calls, Pause pause, GoOn go_on) {
    ThreadOutcome outcome;
    for (uint32_t i = 0; i < THREAD_CALLS && go_on(); ++i, ++outcome.made) {
        const ControlStep step = control_step(i);
        const int32_t result = make_control_call(calls, step);
        if (result != control_result(step)) outcome.add(describe(step) + " returned " + std::to_string(result));
        pause();
    }
    return outcome;
}

template <typename Calls, typename Pause, typename GoOn>
ThreadOutcome span_loop(Calls& calls, Pause pause, GoOn go_on) {
    ThreadOutcome outcome;
    for (uint32_t i = 0; i < THREAD_CALLS && go_on(); ++i, ++outcome.made) {
        const SpanStep step = span_step(i);
        std::vector<uint8_t> buffer(SPAN_BUFFER_BYTES, SPAN_BUFFER_FILL);
        const int32_t result = make_span_read(calls, step, buffer.data());
        const std::string error = span_buffer_error(step, buffer.data());
        if (result != RC_OK || !error.empty())
            outcome.add(describe(step) + " returned " + std::to_string(result) + (error.empty() ? "" : ", " + error));
        pause();
    }
    return outcome;
}

// ---- A fair lock: one thread loops span reads with no pause, the other
// makes single chkcom calls between them. Each call waits only for the
// calls queued before it: the one running, and the looper's next one when
// it queued first. The wait is counted in the looper's calls, not in time.

constexpr uint32_t FAIR_SINGLE_CALLS = 20;
// Each round starts two new threads: where the system runs them decides
// whether an unfair lock lets the single calls through, so one round may not
// show it.
constexpr uint32_t FAIR_ROUNDS = 5;
// The looper's calls that may end while a typical single call (the median
// of a round's) waits: the one running and one queued, and a few more. The
// median, not the longest: on a loaded machine the system may pause the
// single thread between reading the count and queueing, or after its call,
// and the looper's calls go on meanwhile; such pauses hit a few calls, while
// a lock that lets the looper go first keeps nearly every single call
// waiting for hundreds.
constexpr uint32_t FAIR_WAIT_BOUND = 5;
// The looper stops after this many calls, so that a lock that keeps the
// single call waiting still lets the test end.
constexpr uint32_t FAIR_LOOP_LIMIT = 3000;

struct FairShare {
    std::atomic<uint32_t> loop_calls{0};  // the looper's calls ended so far
    std::atomic<bool> singles_done{false};
};

struct FairOutcome {
    uint32_t made = 0;
    uint32_t wrong = 0;
    std::vector<uint32_t> waits;  // looper calls that ended during each single call queued while it ran
    std::string first_wrong;

    uint32_t longest_wait() const { return waits.empty() ? 0 : *std::max_element(waits.begin(), waits.end()); }
    uint32_t median_wait() const {
        std::vector<uint32_t> sorted = waits;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0 : sorted[sorted.size() / 2];
    }
};

template <typename Calls>
ThreadOutcome fair_loop(Calls& calls, FairShare& share) {
    ThreadOutcome outcome;
    for (uint32_t i = 0; i < FAIR_LOOP_LIMIT && !share.singles_done; ++i, ++outcome.made) {
        const SpanStep step = {span_step(i).address, CHUNK_BYTES};
        std::vector<uint8_t> buffer(SPAN_BUFFER_BYTES, SPAN_BUFFER_FILL);
        const int32_t result = make_span_read(calls, step, buffer.data());
        const std::string error = span_buffer_error(step, buffer.data());
        if (result != RC_OK || !error.empty())
            outcome.add(describe(step) + " returned " + std::to_string(result) + (error.empty() ? "" : ", " + error));
        share.loop_calls = i + 1;
    }
    return outcome;
}

template <typename Calls>
FairOutcome fair_single_calls(Calls& calls, FairShare& share) {
    FairOutcome outcome;
    for (uint32_t i = 0; i < FAIR_SINGLE_CALLS; ++i, ++outcome.made) {
        // Start while the looper is at work: once it has ended another call.
        const uint32_t seen = share.loop_calls;
        while (share.loop_calls == seen && seen < FAIR_LOOP_LIMIT) {
        }
        const uint32_t before = share.loop_calls;
        const uint8_t value = static_cast<uint8_t>(i * 53 + 7);
        const int32_t result = calls.chkcom(value);
        // A call queued after the looper stopped waits for nothing: it says
        // nothing of the lock.
        if (before < FAIR_LOOP_LIMIT) outcome.waits.push_back(share.loop_calls - before);
        if (result != RC_OK && outcome.wrong++ < 5)
            outcome.first_wrong += " [chkcom(" + std::to_string(value) + ") returned " + std::to_string(result) + "]";
    }
    share.singles_done = true;
    return outcome;
}

struct InterleavingReport {
    std::string error;      // "" when the requests are whole calls of both plans
    uint32_t switches = 0;  // how often the line went from one thread's calls to the other's
};

// Matches the requests the reader received, in line order, against the two
// threads' calls, each thread's in its own order: every request must belong
// to the next call of one thread, and a span read's chunks must follow each
// other with nothing of the other thread between them.
inline InterleavingReport match_whole_calls(const std::vector<FrameBytes>& requests, uint32_t calls_each) {
    InterleavingReport report;
    uint32_t control = 0, span = 0;
    size_t at = 0;
    int last_thread = -1;
    auto describe_at = [&requests](size_t index) {
        std::string text = "request " + std::to_string(index) + " [";
        for (uint8_t byte : requests[index]) {
            char pair[4];
            std::snprintf(pair, sizeof pair, "%02X ", byte);
            text += pair;
        }
        return text + "]";
    };
    while (at < requests.size()) {
        if (control < calls_each && requests[at] == control_request(control_step(control))) {
            ++control;
            ++at;
            if (last_thread == 1) ++report.switches;
            last_thread = 0;
            continue;
        }
        if (span < calls_each) {
            const SpanStep step = span_step(span);
            const std::vector<FrameBytes> frames = span_frames(step.address, step.length);
            size_t same = 0;
            while (same < frames.size() && at + same < requests.size() && requests[at + same] == frames[same]) ++same;
            if (same == frames.size()) {
                ++span;
                at += same;
                if (last_thread == 0) ++report.switches;
                last_thread = 1;
                continue;
            }
            if (same > 0) {
                report.error = describe_at(at + same) + " breaks into " + describe(step) + " after " +
                               std::to_string(same) + " of its " + std::to_string(frames.size()) + " chunks";
                return report;
            }
        }
        report.error = describe_at(at) + " is neither the next control call (" +
                       (control < calls_each ? describe(control_step(control)) : std::string("none left")) +
                       ") nor the next span read (" +
                       (span < calls_each ? describe(span_step(span)) : std::string("none left")) + ")";
        return report;
    }
    if (control != calls_each || span != calls_each)
        report.error = "the line carried " + std::to_string(control) + " control calls and " + std::to_string(span) +
                       " span reads of " + std::to_string(calls_each) + " each";
    return report;
}

}  // namespace e2e::line_plan

#endif
