// Each operation's parse: its input checked against the card before
// anything reaches the reader. Failures are bad input with the tool's words.
#ifndef TAVRIX_CLI_OPERATIONS_PARSE_H
#define TAVRIX_CLI_OPERATIONS_PARSE_H

#include "operation.h"

namespace tavrix::cli {

Request parse_no_input(const Fields& input);
Request parse_power(const Fields& input);
Request parse_beep(const Fields& input);
Request parse_read(const Fields& input);
Request parse_write(const Fields& input);
Request parse_dump(const Fields& input);
Request parse_restore(const Fields& input);
Request parse_code_present(const Fields& input);
Request parse_code_change(const Fields& input);
Request parse_code_write(const Fields& input);
Request parse_protect(const Fields& input);
Request parse_security(const Fields& input);
Request parse_guest_write(const Fields& input);
Request parse_guest_format(const Fields& input);
Request parse_cipher(const Fields& input);

// Files, as bad input when they cannot be used. A read stops after most
// bytes and one more, so that a file too large for its use (or endless,
// as /dev/zero is) is told apart without being held: what holds more than
// most bytes is bad input that says "PATH holds more than MOST bytes; "
// and then too_large.
Bytes read_file(const std::string& path, size_t most, const std::string& too_large);
void write_file(const std::string& path, const std::string& contents);

// Bad input unless [address, address + length) lies within the card.
void check_span(const CardType& type, uint32_t address, uint32_t length);

// A guest card: 192 hex characters, three blocks of 64.
constexpr size_t GUEST_TEXT_LENGTH = 192;
constexpr size_t BLOCK_TEXT_LENGTH = 64;

}  // namespace tavrix::cli

#endif
