#include "trace.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <vector>

#include "hex.h"
#include "tavrix_frame_text.h"
#include "tavrix_protocol.h"

namespace tavrix::sim {

// Names, meanings, reply kinds, checks and the columns come from the
// library's frame text, so that this trace and the library's frame log
// read alike.
std::string command_name(uint8_t command) {
    char name[16];
    TextBuffer text = text_buffer(name, sizeof name);
    add_command_name(&text, command);
    return name;
}

// Tries all 256 codes and compares the names command_name gives, so the two functions cannot drift
// apart. An unknown name gives nullopt.
std::optional<uint8_t> command_by_name(const std::string& name) {
    std::string wanted;
    // toupper is undefined for negative values, which a plain char can hold; hence the cast to
    // unsigned char.
    for (char c : name) wanted += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The counter is wider than a byte on purpose: a uint8_t would wrap from 0xFF to 0 and the
    // loop would never end for an unknown name.
    for (unsigned code = 0; code <= 0xFF; ++code)
        if (command_name(static_cast<uint8_t>(code)) == wanted) return static_cast<uint8_t>(code);
    return std::nullopt;
}

namespace {

// Columns before the direction: the local time (with a wall clock), the
// milliseconds since start, and the request number.
constexpr const char* WALL_FORMAT = "%Y-%m-%d %H:%M:%S";
constexpr int SEQ_WIDTH = 7;

// The columns from the direction on, and the bytes.
std::string frame_columns(const char* direction, const std::string& label, const std::string& check,
                          const std::string& details, const Bytes& bytes) {
    // Sized from the content so that long frames fit: three characters for each byte, the three
    // texts, and 64 for the columns around them. A 20-byte frame alone asks for 60.
    std::vector<char> chars(3 * bytes.size() + label.size() + check.size() + details.size() + 64);
    TextBuffer text = text_buffer(chars.data(), static_cast<uint32_t>(chars.size()));
    add_frame_line(&text, direction, label.c_str(), check.c_str(), details.c_str(), bytes.data(),
                   static_cast<uint32_t>(bytes.size()));
    return std::string(chars.data(), text.length);
}

}  // namespace

std::string describe_request(const ParsedFrame& frame, std::optional<uint8_t> header) {
    char meaning[128];
    TextBuffer text = text_buffer(meaning, sizeof meaning);
    // A missing header is passed as NO_HEADER, since the library call takes a plain integer and
    // not an optional.
    add_request_meaning(&text, frame.raw.data(), static_cast<uint32_t>(frame.raw.size()),
                        header ? static_cast<int32_t>(*header) : NO_HEADER, frame.length_known);
    return meaning;
}

void Tracer::header(const std::string& title) {
    if (!out_) return;
    *out_ << "-- " << title << '\n';
    std::string clock = "milliseconds since start";
    if (wall_origin_us_) {
        // The zone offset printed is the one in force at time 0, not at each later line.
        const time_t seconds = static_cast<time_t>(*wall_origin_us_ / 1000000);
        tm local{};
        localtime_r(&seconds, &local);
        char zone[16];
        std::strftime(zone, sizeof zone, "%z", &local);
        clock = std::string("local date and time (UTC") + zone + "), then " + clock;
    }
    *out_ << "-- time: " << clock << ", at a frame's last byte; #N: request N and the reply to it\n"
          << "-- columns: time, #N, direction, command or reply, check, meaning, | bytes in hex\n";
    out_->flush();
}

std::string Tracer::stamp(Micros time, std::optional<uint32_t> seq) const {
    char text[96];
    size_t used = 0;
    if (wall_origin_us_) {
        // The origin is added before seconds and milliseconds are split, so fractions carry over:
        // an origin of 5000900000 us plus 250000 gives second 5001 and .150.
        const int64_t wall = *wall_origin_us_ + static_cast<int64_t>(time);
        const time_t seconds = static_cast<time_t>(wall / 1000000);
        tm local{};
        localtime_r(&seconds, &local);
        used = std::strftime(text, sizeof text, WALL_FORMAT, &local);
        used += static_cast<size_t>(std::snprintf(text + used, sizeof text - used, ".%03d ",
                                                  static_cast<int>(wall / 1000 % 1000)));
    }
    // Written after the wall clock if there is one, else at the start of the buffer. A time of
    // 1234567 us shows as 1234.567, right-aligned in ten places.
    std::snprintf(text + used, sizeof text - used, "%10.3f ", time / 1000.0);
    std::string result = text;
    std::string number = seq ? "#" + std::to_string(*seq) : "";
    // Pads "#12" with blanks to seven characters, and an absent number to seven blanks, so the
    // columns line up. Taking the larger size keeps resize from cutting a longer number such as
    // "#1234567".
    number.resize(std::max<size_t>(number.size(), SEQ_WIDTH), ' ');
    return result + number;
}

void Tracer::line(Micros time, std::optional<uint32_t> seq, const char* direction,
                  const std::string& label, const std::string& check, const std::string& details,
                  const Bytes& bytes) {
    if (!out_) return;
    *out_ << stamp(time, seq) << ' ' << frame_columns(direction, label, check, details, bytes) << '\n';
    out_->flush();
}

void Tracer::request(Micros time, uint32_t seq, const ParsedFrame& frame, std::optional<uint8_t> header) {
    line(time, seq, HOST_TO_READER, command_name(frame.command()),
         frame.check_ok ? "check ok" : "check BAD", describe_request(frame, header), frame.raw);
}

void Tracer::junk(Micros time, const char* direction, std::optional<uint32_t> seq, const Bytes& bytes) {
    line(time, seq, direction, "junk", "", std::to_string(bytes.size()) + " bytes discarded", bytes);
}

namespace {

std::string reply_kind(const Bytes& reply) {
    char kind[32];
    TextBuffer text = text_buffer(kind, sizeof kind);
    add_reply_kind(&text, reply.data(), static_cast<uint32_t>(reply.size()));
    return kind;
}

// full: the reply's length, 0 when its header does not tell it.
std::string reply_details(const Bytes& reply, size_t full, const char* verb) {
    char details[64];
    TextBuffer text = text_buffer(details, sizeof details);
    add_reply_details(&text, reply.data(), static_cast<uint32_t>(reply.size()), static_cast<uint32_t>(full), verb);
    return details;
}

}  // namespace

void Tracer::reply(Micros time, uint32_t seq, const Bytes& reply, const Bytes& sent, size_t in_front,
                   const FaultSet& faults) {
    // The kind is the reply's as the reader built it; the check is of what
    // went on the line after the frames and junk in front.
    const Bytes frame(sent.begin() + static_cast<long>(std::min(in_front, sent.size())), sent.end());
    const bool cut = frame.size() < reply.size();
    std::string details = !cut && reply[1] == REPLY_RESULT ? reader_error::describe(reply[2])
                                                           : reply_details(frame, reply.size(), "sent");
    const char* check = frame_check_word(frame.data(), static_cast<uint32_t>(frame.size()),
                                         static_cast<uint32_t>(reply.size()));
    if (!faults.empty()) details += " [fault " + faults.describe() + "]";
    line(time, seq, READER_TO_HOST, reply_kind(reply), check, details, sent);
}

void Tracer::observed_reply(Micros time, std::optional<uint32_t> seq, const Bytes& bytes,
                            std::optional<size_t> full_length) {
    // 0 stands for an unknown length, as reply_details expects.
    const size_t full = full_length.value_or(0);
    // A reply of unknown length never counts as whole, so its result code is not explained. With
    // 12 bytes of a known 20 it is not whole either, and the details are given both numbers.
    const bool whole = bytes.size() >= 2 && full_length && bytes.size() >= full;
    const std::string details = whole && bytes[1] == REPLY_RESULT ? reader_error::describe(bytes[2])
                                                                  : reply_details(bytes, full, "came");
    const uint32_t count = static_cast<uint32_t>(bytes.size());
    // When the length is unknown the count itself is passed as the full length, so the check is
    // worked out over just the bytes that came.
    line(time, seq, READER_TO_HOST, reply_kind(bytes),
         frame_check_word(bytes.data(), count, full_length ? static_cast<uint32_t>(full) : count), details, bytes);
}

void Tracer::note(Micros time, const std::string& text, std::optional<uint32_t> seq) {
    if (!out_) return;
    *out_ << stamp(time, seq) << " -- " << text << '\n';
    out_->flush();
}

}  // namespace tavrix::sim
