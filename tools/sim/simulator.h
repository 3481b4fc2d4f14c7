// The reader on the line: takes the host's bytes as they arrive, cuts them
// into frames, lets the reader answer, applies faults and pacing, and hands
// back the bytes to send when they are due. It records every frame for the
// control channel and traces it. Time is passed in by the caller.
#ifndef TAVRIX_SIM_SIMULATOR_H
#define TAVRIX_SIM_SIMULATOR_H

#include <deque>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "faults.h"
#include "frame_parser.h"
#include "reader.h"
#include "trace.h"

namespace tavrix::sim {

struct SimulatorOptions {
    bool pace = false;             // hold both directions to 9600 baud
    uint32_t reader_delay_ms = 0;  // before every reply
    std::string image_path;        // saved on every change of the card
};

// One frame as the control channel lists it: 'H' host->reader request,
// 'R' reader->host reply as sent, 'J' junk from the host.
struct RecordedFrame {
    char direction;
    Bytes bytes;
};

class Simulator {
public:
    Simulator(std::unique_ptr<Card> card, SimulatorOptions options, Tracer tracer = Tracer(),
              std::ostream* warnings = nullptr);

    // Bytes from the host, arrived at now.
    void receive(const uint8_t* bytes, size_t count, Micros now);
    // Runs everything due by now: frames, time-outs.
    void advance(Micros now);
    // The reply bytes due on the line by now, in order.
    Bytes take_output(Micros now);
    // The next time advance or take_output has something to do.
    std::optional<Micros> next_deadline() const;
    // Reports waiting junk at once.
    void flush_junk(Micros now);

    Reader& reader() { return reader_; }
    FaultPlan& faults() { return faults_; }
    const std::vector<RecordedFrame>& frames() const { return frames_; }
    void clear_frames() { frames_.clear(); }
    Tracer& tracer() { return tracer_; }

    // Saves the card's image if it changed since the last save; save_now
    // saves it whatever happened.
    void save_if_changed();
    void save_now();

private:
    struct Outgoing {
        Micros start;
        Micros step;
        uint32_t seq;  // the request it answers
        Bytes reply;
        Bytes sent;
        size_t in_front;  // bytes of sent before the reply proper
        FaultSet faults;
        size_t next = 0;
        Micros due() const { return start + next * step; }
    };

    void handle(const ParserEvent& event);
    void answer(const ParsedFrame& frame, uint32_t seq);

    SimulatorOptions options_;
    Tracer tracer_;
    std::ostream* warnings_;
    Reader reader_;
    FrameParser parser_;
    FaultPlan faults_;
    std::deque<std::pair<Micros, uint8_t>> input_;
    Micros last_input_ = 0;
    std::deque<Outgoing> output_;
    Micros line_free_ = 0;  // when the last queued reply is off the line
    std::optional<uint8_t> last_header_;
    Bytes last_reply_;  // as the reader built it, for a dup fault
    uint32_t requests_ = 0;  // numbers the requests in the trace
    std::vector<RecordedFrame> frames_;
    uint32_t saved_generation_ = 0;
    uint32_t saved_revision_ = 0;
};

}  // namespace tavrix::sim

#endif
