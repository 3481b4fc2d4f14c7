// A reader that answers each request with the next reply cut from the fuzz
// input: raw bytes, or a framed data or result reply, each with its own
// delay and byte gap chosen near the deadlines. Once the script runs out
// the reader falls silent.
#ifndef TAVRIX_FUZZ_SCRIPTED_READER_H
#define TAVRIX_FUZZ_SCRIPTED_READER_H

#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz_port.h"

namespace fuzz {

struct ScriptedReply {
    Bytes bytes;
    uint32_t delay;
    uint32_t gap;
};

// Reads replies from the rest of the input.
std::deque<ScriptedReply> script_from(FuzzedDataProvider& input);

// Installs a reader on the line that plays the script, one reply per frame.
void play(std::deque<ScriptedReply> script);

}  // namespace fuzz

#endif
