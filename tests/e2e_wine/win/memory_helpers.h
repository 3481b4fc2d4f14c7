// Caller buffers with guard bytes, byte-by-byte comparisons, and the frames
// that reads and writes of card memory put on the line.
#ifndef TAVRIX_E2E_MEMORY_HELPERS_H
#define TAVRIX_E2E_MEMORY_HELPERS_H

#include <cstdint>
#include <string>
#include <vector>

#include "scenario.h"

namespace e2e {

// A caller's buffer preset to a fill byte, between guard bytes that no call
// may touch.
class GuardedBuffer {
public:
    static constexpr size_t GUARD_BYTES = 16;
    static constexpr uint8_t GUARD = 0xE7;

    explicit GuardedBuffer(size_t size, uint8_t fill = 0xC5);
    unsigned char* bytes() { return storage_.data() + GUARD_BYTES; }
    char* text() { return reinterpret_cast<char*>(bytes()); }
    size_t size() const { return size_; }
    uint8_t fill() const { return fill_; }
    Bytes contents() const;
    std::string text_contents() const;
    // False when a guard byte changed; `where` then names the first one,
    // counted from the buffer's start (negative before it).
    bool guards_intact(std::string* where = nullptr) const;

private:
    size_t size_;
    uint8_t fill_;
    std::vector<uint8_t> storage_;
};

// Every byte checked: `written` at the start, the fill byte after it, the
// guards on both sides intact.
bool expect_buffer(Checks& checks, const GuardedBuffer& buffer, const Bytes& written,
                   const std::string& name);
// Equal lengths and bytes; a failure names the first difference.
bool expect_bytes(Checks& checks, const Bytes& actual, const Bytes& expected,
                  const std::string& name);

// The piece size of the handle-less chunks and the device-handle pieces.
constexpr uint32_t PIECE_BYTES = 32;

// One read request, and the header and data frame of one write.
Bytes read_request(uint8_t zone, uint32_t address, uint8_t count);
std::vector<Bytes> write_requests(uint8_t zone, uint32_t address, const Bytes& data);
// A span in pieces of 32 bytes: one read each, or one header and data frame.
std::vector<Bytes> piecewise_reads(uint8_t zone, uint32_t address, uint32_t length);
std::vector<Bytes> piecewise_writes(uint8_t zone, uint32_t address, const Bytes& data);
// Both frames of a header-and-data command whose block ends in the length.
std::vector<Bytes> two_phase(uint8_t command, const Bytes& block, const Bytes& data);

std::vector<Bytes> concat(std::vector<Bytes> first, const std::vector<Bytes>& second);

// The requests a simulator saw since its last clear, frame by frame; a
// failure names the first difference (long spans make hundreds of frames).
bool expect_request_list(Context& ctx, SimControl& sim, const std::vector<Bytes>& expected,
                         const std::string& name);

}  // namespace e2e

#endif
