/*
 * Builds the request frames expected from card memory calls and compares buffers and recorded
 * requests with what was expected. A call's output goes into a buffer with guard bytes on both
 * sides, so a write just past either end shows. Long spans are cut into pieces of at most
 * PIECE_BYTES, each with its own address. A comparison stops at the first difference and puts its
 * place and values in the check's detail.
 */
#include "memory_helpers.h"

#include <algorithm>

#include "tavrix_protocol.h"

namespace e2e {

// The caller's area starts GUARD_BYTES into the storage. It is filled with a known value so that
// bytes a call left alone can be told from those it wrote.
GuardedBuffer::GuardedBuffer(size_t size, uint8_t fill)
    : size_(size), fill_(fill), storage_(size + 2 * GUARD_BYTES, GUARD) {
    std::fill(storage_.begin() + GUARD_BYTES, storage_.begin() + GUARD_BYTES + size, fill);
}

Bytes GuardedBuffer::contents() const {
    return Bytes(storage_.begin() + GUARD_BYTES, storage_.begin() + GUARD_BYTES + size_);
}

// Takes the whole area by its size, so zero bytes are kept and don't end the string.
std::string GuardedBuffer::text_contents() const {
    return std::string(storage_.begin() + GUARD_BYTES, storage_.begin() + GUARD_BYTES + size_);
}

bool GuardedBuffer::guards_intact(std::string* where) const {
    for (size_t i = 0; i < storage_.size(); ++i) {
        const bool guard = i < GUARD_BYTES || i >= GUARD_BYTES + size_;
        if (guard && storage_[i] != GUARD) {
            // The position is relative to the caller's first byte: with a size of 4, the guard
            // just before is -1 and the one just after is 4. The casts to signed allow the
            // negative ones.
            if (where != nullptr)
                *where = "guard byte at " +
                         std::to_string(static_cast<long>(i) - static_cast<long>(GUARD_BYTES)) +
                         " is " + hex_of(storage_[i]);
            return false;
        }
    }
    return true;
}

bool expect_buffer(Checks& checks, const GuardedBuffer& buffer, const Bytes& written,
                   const std::string& name) {
    std::string where;
    // Guards come first, so an overrun fails the check even when the contents are right.
    if (!buffer.guards_intact(&where)) return checks.expect(false, name, where);
    Bytes expected = written;
    // Bytes past those written must still hold the fill: 3 written into a buffer of 5 means the
    // last 2 are expected untouched.
    expected.resize(buffer.size(), buffer.fill());
    return expect_bytes(checks, buffer.contents(), expected, name);
}

bool expect_bytes(Checks& checks, const Bytes& actual, const Bytes& expected,
                  const std::string& name) {
    // Must precede the loop, which indexes both by the size of one.
    if (actual.size() != expected.size())
        return checks.expect(
            false, name,
            std::to_string(actual.size()) + " bytes, expected " + std::to_string(expected.size()));
    for (size_t i = 0; i < actual.size(); ++i)
        if (actual[i] != expected[i])
            return checks.expect(false, name,
                                 "byte " + std::to_string(i) + " is " + hex_of(actual[i]) +
                                     ", expected " + hex_of(expected[i]));
    return checks.expect(true, name);
}

// The address goes low byte first, so 0x1234 is sent as 34 12; bits above the low 16 are dropped.
Bytes read_request(uint8_t zone, uint32_t address, uint8_t count) {
    return request(tavrix::CMD_READ, {static_cast<uint8_t>(address),
                                      static_cast<uint8_t>(address >> 8), zone, count});
}

// The block carries the data's length in one byte, so data must be at most 255 bytes long.
std::vector<Bytes> write_requests(uint8_t zone, uint32_t address, const Bytes& data) {
    return two_phase(tavrix::CMD_WRITE,
                     {static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8), zone,
                      static_cast<uint8_t>(data.size())},
                     data);
}

std::vector<Bytes> piecewise_reads(uint8_t zone, uint32_t address, uint32_t length) {
    std::vector<Bytes> frames;
    // A length of 0 gives no frames; the last piece holds what remains.
    for (uint32_t done = 0; done < length; done += PIECE_BYTES) {
        const uint32_t piece = length - done < PIECE_BYTES ? length - done : PIECE_BYTES;
        frames.push_back(read_request(zone, address + done, static_cast<uint8_t>(piece)));
    }
    return frames;
}

std::vector<Bytes> piecewise_writes(uint8_t zone, uint32_t address, const Bytes& data) {
    std::vector<Bytes> frames;
    for (size_t done = 0; done < data.size(); done += PIECE_BYTES) {
        const size_t end = data.size() - done < PIECE_BYTES ? data.size() : done + PIECE_BYTES;
        frames = concat(frames, write_requests(zone, address + static_cast<uint32_t>(done),
                                               Bytes(data.begin() + done, data.begin() + end)));
    }
    return frames;
}

std::vector<Bytes> two_phase(uint8_t command, const Bytes& block, const Bytes& data) {
    return {request(command, block), request(tavrix::CMD_DATA, data)};
}

// The first list is taken by value, so appending leaves the caller's own unchanged.
std::vector<Bytes> concat(std::vector<Bytes> first, const std::vector<Bytes>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

bool expect_request_list(Context& ctx, SimControl& sim, const std::vector<Bytes>& expected,
                         const std::string& name) {
    bool read = false;
    std::vector<Bytes> seen = only(frames_seen(ctx, sim, &read), Direction::host);
    // An unreadable log must not pass for one without requests.
    if (!read) return false;
    // Compares the part both lists share, so a wrong request is reported ahead of a wrong count.
    for (size_t i = 0; i < seen.size() && i < expected.size(); ++i)
        if (seen[i] != expected[i])
            return ctx.checks.expect(false, name,
                                     "request " + std::to_string(i) + " is [" + to_hex(seen[i]) +
                                         "], expected [" + to_hex(expected[i]) + "]");
    if (seen.size() != expected.size()) {
        // The shorter length is the index of the first unmatched entry: with 3 seen and 5
        // expected, longer[3] is the first missing one.
        const std::vector<Bytes>& longer = seen.size() > expected.size() ? seen : expected;
        return ctx.checks.expect(
            false, name,
            std::to_string(seen.size()) + " requests, expected " + std::to_string(expected.size()) +
                "; the first " + (seen.size() > expected.size() ? "extra" : "missing") +
                " one is [" + to_hex(longer[std::min(seen.size(), expected.size())]) + "]");
    }
    return ctx.checks.expect(true, name);
}

}  // namespace e2e
