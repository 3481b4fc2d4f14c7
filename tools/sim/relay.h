// The relay's analyser: watches the bytes that pass between a host and a
// real reader (the program forwards them as they come; this only reads
// them), cuts both directions into frames and traces them, each reply tied
// to the request it answers. Time is passed in by the caller.
#ifndef TAVRIX_SIM_RELAY_H
#define TAVRIX_SIM_RELAY_H

#include <optional>
#include <vector>

#include "frame_parser.h"
#include "trace.h"

namespace tavrix::sim {

class Relay {
public:
    // A reply whose length is known but that stops for this long is cut.
    static constexpr Micros CUT_US = FrameParser::ABANDON_US;
    // A reply of unknown length, and junk, end after this quiet.
    static constexpr Micros QUIET_US = FrameParser::QUIET_US;

    explicit Relay(Tracer tracer) : tracer_(tracer) {}

    // Bytes that went from the host to the reader, and back, at now.
    void from_host(const uint8_t* bytes, size_t count, Micros now);
    void from_reader(const uint8_t* bytes, size_t count, Micros now);
    // Applies the time-outs that have run out by now.
    void advance(Micros now);
    // When advance next has something to do.
    std::optional<Micros> next_deadline() const;

    Tracer& tracer() { return tracer_; }
    uint32_t requests() const { return requests_; }

private:
    void handle(const ParserEvent& event);
    // The reply's full length as its header tells it; null while only the
    // lead came, for a status no reader sends, and for a data reply to a
    // request that gets none.
    std::optional<size_t> reply_length() const;
    // How long the reply in progress may pause before it counts as ended.
    Micros reply_wait() const;
    std::optional<uint32_t> latest_request() const;
    // Traces what came of the reply, or the junk, as it stands.
    void end_reply();
    void end_reader_junk();

    Tracer tracer_;
    FrameParser host_parser_;
    std::optional<uint8_t> last_header_;
    uint32_t requests_ = 0;
    // The latest request: the one a reply that starts now answers.
    std::optional<int> expected_data_;  // its data reply's length, if it has one
    bool answered_ = true;              // some bytes came back for it
    // From the reader: junk before a lead, or the reply coming in.
    Bytes reader_junk_;
    Bytes reply_;
    Micros last_reader_byte_ = 0;
};

}  // namespace tavrix::sim

#endif
