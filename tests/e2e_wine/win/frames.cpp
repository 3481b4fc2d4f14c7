/*
 * Builds the request and reply frames the tests expect, parses the simulator's text frame lines
 * back into bytes, and renders frames as hex so that whole lists can be compared as strings. The
 * request and reply builders all end in framed(), which adds the check byte. Nothing here keeps
 * state between calls, so they may come in any order.
 */
#include "frames.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "hex_bytes.h"
#include "tavrix_protocol.h"

namespace e2e {

namespace {
// The check byte covers lead and command as well as data, so it is computed last: 80 03 00 is
// closed by 7C, which brings the sum to FF.
Bytes framed(uint8_t first, uint8_t second, const uint8_t* data, size_t count) {
    Bytes frame;
    frame.reserve(count + 3);
    frame.push_back(first);
    frame.push_back(second);
    for (size_t i = 0; i < count; ++i) frame.push_back(data[i]);
    frame.push_back(tavrix::frame_check_byte(frame.data(), frame.size()));
    return frame;
}
}  // namespace

Bytes request(uint8_t command, const uint8_t* data, size_t count) {
    return framed(tavrix::FRAME_LEAD, command, data, count);
}

Bytes request(uint8_t command, const Bytes& data) {
    return request(command, data.data(), data.size());
}

Bytes result_reply(uint8_t result) {
    return framed(tavrix::FRAME_LEAD, tavrix::REPLY_RESULT, &result, 1);
}

Bytes data_reply(const Bytes& data) {
    return framed(tavrix::FRAME_LEAD, tavrix::REPLY_DATA, data.data(), data.size());
}

std::string to_hex(const Bytes& bytes) { return test_hex::spaced(bytes); }

std::string junk_fault(const Bytes& bytes) {
    std::string text = to_hex(bytes);
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return "junk:" + text;
}

// frame is changed while parsing, so its contents count only after true; "H " alone gives an empty
// frame.
bool parse_frame_line(const std::string& line, Frame& frame) {
    if (line.size() < 2 || line[1] != ' ') return false;
    switch (line[0]) {
        case 'H':
            frame.direction = Direction::host;
            break;
        case 'R':
            frame.direction = Direction::reader;
            break;
        case 'J':
            frame.direction = Direction::junk;
            break;
        default:
            return false;
    }
    frame.bytes.clear();
    const char* cursor = line.c_str() + 2;
    while (*cursor != '\0') {
        if (*cursor == ' ') {
            ++cursor;
            continue;
        }
        char* end = nullptr;
        unsigned long value = std::strtoul(cursor, &end, 16);
        // Without the end test, text that is not hex would keep the loop from ever advancing.
        // Bytes run together, such as 8001, exceed FF and are refused.
        if (end == cursor || value > 0xFF) return false;
        frame.bytes.push_back(static_cast<uint8_t>(value));
        cursor = end;
    }
    return true;
}

std::vector<Bytes> only(const std::vector<Frame>& frames, Direction direction) {
    std::vector<Bytes> picked;
    for (const Frame& frame : frames)
        if (frame.direction == direction) picked.push_back(frame.bytes);
    return picked;
}

std::string describe(const std::vector<Bytes>& frames) {
    std::string text;
    for (const Bytes& frame : frames) {
        if (!text.empty()) text += ' ';
        text += '[' + to_hex(frame) + ']';
    }
    return text.empty() ? "(none)" : text;
}

int result_byte_of(const Bytes& reply) {
    // The size is tested first to keep the indexing in bounds; -1 lies outside the 0 to 255 of a
    // real result byte.
    if (reply.size() != 4 || reply[0] != tavrix::FRAME_LEAD || reply[1] != tavrix::REPLY_RESULT ||
        !tavrix::frame_sum_ok(reply.data(), reply.size()))
        return -1;
    return reply[2];
}

}  // namespace e2e
