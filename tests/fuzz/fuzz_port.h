// The fuzzers' line: the tests' scripted fake port, with a reader that is a
// plain function of each request frame and a tick counter that moves one
// millisecond per read attempt, so deadlines run out at once and exactly.
#ifndef TAVRIX_FUZZ_PORT_H
#define TAVRIX_FUZZ_PORT_H

#include <cstdint>
#include <vector>

#include "fake_port.h"

namespace fuzz {

using Bytes = fake::Bytes;
using Line = fake::Port;

inline Line& line() { return fake::port(); }
// A fresh line with the port open (g_hCom set by init_com), its clock just
// before the wrap so that waits span it.
void open_line();

Bytes frame(uint8_t second, const Bytes& data);  // lead, second, data, check
inline Bytes result_reply(uint8_t result) { return fake::result_reply(result); }
inline Bytes data_reply(const Bytes& data) { return fake::data_reply(data); }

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
