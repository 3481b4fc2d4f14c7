/*
 * Reads hex text and numbers that a user gave and writes bytes as hex text or as a dump. Readers
 * name the input at fault, and hex errors also give the pair or the digit count. Such errors go
 * through bad_input, and the lines after a call count on it not to return.
 */
#include "hex.h"

#include <cctype>
#include <cstdio>

#include "results.h"

namespace tavrix::cli {

namespace {

// Gives 0 to 15, so 'c' and 'C' are both 12; -1 marks any other character, and callers must test
// for it before they calculate.
int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string without_blanks(const std::string& text) {
    std::string kept;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) kept += c;
    return kept;
}

}  // namespace

Bytes parse_hex(const std::string& text, const std::string& what) {
    // Blanks go first, so they may stand even inside a pair, and pair numbers count digits alone:
    // "12 3G" fails at pair 2. Empty text gives no bytes.
    const std::string digits = without_blanks(text);
    Bytes bytes;
    for (size_t i = 0; i + 1 < digits.size(); i += 2) {
        const int high = digit_value(digits[i]);
        const int low = digit_value(digits[i + 1]);
        if (high < 0 || low < 0)
            bad_input("bad hex text in " + what + " at pair " + std::to_string(i / 2 + 1));
        bytes.push_back(static_cast<uint8_t>(high * 16 + low));
    }
    // The loop leaves an odd last character unread. In "12G" it is no digit, so pair 2 is reported
    // as bad; in "123" it is one, so the count of 3 is reported.
    if (digits.size() % 2 != 0) {
        if (digit_value(digits.back()) < 0)
            bad_input("bad hex text in " + what + " at pair " + std::to_string(digits.size() / 2 + 1));
        bad_input("hex text in " + what + " has an odd number of digits (" +
                  std::to_string(digits.size()) + ")");
    }
    return bytes;
}

std::string normalized_hex(const std::string& text, const std::string& what) {
    return to_hex(parse_hex(text, what));
}

std::string to_hex(const Bytes& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 0x0F];
    }
    return text;
}

std::string hexdump(const Bytes& bytes, uint32_t first_address) {
    std::string out;
    char field[16];
    for (size_t line = 0; line < bytes.size(); line += 16) {
        // Four digits are the least, not the most: eight digits, the blank and the end mark take
        // 10 of the 16 characters. From address 0x10, the second line starts with 0020.
        std::snprintf(field, sizeof field, "%04X ", static_cast<unsigned>(first_address + line));
        out += field;
        std::string shown;
        for (size_t i = line; i < line + 16; ++i) {
            if (i < bytes.size()) {
                std::snprintf(field, sizeof field, " %02X", bytes[i]);
                out += field;
                shown += std::isprint(bytes[i]) ? static_cast<char>(bytes[i]) : '.';
            } else {
                // As wide as one byte's field, so the text column of a short last line stays in
                // place.
                out += "   ";
            }
        }
        out += "  |" + shown + "|\n";
    }
    return out;
}

std::string byte_count(size_t count) {
    return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

uint32_t parse_number(const std::string& text, const std::string& what, uint32_t limit) {
    // "0x" alone is too short to count as hex; it is read as decimal and refused at the x.
    const bool is_hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = is_hex ? text.substr(2) : text;
    uint64_t value = 0;
    // Ten digits, leading zeros included, stay below 2 to the power of 40 even in hex. Longer text
    // is refused whatever the sum becomes.
    bool ok = !digits.empty() && digits.size() <= 10;
    for (char c : digits) {
        const int v = is_hex ? digit_value(c) : (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : -1);
        if (v < 0) ok = false;
        value = value * (is_hex ? 16 : 10) + static_cast<uint64_t>(v < 0 ? 0 : v);
    }
    if (!ok) bad_input(what + " must be a number (decimal, or hex with 0x): \"" + text + "\"");
    // Compared in 64 bits before the cast: 4294967296 is refused here, where 32 bits would have
    // made it 0.
    if (value > limit) bad_input(what + " " + text + " is above " + std::to_string(limit));
    return static_cast<uint32_t>(value);
}

}  // namespace tavrix::cli
