// Frames as the tests expect them, built from the protocol header, and the
// simulator's frame lines ("H 80 01 1E 60").
#ifndef TAVRIX_E2E_FRAMES_H
#define TAVRIX_E2E_FRAMES_H

#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

using Bytes = std::vector<uint8_t>;

enum class Direction : char { host = 'H', reader = 'R', junk = 'J' };

struct Frame {
    Direction direction = Direction::host;
    Bytes bytes;
};

// A request: lead, command, data, check byte.
Bytes request(uint8_t command, const Bytes& data);
Bytes request(uint8_t command, const uint8_t* data, size_t count);
Bytes result_reply(uint8_t result);
Bytes data_reply(const Bytes& data);

std::string to_hex(const Bytes& bytes);  // "80 01 1E 60"
// The simulator's fault that puts `bytes` on the line ahead of the reply.
std::string junk_fault(const Bytes& bytes);
bool parse_frame_line(const std::string& line, Frame& frame);

std::vector<Bytes> only(const std::vector<Frame>& frames, Direction direction);
std::string describe(const std::vector<Bytes>& frames);  // "[80 03 00 7C] [..]"

// The result byte of a well-formed result reply; -1 for anything else.
int result_byte_of(const Bytes& reply);

}  // namespace e2e

#endif
