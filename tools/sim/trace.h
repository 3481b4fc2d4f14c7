// The protocol analyser's view: one line per frame in either direction,
// each request numbered and its reply carrying the same number.
#ifndef TAVRIX_SIM_TRACE_H
#define TAVRIX_SIM_TRACE_H

#include <optional>
#include <ostream>
#include <string>

#include "faults.h"
#include "frame_parser.h"

namespace tavrix::sim {

// "READ", "CHECK_CODE" ...; "CMD_14" for codes outside the set.
std::string command_name(uint8_t command);
// The command whose trace name this is, in any case ("read", "CMD_14").
std::optional<uint8_t> command_by_name(const std::string& name);

// What a request means: the address block, code block or payload decoded.
// header is the command of the header before a CMD_DATA frame.
std::string describe_request(const ParsedFrame& frame, std::optional<uint8_t> header);

class Tracer {
public:
    // wall_origin_us: the wall clock (microseconds since 1970) at time 0;
    // with it every line starts with the local date and time as well.
    explicit Tracer(std::ostream* out = nullptr, std::optional<int64_t> wall_origin_us = std::nullopt)
        : out_(out), wall_origin_us_(wall_origin_us) {}
    bool enabled() const { return out_ != nullptr; }

    // The first lines: title, then the time unit and the columns.
    void header(const std::string& title);
    // seq numbers the requests from 1; the reply to one carries its number.
    void request(Micros time, uint32_t seq, const ParsedFrame& frame, std::optional<uint8_t> header);
    // Bytes outside a frame; seq is the request they follow, if any.
    void junk(Micros time, const char* direction, std::optional<uint32_t> seq, const Bytes& bytes);
    // The simulator's reply. reply: the frame the reader built; sent: what
    // went on the line.
    // in_front: bytes of sent before the reply proper (frames ahead, junk).
    void reply(Micros time, uint32_t seq, const Bytes& reply, const Bytes& sent, size_t in_front,
               const FaultSet& faults);
    // A reply as it came from a reader; full_length when its header told how
    // long it is (fewer bytes came: a cut reply).
    void observed_reply(Micros time, std::optional<uint32_t> seq, const Bytes& bytes,
                        std::optional<size_t> full_length);
    void note(Micros time, const std::string& text, std::optional<uint32_t> seq = std::nullopt);

private:
    std::string stamp(Micros time, std::optional<uint32_t> seq) const;
    void line(Micros time, std::optional<uint32_t> seq, const char* direction, const std::string& label,
              const std::string& check, const std::string& details, const Bytes& bytes);
    std::ostream* out_;
    std::optional<int64_t> wall_origin_us_;
};

}  // namespace tavrix::sim

#endif
