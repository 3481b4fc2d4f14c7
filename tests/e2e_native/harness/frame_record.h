// The simulator's frame record as bytes: requests, replies and junk in
// line order, for tests that check what crossed the line frame by frame.
#ifndef TAVRIX_E2E_NATIVE_FRAME_RECORD_H
#define TAVRIX_E2E_NATIVE_FRAME_RECORD_H

#include <cstdint>
#include <vector>

#include "reader.h"

namespace e2e {

struct LineFrame {
    char direction;  // 'H' request, 'R' reply, 'J' junk from the host
    std::vector<uint8_t> bytes;
};

// Everything since the last `clear`; throws on a line it cannot read.
std::vector<LineFrame> frame_record(SimulatedReader& reader);
// The bytes of the frames that went one way.
std::vector<std::vector<uint8_t>> frames_of(const std::vector<LineFrame>& record, char direction);

}  // namespace e2e

#endif
