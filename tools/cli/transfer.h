// Moving card memory in steps, with a progress bar and a trace.
#ifndef TAVRIX_CLI_TRANSFER_H
#define TAVRIX_CLI_TRANSFER_H

#include <stdint.h>

#include <functional>

#include "hex.h"
#include "session.h"

namespace tavrix::cli {

// Bad input unless [address, address + length) lies within the card.
void check_span(const CardType& type, uint32_t address, uint32_t length);

// Called after each step with the bytes moved so far; it may throw to stop
// the transfer between steps.
using StepObserver = std::function<void(uint32_t done, uint32_t total)>;

Bytes read_memory(const CardSession& card, uint32_t address, uint32_t length,
                  const StepObserver& observer = nullptr);
void write_memory(const CardSession& card, uint32_t address, const Bytes& data,
                  const StepObserver& observer = nullptr);

}  // namespace tavrix::cli

#endif
