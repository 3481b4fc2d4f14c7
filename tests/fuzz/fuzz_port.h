// The platform seam for the fuzzers: a serial line whose reader is a plain
// function of each request frame, and a tick counter that moves one
// millisecond per read attempt, so deadlines run out at once and exactly.
#ifndef TAVRIX_FUZZ_PORT_H
#define TAVRIX_FUZZ_PORT_H

#include <cstdint>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

namespace fuzz {

using Bytes = std::vector<uint8_t>;

struct Line {
    uint32_t now = 0xFFFFF000;  // just before the wrap, so that waits span it
    std::deque<std::pair<uint32_t, uint8_t>> input;  // (arrival tick, byte)
    std::vector<Bytes> frames;                       // every frame written
    // The reader: called with each frame written; queues its answer.
    std::function<void(const Bytes& frame)> reader;

    // Bytes that start arriving delay ms from now, gap ms apart.
    void send(const Bytes& bytes, uint32_t delay, uint32_t gap);
    // Lets every byte on its way arrive, as a host pausing between calls.
    void settle();
};

Line& line();
// A fresh line with the port open (g_hCom set by init_com).
void open_line();

Bytes frame(uint8_t second, const Bytes& data);  // lead, second, data, check
inline Bytes result_reply(uint8_t result) { return frame(1, {result}); }
inline Bytes data_reply(const Bytes& data) { return frame(0, data); }

// The drain must make the next exchange clean: after the line settles, an
// echo answered correctly gives 0. Aborts otherwise.
void check_link_recovers();

[[noreturn]] void fail(const char* what);
#define FUZZ_CHECK(condition)                      \
    do {                                           \
        if (!(condition)) ::fuzz::fail(#condition); \
    } while (0)

}  // namespace fuzz

#endif
