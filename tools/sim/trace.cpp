#include "trace.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>

#include "hex.h"
#include "tavrix_protocol.h"

namespace tavrix::sim {

std::string command_name(uint8_t command) {
    switch (command) {
    case CMD_DATA: return "DATA";
    case CMD_ECHO: return "ECHO";
    case CMD_SELECT: return "SELECT";
    case CMD_POWER: return "POWER";
    case CMD_STOP: return "STOP";
    case CMD_HANDSHAKE: return "HANDSHAKE";
    case CMD_CARD_OUT: return "CARD_OUT";
    case CMD_BEEP: return "BEEP";
    case CMD_READ: return "READ";
    case CMD_ERASE: return "ERASE";
    case CMD_WRITE: return "WRITE";
    case CMD_CHECK_CODE: return "CHECK_CODE";
    case CMD_CHECK_ERASE_KEY: return "CHECK_ERASE_KEY";
    case CMD_CHANGE_CODE: return "CHANGE_CODE";
    case CMD_WRITE_CODE: return "WRITE_CODE";
    case CMD_READ_PROTECT: return "READ_PROTECT";
    case CMD_READ_SECURITY: return "READ_SECURITY";
    case CMD_FUSE: return "FUSE";
    default: return "CMD_" + std::to_string(command);
    }
}

std::optional<uint8_t> command_by_name(const std::string& name) {
    std::string wanted;
    for (char c : name) wanted += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (unsigned code = 0; code <= 0xFF; ++code)
        if (command_name(static_cast<uint8_t>(code)) == wanted) return static_cast<uint8_t>(code);
    return std::nullopt;
}

namespace {

// Columns before the direction: the local time (with a wall clock), the
// milliseconds since start, and the request number.
constexpr const char* WALL_FORMAT = "%Y-%m-%d %H:%M:%S";
constexpr int SEQ_WIDTH = 7;

std::string text_of(const Bytes& data) {
    std::string text = "\"";
    for (uint8_t b : data) text += (b >= 0x20 && b < 0x7F) ? static_cast<char>(b) : '.';
    return text + "\"";
}

// last_name: what byte 3 stands for ("count", or "value" for an erase).
std::string address_block(const Bytes& d, const char* last_name = "count") {
    char buffer[80];
    std::snprintf(buffer, sizeof buffer, "zone %u address 0x%04X %s %u", d[2],
                  d[0] | (d[1] << 8), last_name, d[3]);
    return buffer;
}

std::string code_block(const Bytes& d) {
    return "zone " + std::to_string(d[0]) + " length " + std::to_string(d[3]);
}

}  // namespace

std::string describe_request(const ParsedFrame& frame, std::optional<uint8_t> header) {
    if (!frame.length_known)
        return frame.command() == CMD_DATA ? "data without a header, length unknown"
                                           : "unknown command, length unknown";
    const Bytes d = frame.data();
    switch (frame.command()) {
    case CMD_DATA:
        return std::to_string(d.size()) + " bytes for " +
               (header ? command_name(*header) : std::string("no header"));
    case CMD_ECHO: return "value 0x" + hex_packed(d);
    case CMD_SELECT: return "card type " + std::to_string(d[0]);
    case CMD_POWER:
        return d[0] == POWER_ON_ARG ? "on" : d[0] == POWER_OFF_ARG ? "off" : "argument " + std::to_string(d[0]);
    case CMD_BEEP: return "value " + std::to_string(d[0]);
    case CMD_STOP:
    case CMD_CARD_OUT:
    case CMD_FUSE:
    case CMD_HANDSHAKE:
        return text_of(d);
    case CMD_CHECK_CODE:
    case CMD_CHECK_ERASE_KEY:
        return code_block(d);
    case CMD_WRITE_CODE:
    case CMD_READ_SECURITY:
        return "count " + std::to_string(d[3]);
    case CMD_ERASE:
        return address_block(d, "value");
    default:
        return address_block(d);
    }
}

void Tracer::header(const std::string& title) {
    if (!out_) return;
    *out_ << "-- " << title << '\n';
    std::string clock = "milliseconds since start";
    if (wall_origin_us_) {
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
        const int64_t wall = *wall_origin_us_ + static_cast<int64_t>(time);
        const time_t seconds = static_cast<time_t>(wall / 1000000);
        tm local{};
        localtime_r(&seconds, &local);
        used = std::strftime(text, sizeof text, WALL_FORMAT, &local);
        used += static_cast<size_t>(std::snprintf(text + used, sizeof text - used, ".%03d ",
                                                  static_cast<int>(wall / 1000 % 1000)));
    }
    std::snprintf(text + used, sizeof text - used, "%10.3f ", time / 1000.0);
    std::string result = text;
    std::string number = seq ? "#" + std::to_string(*seq) : "";
    number.resize(std::max<size_t>(number.size(), SEQ_WIDTH), ' ');
    return result + number;
}

void Tracer::line(Micros time, std::optional<uint32_t> seq, const char* direction,
                  const std::string& label, const std::string& check, const std::string& details,
                  const Bytes& bytes) {
    if (!out_) return;
    char head[96];
    std::snprintf(head, sizeof head, "%s %-16s %-10s", direction, label.c_str(), check.c_str());
    *out_ << stamp(time, seq) << ' ' << head << ' ' << details << (details.empty() ? "" : " ")
          << "| " << hex_spaced(bytes) << '\n';
    out_->flush();
}

void Tracer::request(Micros time, uint32_t seq, const ParsedFrame& frame, std::optional<uint8_t> header) {
    line(time, seq, "host->reader", command_name(frame.command()),
         frame.check_ok ? "check ok" : "check BAD", describe_request(frame, header), frame.raw);
}

void Tracer::junk(Micros time, const char* direction, std::optional<uint32_t> seq, const Bytes& bytes) {
    line(time, seq, direction, "junk", "", std::to_string(bytes.size()) + " bytes discarded", bytes);
}

namespace {

std::string reply_label(const Bytes& reply) {
    if (reply.size() < 2) return "reply";
    if (reply[1] == REPLY_RESULT)
        return reply.size() < 3 ? "result" : "result 0x" + hex_packed({reply[2]});
    if (reply[1] == REPLY_DATA) return "data reply";
    return "bad status 0x" + hex_packed({reply[1]});
}

std::string of_bytes(size_t came, size_t full, const char* verb) {
    return std::to_string(came) + " of " + std::to_string(full) + " bytes " + verb;
}

}  // namespace

void Tracer::reply(Micros time, uint32_t seq, const Bytes& reply, const Bytes& sent,
                   const FaultSet& faults) {
    const Bytes frame(sent.begin() + static_cast<long>(std::min(faults.junk.size(), sent.size())),
                      sent.end());
    const bool cut = frame.size() < reply.size();
    std::string details = cut                          ? of_bytes(frame.size(), reply.size(), "sent")
                          : reply[1] == REPLY_RESULT ? reader_error::describe(reply[2])
                                                      : std::to_string(reply.size() - 3) + " bytes";
    const std::string check = cut                                        ? "cut"
                              : frame_sum_ok(frame.data(), frame.size()) ? "check ok"
                                                                         : "check BAD";
    if (!faults.empty()) details += " [fault " + faults.describe() + "]";
    line(time, seq, "reader->host", reply_label(reply), check, details, sent);
}

void Tracer::observed_reply(Micros time, std::optional<uint32_t> seq, const Bytes& bytes,
                            std::optional<size_t> full_length) {
    // A lone lead tells no length, but it is a reply cut short all the same.
    const bool cut = bytes.size() < 2 || (full_length && bytes.size() < *full_length);
    std::string details;
    if (bytes.size() < 2)
        details = "only the lead came";
    else if (cut)
        details = of_bytes(bytes.size(), *full_length, "came");
    else if (!full_length)
        details = std::to_string(bytes.size()) + " bytes, length unknown";
    else if (bytes[1] == REPLY_RESULT)
        details = reader_error::describe(bytes[2]);
    else
        details = std::to_string(bytes.size() - 3) + " bytes";
    const std::string check = cut ? "cut" : frame_sum_ok(bytes.data(), bytes.size()) ? "check ok" : "check BAD";
    line(time, seq, "reader->host", reply_label(bytes), check, details, bytes);
}

void Tracer::note(Micros time, const std::string& text, std::optional<uint32_t> seq) {
    if (!out_) return;
    *out_ << stamp(time, seq) << " -- " << text << '\n';
    out_->flush();
}

}  // namespace tavrix::sim
