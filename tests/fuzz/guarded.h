// Caller buffers for the fuzzers: exactly the stated size on the heap, so
// that AddressSanitizer stops any access beyond it, and filled with a mark
// so that a test can tell which bytes a call left untouched.
#ifndef TAVRIX_FUZZ_GUARDED_H
#define TAVRIX_FUZZ_GUARDED_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzz {

constexpr uint8_t UNTOUCHED = 0xA5;

class Guarded {
public:
    explicit Guarded(size_t size) : bytes_(size, UNTOUCHED) {}
    unsigned char* bytes() { return bytes_.data(); }
    void fill(const void* from, size_t count) {
        const uint8_t* source = static_cast<const uint8_t*>(from);
        for (size_t i = 0; i < count && i < bytes_.size(); ++i) bytes_[i] = source[i];
    }
    bool holds(const void* expected, size_t from, size_t count) const {
        const uint8_t* e = static_cast<const uint8_t*>(expected);
        for (size_t i = 0; i < count; ++i)
            if (bytes_[from + i] != e[i]) return false;
        return true;
    }
    char* text() { return reinterpret_cast<char*>(bytes_.data()); }
    size_t size() const { return bytes_.size(); }
    uint8_t operator[](size_t i) const { return bytes_[i]; }
    // True when every byte from position on still holds the mark.
    bool untouched_from(size_t position) const {
        for (size_t i = position; i < bytes_.size(); ++i)
            if (bytes_[i] != UNTOUCHED) return false;
        return true;
    }
    bool all_upper_hex() const {
        for (uint8_t c : bytes_)
            if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
        return true;
    }

private:
    std::vector<uint8_t> bytes_;
};

}  // namespace fuzz

#endif
