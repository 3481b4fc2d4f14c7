// Moving card memory in steps, with a progress bar and a trace.
#ifndef TAVRIX_CLI_TRANSFER_H
#define TAVRIX_CLI_TRANSFER_H

#include <stdint.h>

#include "hex.h"
#include "session.h"

namespace tavrix::cli {

// Bad input unless [address, address + length) lies within the card.
void check_span(const CardType& type, uint32_t address, uint32_t length);

Bytes read_memory(const CardSession& card, uint32_t address, uint32_t length);
void write_memory(const CardSession& card, uint32_t address, const Bytes& data);

}  // namespace tavrix::cli

#endif
