// Hex text, numbers and hexdumps as the command line reads and prints them.
#ifndef TAVRIX_CLI_HEX_H
#define TAVRIX_CLI_HEX_H

#include <stdint.h>

#include <string>
#include <vector>

namespace tavrix::cli {

using Bytes = std::vector<uint8_t>;

// Two digits per byte, either case; blanks and line breaks are skipped.
// Bad text is bad input, named by what ("bad hex text in the data at pair
// 3"); a secret's digits are never quoted.
Bytes parse_hex(const std::string& text, const std::string& what);
// The same text with the blanks removed, upper case; checked as above.
std::string normalized_hex(const std::string& text, const std::string& what);

// Upper-case digits, no separators.
std::string to_hex(const Bytes& bytes);

// 16 bytes a line: address, the bytes, and their printable characters.
std::string hexdump(const Bytes& bytes, uint32_t first_address);

// "1 byte", "2 bytes".
std::string byte_count(size_t count);

// A decimal number or a 0x-prefixed hex number, 0 to limit.
uint32_t parse_number(const std::string& text, const std::string& what, uint32_t limit);

}  // namespace tavrix::cli

#endif
