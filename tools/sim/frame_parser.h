// Cuts the host's byte stream into request frames. The length of a frame
// follows from its command; a CMD_DATA frame takes its length from byte 3 of
// the header before it. Bytes outside a frame are junk.
#ifndef TAVRIX_SIM_FRAME_PARSER_H
#define TAVRIX_SIM_FRAME_PARSER_H

#include <optional>
#include <vector>

#include "card.h"
#include "sim_time.h"

namespace tavrix::sim {

struct ParsedFrame {
    Bytes raw;            // lead, command, data, check
    bool check_ok = false;
    // False when the reader cannot know the frame's length (an unknown
    // command, or CMD_DATA without a header): then raw holds what came
    // until the line went quiet.
    bool length_known = true;
    Micros time = 0;      // when its last byte came

    uint8_t command() const { return raw[1]; }
    // The data block (empty for a frame of unknown length).
    Bytes data() const;
};

struct ParserEvent {
    enum class Kind { frame, junk } kind;
    ParsedFrame frame;  // kind == frame
    Bytes junk;         // kind == junk
    Micros time = 0;
};

class FrameParser {
public:
    // Junk is reported, and a frame of unknown length ends, after this quiet.
    static constexpr Micros QUIET_US = 20 * MICROS_PER_MS;
    // A frame that stops for this long is given up and reported as junk.
    static constexpr Micros ABANDON_US = 200 * MICROS_PER_MS;

    void feed(uint8_t byte, Micros now, std::vector<ParserEvent>& out);
    // Applies the time-outs that have run out by now.
    void tick(Micros now, std::vector<ParserEvent>& out);
    // Reports pending junk at once (before the control channel lists frames).
    void flush_junk(Micros now, std::vector<ParserEvent>& out);
    // When tick next has something to do.
    std::optional<Micros> next_deadline() const;

private:
    void finish_frame(Micros now, bool length_known, std::vector<ParserEvent>& out);

    Bytes junk_;
    Bytes frame_;
    int expected_ = -1;  // total frame length once known
    Micros last_byte_ = 0;
    // Data length announced by the last header with a data phase.
    std::optional<uint8_t> announced_data_;
};

}  // namespace tavrix::sim

#endif
