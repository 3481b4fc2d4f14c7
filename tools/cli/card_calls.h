// The reader and card steps that the command line and the console share:
// each makes its library calls, throws a Failure for anything that went
// wrong and returns what it found, or the sentence that says it was done.
#ifndef TAVRIX_CLI_CARD_CALLS_H
#define TAVRIX_CLI_CARD_CALLS_H

#include <stdint.h>

#include <string>

#include "hex.h"
#include "session.h"

namespace tavrix::cli {

// Handshake and inquire: "COM1 (...): the reader answers (handshake and inquire)".
std::string check_reader(const Tracer& tracer, int port);
// "card power on" / "card power off".
std::string switch_card_power(const Tracer& tracer, bool on);

// The security memory as the reader shows it: the error counter, then the
// code bytes (zeros until the code was presented).
Bytes read_security_memory(const CardSession& card);
// Set bits of the error counter under the card type's counter mask.
int attempts_left(const CardType& type, uint8_t counter);
// "3 attempts left", "1 attempt left", or that the card is blocked for good.
std::string attempts_text(int attempts);
// Presents the code; a refusal says how many attempts the card has left.
void present_or_explain(CardSession& card, const std::string& code);
// Changes the code with the change command (the present code already
// presented): "the code was changed".
std::string change_code(const CardSession& card, const std::string& new_code);

// The protection bits, one character per byte from address 0: '1' writable,
// '0' protected.
std::string read_protection_bits(const CardSession& card);
// The protected bytes as ranges, "0-3, 8"; empty when none is protected.
std::string protected_ranges(const std::string& bits);

// A guest card: 192 hex characters, three blocks of 64.
constexpr size_t GUEST_TEXT_LENGTH = 192;
constexpr size_t BLOCK_TEXT_LENGTH = 64;
// The card code of a guest card as 6 upper-case hex digits; bad input otherwise.
std::string guest_code_text(const std::string& code);
std::string read_guest_text(const Tracer& tracer);
// Writes block 1 and the record: "the guest card was written and its record read back".
std::string write_guest_text(const Tracer& tracer, const std::string& text, const std::string& code);

// Enciphers or deciphers hex text in groups of 3 bytes under a 3-byte key.
std::string cipher_text(const Tracer& tracer, bool encrypt, const std::string& key, const std::string& text);

}  // namespace tavrix::cli

#endif
