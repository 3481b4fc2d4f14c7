/*
 * Collects bytes one at a time and reports finished frames and stray bytes as events, in the order
 * they came. Bytes gather in frame_ from a lead byte on and otherwise in junk_; as the junk is
 * flushed before a frame starts, the two are never filled together. A frame ends by its known
 * length or by a quiet line, so the caller must also call tick when next_deadline is reached, not
 * just feed bytes.
 */
#include "frame_parser.h"

#include "tavrix_protocol.h"

namespace tavrix::sim {

namespace {

// Built as a named object: GCC 12 at -O3 takes the frame member of a braced
// temporary handed to push_back for uninitialised (-Wmaybe-uninitialized),
// though the empty braces value-initialise it.
ParserEvent junk_event(const Bytes& bytes, Micros now) {
    ParserEvent event{ParserEvent::Kind::junk, {}, bytes, now};
    return event;
}

}  // namespace

Bytes ParsedFrame::data() const {
    // The size test keeps the range below valid: it drops lead, command and check, so six raw
    // bytes give three data bytes.
    if (!length_known || raw.size() < 3) return {};
    return Bytes(raw.begin() + 2, raw.end() - 1);
}

void FrameParser::feed(uint8_t byte, Micros now, std::vector<ParserEvent>& out) {
    // Time-outs come first, measured from the previous byte, so that a late byte is not added to a
    // frame that has already ended. Setting last_byte_ before this would make the quiet time 0.
    tick(now, out);
    last_byte_ = now;
    if (frame_.empty()) {
        if (byte != FRAME_LEAD) {
            junk_.push_back(byte);
            return;
        }
        flush_junk(now, out);
        frame_.push_back(byte);
        return;
    }
    frame_.push_back(byte);
    if (frame_.size() == 2) {
        const uint8_t command = byte;
        int data_length = request_data_length(command);
        if (command == CMD_DATA && announced_data_) data_length = *announced_data_;
        // Lead, command and check add three: 4 data bytes make a frame of 7. With -1 only a quiet
        // line can end the frame.
        expected_ = data_length < 0 ? -1 : data_length + 3;
    }
    if (expected_ > 0 && frame_.size() == static_cast<size_t>(expected_))
        finish_frame(now, true, out);
}

void FrameParser::finish_frame(Micros now, bool length_known, std::vector<ParserEvent>& out) {
    ParserEvent event{ParserEvent::Kind::frame, {}, {}, now};
    event.frame.raw = frame_;
    event.frame.check_ok = frame_sum_ok(frame_.data(), frame_.size());
    event.frame.length_known = length_known;
    event.frame.time = now;
    // Both callers hand over at least two bytes, so the command is there. Index 5 below is data
    // byte 3, as the data starts at index 2.
    const uint8_t command = frame_[1];
    // The data phase belongs to the header just before it, and only to it.
    if (length_known && command_has_data_phase(command))
        announced_data_ = frame_[5];
    else
        announced_data_.reset();
    frame_.clear();
    expected_ = -1;
    out.push_back(std::move(event));
}

void FrameParser::tick(Micros now, std::vector<ParserEvent>& out) {
    const Micros quiet = now - last_byte_;
    if (!junk_.empty() && quiet >= QUIET_US) flush_junk(now, out);
    if (frame_.empty()) return;
    // Tested before the longer time-out, so a frame of unknown length comes out as a frame however
    // late tick is called. A lone lead byte has no command yet and can only be abandoned as junk.
    if (expected_ < 0 && frame_.size() >= 2 && quiet >= QUIET_US) {
        finish_frame(now, false, out);
    } else if (quiet >= ABANDON_US) {
        out.push_back(junk_event(frame_, now));
        frame_.clear();
        expected_ = -1;
    }
}

void FrameParser::flush_junk(Micros now, std::vector<ParserEvent>& out) {
    if (junk_.empty()) return;
    out.push_back(junk_event(junk_, now));
    junk_.clear();
}

std::optional<Micros> FrameParser::next_deadline() const {
    if (!junk_.empty() || (expected_ < 0 && frame_.size() >= 2)) return last_byte_ + QUIET_US;
    if (!frame_.empty()) return last_byte_ + ABANDON_US;
    return std::nullopt;
}

}  // namespace tavrix::sim
