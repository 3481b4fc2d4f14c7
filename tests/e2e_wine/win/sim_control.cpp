/*
 * Turns the answer to the "frames" command into Frame values.
 */
#include "sim_control.h"

namespace e2e {

std::vector<Frame> SimControl::frames(bool* ok) {
    ControlAnswer answer = command("frames");
    std::vector<Frame> result;
    bool parsed = answer.ok;
    for (const std::string& text : answer.lines) {
        Frame frame;
        if (parse_frame_line(text, frame))
            result.push_back(frame);
        else
            parsed = false;
    }
    if (ok != nullptr) *ok = parsed;
    return result;
}

}  // namespace e2e
