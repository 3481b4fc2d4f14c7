// A caller's destination buffer with guard bytes on both sides, so that a
// write before its start or past its length shows in the comparison.
#ifndef TAVRIX_TESTS_CALLER_BUFFER_H
#define TAVRIX_TESTS_CALLER_BUFFER_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CallerBuffer {
public:
    static constexpr uint8_t UNTOUCHED = 0xEE;
    static constexpr size_t GUARD = 8;

    // size bytes inside the guards, all of them (and the guards) fill.
    explicit CallerBuffer(size_t size, uint8_t fill = UNTOUCHED)
        : fill_(fill), size_(size), bytes_(size + 2 * GUARD, fill) {}
    // A caller's text: content inside, guards of fill around it.
    CallerBuffer(const std::string& content, uint8_t fill) : CallerBuffer(content.size(), fill) {
        std::copy(content.begin(), content.end(), text());
    }

    uint8_t* data() { return bytes_.data() + GUARD; }
    char* text() { return reinterpret_cast<char*>(data()); }

    // The whole buffer, guards included.
    const std::vector<uint8_t>& all() const { return bytes_; }
    // What lies between the guards, as characters.
    std::string content() const {
        return std::string(bytes_.begin() + GUARD, bytes_.begin() + GUARD + size_);
    }

    // What all() must be when the call wrote exactly these bytes at the start.
    std::vector<uint8_t> holding(const std::vector<uint8_t>& written) const {
        std::vector<uint8_t> expected(bytes_.size(), fill_);
        for (size_t i = 0; i < written.size() && GUARD + i < expected.size(); ++i) expected[GUARD + i] = written[i];
        return expected;
    }
    std::vector<uint8_t> untouched() const { return holding({}); }

    // True while nothing was written before the start or past the size.
    bool guards_intact() const {
        auto is_fill = [this](uint8_t b) { return b == fill_; };
        return std::all_of(bytes_.begin(), bytes_.begin() + GUARD, is_fill) &&
               std::all_of(bytes_.end() - GUARD, bytes_.end(), is_fill);
    }

private:
    uint8_t fill_;
    size_t size_;
    std::vector<uint8_t> bytes_;
};

#endif
