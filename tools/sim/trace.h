// The protocol analyser's view: one line per frame in either direction.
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

// What a request means: the address block, code block or payload decoded.
// header is the command of the header before a CMD_DATA frame.
std::string describe_request(const ParsedFrame& frame, std::optional<uint8_t> header);

class Tracer {
public:
    explicit Tracer(std::ostream* out = nullptr) : out_(out) {}
    bool enabled() const { return out_ != nullptr; }

    void request(Micros time, const ParsedFrame& frame, std::optional<uint8_t> header);
    void junk(Micros time, const Bytes& bytes);
    // reply: the frame the reader built; sent: what went on the line.
    void reply(Micros time, const Bytes& reply, const Bytes& sent, const FaultSet& faults);
    void note(Micros time, const std::string& text);

private:
    void line(Micros time, const char* direction, const std::string& label,
              const std::string& check, const std::string& details, const Bytes& bytes);
    std::ostream* out_;
};

}  // namespace tavrix::sim

#endif
