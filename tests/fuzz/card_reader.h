// A well-behaved reader holding a 4442-kind card of 256 bytes: it reads and
// writes the memory, accepts every code and answers everything else with
// success. The fuzzers choose the card's contents.
#ifndef TAVRIX_FUZZ_CARD_READER_H
#define TAVRIX_FUZZ_CARD_READER_H

#include <array>
#include <memory>

#include "fuzz_port.h"

namespace fuzz {

struct CardMemory {
    std::array<uint8_t, 256> bytes{};
};

// Installs the reader on the line; it works on the memory given.
void serve_card(std::shared_ptr<CardMemory> card);

}  // namespace fuzz

#endif
