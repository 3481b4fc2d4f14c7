/*
 * Converts between bytes and hex text and reads bounded numbers. The parsers report bad input as
 * null and leave the error message to the caller.
 */
#include "hex.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace tavrix::sim {

namespace {
constexpr char DIGITS[] = "0123456789ABCDEF";

int nibble(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    // toupper is only defined for unsigned char values and EOF, hence the inner cast. 'b' becomes
    // 'B' and gives 11.
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

std::string hex_spaced(const Bytes& bytes) {
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i) text += ' ';
        text += DIGITS[bytes[i] >> 4];
        text += DIGITS[bytes[i] & 0x0F];
    }
    return text;
}

std::string hex_packed(const Bytes& bytes) {
    std::string text;
    for (uint8_t b : bytes) {
        text += DIGITS[b >> 4];
        text += DIGITS[b & 0x0F];
    }
    return text;
}

std::optional<Bytes> parse_hex(const std::string& text) {
    std::string digits;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) digits += c;
    // Spaces are already gone here, so digits pair up across them: "8 0" is the byte 80. Empty
    // text passes and gives an empty vector, not null.
    if (digits.size() % 2) return std::nullopt;
    Bytes bytes;
    for (size_t i = 0; i < digits.size(); i += 2) {
        const int high = nibble(digits[i]), low = nibble(digits[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes.push_back(static_cast<uint8_t>(high << 4 | low));
    }
    return bytes;
}

std::optional<uint32_t> parse_number(const std::string& text, uint32_t max) {
    if (text.empty() || text[0] == '-' || text[0] == '+') return std::nullopt;
    char* end = nullptr;
    // strtoul sets errno on overflow but does not clear it on success. The comparison with max is
    // made before narrowing to 32 bits.
    errno = 0;
    // Decimal unless 0x: a leading zero does not make octal.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const unsigned long value = std::strtoul(text.c_str() + (hex ? 2 : 0), &end, hex ? 16 : 10);
    if (errno || *end != '\0' || value > max) return std::nullopt;
    return static_cast<uint32_t>(value);
}

}  // namespace tavrix::sim
