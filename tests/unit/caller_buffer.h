// A caller's destination buffer with guard bytes on both sides, so that a
// write before its start or past its length shows in the comparison.
#ifndef TAVRIX_TESTS_CALLER_BUFFER_H
#define TAVRIX_TESTS_CALLER_BUFFER_H

#include <cstddef>
#include <cstdint>
#include <vector>

class CallerBuffer {
public:
    static constexpr uint8_t UNTOUCHED = 0xEE;
    static constexpr size_t GUARD = 8;

    explicit CallerBuffer(size_t size) : bytes_(size + 2 * GUARD, UNTOUCHED) {}

    uint8_t* data() { return bytes_.data() + GUARD; }
    char* text() { return reinterpret_cast<char*>(data()); }

    // The whole buffer, guards included.
    const std::vector<uint8_t>& all() const { return bytes_; }

    // What all() must be when the call wrote exactly these bytes at the start.
    std::vector<uint8_t> holding(const std::vector<uint8_t>& written) const {
        std::vector<uint8_t> expected(bytes_.size(), UNTOUCHED);
        for (size_t i = 0; i < written.size() && GUARD + i < expected.size(); ++i) expected[GUARD + i] = written[i];
        return expected;
    }
    std::vector<uint8_t> untouched() const { return holding({}); }

private:
    std::vector<uint8_t> bytes_;
};

#endif
