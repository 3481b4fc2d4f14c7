/*
 * Turns the text lines of the simulator's `frames` command into byte frames in line order, and
 * picks the frames of one direction out of such a record.
 */
#include "frame_record.h"

#include <sstream>
#include <stdexcept>

namespace e2e {

std::vector<LineFrame> frame_record(SimulatedReader& reader) {
    std::vector<LineFrame> record;
    for (const std::string& line : reader.control("frames")) {
        std::istringstream words(line);
        std::string direction;
        words >> direction;
        if (direction != "H" && direction != "R" && direction != "J")
            throw std::runtime_error("not a frame line: " + line);
        LineFrame frame{direction[0], {}};
        for (std::string pair; words >> pair;) {
            // A byte is exactly two characters: "A2" becomes 0xA2, while "080" is refused. A pair
            // that does not start like a number makes stoul throw its own exception.
            if (pair.size() != 2) throw std::runtime_error("not a hex byte in: " + line);
            frame.bytes.push_back(static_cast<uint8_t>(std::stoul(pair, nullptr, 16)));
        }
        record.push_back(frame);
    }
    return record;
}

std::vector<std::vector<uint8_t>> frames_of(const std::vector<LineFrame>& record, char direction) {
    std::vector<std::vector<uint8_t>> frames;
    for (const LineFrame& frame : record)
        if (frame.direction == direction) frames.push_back(frame.bytes);
    return frames;
}

}  // namespace e2e
