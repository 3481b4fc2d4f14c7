#include "trace.h"

#include <algorithm>
#include <cstdio>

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

namespace {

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

void Tracer::line(Micros time, const char* direction, const std::string& label,
                  const std::string& check, const std::string& details, const Bytes& bytes) {
    if (!out_) return;
    char head[96];
    std::snprintf(head, sizeof head, "%10.3f %s %-16s %-10s", time / 1000.0, direction,
                  label.c_str(), check.c_str());
    *out_ << head << ' ' << details << (details.empty() ? "" : " ") << "| " << hex_spaced(bytes)
          << '\n';
    out_->flush();
}

void Tracer::request(Micros time, const ParsedFrame& frame, std::optional<uint8_t> header) {
    line(time, "host->reader", command_name(frame.command()),
         frame.check_ok ? "check ok" : "check BAD", describe_request(frame, header), frame.raw);
}

void Tracer::junk(Micros time, const Bytes& bytes) {
    line(time, "host->reader", "junk", "", std::to_string(bytes.size()) + " bytes discarded", bytes);
}

void Tracer::reply(Micros time, const Bytes& reply, const Bytes& sent, const FaultSet& faults) {
    std::string label, details;
    if (reply[1] == REPLY_RESULT) {
        label = "result 0x" + hex_packed({reply[2]});
        details = reader_error::describe(reply[2]);
    } else {
        label = "data reply";
        details = std::to_string(reply.size() - 3) + " bytes";
    }
    const Bytes frame(sent.begin() + static_cast<long>(std::min(faults.junk.size(), sent.size())),
                      sent.end());
    std::string check = frame.size() < reply.size()                 ? "cut"
                        : frame_sum_ok(frame.data(), frame.size()) ? "check ok"
                                                                    : "check BAD";
    if (!faults.empty()) details += " [fault " + faults.describe() + "]";
    line(time, "reader->host", label, check, details, sent);
}

void Tracer::note(Micros time, const std::string& text) {
    if (!out_) return;
    char head[32];
    std::snprintf(head, sizeof head, "%10.3f", time / 1000.0);
    *out_ << head << " -- " << text << '\n';
    out_->flush();
}

}  // namespace tavrix::sim
