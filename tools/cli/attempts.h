// The error counter of a card with a security code: how many attempts are
// left, and how the tool says it after a refusal.
#ifndef TAVRIX_CLI_ATTEMPTS_H
#define TAVRIX_CLI_ATTEMPTS_H

#include <stdint.h>

#include <string>

#include "card_types.h"
#include "hex.h"
#include "session.h"

namespace tavrix::cli {

// The set bits of the counter under the type's mask.
int attempts_left(const CardType& type, uint8_t counter);
// "2 attempts left", "1 attempt left", "no attempt left: the card is blocked for good".
std::string attempts_text(int attempts);
// After a refusal, from the attempts before and after it (-1: not known):
// "the code was wrong and used an attempt: 2 attempts left", the blocked
// card's words, or "" when no attempt was used (the refusal came later).
std::string refusal_note(int before, int after);

// The security memory: error counter, code bytes, as the reader shows them.
Bytes read_security_memory(const CardSession& card);
// The attempts the card has left now, or -1 when the card would not say. A
// reader that does not answer at all ends the command as "what: ...".
int attempts_now(const PortSession& port, const CardType& type, const std::string& what);

}  // namespace tavrix::cli

#endif
