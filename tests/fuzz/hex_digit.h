// A hex digit's value as the fuzzers expect the library to read it, worked
// out here on its own so that the library is not checked against itself.
#ifndef TAVRIX_FUZZ_HEX_DIGIT_H
#define TAVRIX_FUZZ_HEX_DIGIT_H

namespace fuzz {

// 0-15 for 0-9, a-f and A-F; -1 for any other character.
inline int hex_digit_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace fuzz

#endif
