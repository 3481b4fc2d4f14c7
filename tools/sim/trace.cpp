#include "trace.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "hex.h"
#include "tavrix_frame_text.h"
#include "tavrix_protocol.h"

namespace tavrix::sim {

namespace {

// Room for a frame line: every byte as three characters, and the columns.
std::string frame_line(const char* direction, const std::string& label, const std::string& check,
                       const std::string& details, const Bytes& bytes) {
    std::vector<char> chars(3 * bytes.size() + label.size() + check.size() + details.size() + 64);
    TextBuffer text = text_buffer(chars.data(), static_cast<uint32_t>(chars.size()));
    add_frame_line(&text, direction, label.c_str(), check.c_str(), details.c_str(), bytes.data(),
                   static_cast<uint32_t>(bytes.size()));
    return std::string(chars.data(), text.length);
}

}  // namespace

std::string command_name(uint8_t command) {
    char name[16];
    TextBuffer text = text_buffer(name, sizeof name);
    add_command_name(&text, command);
    return name;
}

std::string describe_request(const ParsedFrame& frame, std::optional<uint8_t> header) {
    char meaning[128];
    TextBuffer text = text_buffer(meaning, sizeof meaning);
    add_request_meaning(&text, frame.raw.data(), static_cast<uint32_t>(frame.raw.size()),
                        header ? static_cast<int32_t>(*header) : NO_HEADER, frame.length_known);
    return meaning;
}

// The columns after the time are the library's frame log's too.
void Tracer::line(Micros time, const char* direction, const std::string& label,
                  const std::string& check, const std::string& details, const Bytes& bytes) {
    if (!out_) return;
    char head[32];
    std::snprintf(head, sizeof head, "%10.3f ", time / 1000.0);
    *out_ << head << frame_line(direction, label, check, details, bytes) << '\n';
    out_->flush();
}

void Tracer::request(Micros time, const ParsedFrame& frame, std::optional<uint8_t> header) {
    line(time, HOST_TO_READER, command_name(frame.command()), frame.check_ok ? "check ok" : "check BAD",
         describe_request(frame, header), frame.raw);
}

void Tracer::junk(Micros time, const Bytes& bytes) {
    line(time, HOST_TO_READER, "junk", "", std::to_string(bytes.size()) + " bytes discarded", bytes);
}

void Tracer::reply(Micros time, const Bytes& reply, const Bytes& sent, const FaultSet& faults) {
    // The kind is the reply's as the reader built it; the check is of what
    // went on the line after the junk in front.
    char kind[32];
    TextBuffer label = text_buffer(kind, sizeof kind);
    add_reply_kind(&label, reply.data(), static_cast<uint32_t>(reply.size()));
    std::string details = reply[1] == REPLY_RESULT ? reader_error::describe(reply[2])
                                                   : std::to_string(reply.size() - 3) + " bytes";
    const Bytes frame(sent.begin() + static_cast<long>(std::min(faults.junk.size(), sent.size())),
                      sent.end());
    const char* check = frame_check_word(frame.data(), static_cast<uint32_t>(frame.size()),
                                         static_cast<uint32_t>(reply.size()));
    if (!faults.empty()) details += " [fault " + faults.describe() + "]";
    line(time, READER_TO_HOST, kind, check, details, sent);
}

void Tracer::note(Micros time, const std::string& text) {
    if (!out_) return;
    char head[32];
    std::snprintf(head, sizeof head, "%10.3f", time / 1000.0);
    *out_ << head << " -- " << text << '\n';
    out_->flush();
}

}  // namespace tavrix::sim
