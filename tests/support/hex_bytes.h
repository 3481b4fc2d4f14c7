// Bytes as hex text and back, as the tests write and read them: upper-case
// pairs, packed ("A2131091") or spaced ("A2 13 10 91"). Written apart from
// the library's hex routines so that a test never checks them against
// themselves.
#ifndef TAVRIX_TESTS_HEX_BYTES_H
#define TAVRIX_TESTS_HEX_BYTES_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace test_hex {

inline std::string pairs(const uint8_t* bytes, size_t count, const char* between) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) text += between;
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

template <typename Container>
std::string packed(const Container& bytes) {
    return pairs(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), "");
}

template <typename Container>
std::string spaced(const Container& bytes) {
    return pairs(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), " ");
}

// Pairs of either case with blanks anywhere between them; nothing for an odd
// digit count or a character that is not a hex digit.
inline std::optional<std::vector<uint8_t>> parse(const std::string& text) {
    std::vector<uint8_t> bytes;
    int high = -1;
    for (char c : text) {
        if (c == ' ') continue;
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (digit < 0) return std::nullopt;
        if (high < 0) {
            high = digit;
        } else {
            bytes.push_back(static_cast<uint8_t>(high * 16 + digit));
            high = -1;
        }
    }
    if (high >= 0) return std::nullopt;
    return bytes;
}

}  // namespace test_hex

#endif
