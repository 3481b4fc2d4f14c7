#include "operation_text.h"

#include <cstdio>

#include "session.h"
#include "tavrix.h"
#include "tavrix_protocol.h"

namespace tavrix::cli {

std::string address_text(uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", address);
    return text;
}

std::string span_text(uint32_t address, uint32_t length) { return byte_count(length) + " at " + address_text(address); }

std::string card_holds(const CardType& type) { return "a " + type.name + " card holds " + std::to_string(type.size); }

std::string code_first_text(const CardType& type) { return "a " + type.name + " card takes writes only after its code"; }

std::string attempts_text(int attempts) {
    if (attempts == 0) return "no attempt left: the card is blocked for good";
    return std::to_string(attempts) + (attempts == 1 ? " attempt left" : " attempts left");
}

std::string refusal_note(int before, int after) {
    if (before >= 0 && after >= 0 && after < before) return "the code was wrong and used an attempt: " + attempts_text(after);
    return after == 0 ? attempts_text(0) : "";
}

std::string protected_ranges(const std::string& bits) {
    std::string ranges;
    for (uint32_t i = 0; i < bits.size(); ++i) {
        if (bits[i] != '0' || (i > 0 && bits[i - 1] == '0')) continue;
        uint32_t end = i;
        while (end + 1 < bits.size() && bits[end + 1] == '0') ++end;
        ranges += (ranges.empty() ? "" : ", ") + std::to_string(i) + (end > i ? "-" + std::to_string(end) : "");
    }
    return ranges;
}

std::string counter_text(const Result& result) {
    char counter[8];
    std::snprintf(counter, sizeof counter, "0x%02X", result.bytes.empty() ? 0u : result.bytes[0]);
    return std::string("error counter: ") + counter + ", " + attempts_text(result.attempts_left);
}

std::string wrote_text(const Span& span, bool verified) {
    return "wrote " + span_text(span.address, static_cast<uint32_t>(span.data.size())) +
           (verified ? ", read back and verified" : "");
}

std::string reader_answers_text(int port) { return port_label(port) + ": the reader answers (handshake and inquire)"; }

std::string power_text(bool on) { return on ? "card power on" : "card power off"; }

const char* const CODE_CHANGED_TEXT = "the code was changed";
const char* const GUEST_WRITTEN_TEXT = "the guest card was written and its record read back";

namespace {

std::string stage_text(const Request& request, const StageFailure& failure) {
    switch (failure.stage) {
    case Stage::open: return "";
    case Stage::power_on: return power_text(true);
    case Stage::select: return "selecting card type " + request.type->name;
    case Stage::present_code: return "presenting the code";
    case Stage::read: return "reading " + span_text(failure.address, failure.length);
    case Stage::write: return "writing " + span_text(failure.address, failure.length);
    case Stage::verify: return "";
    case Stage::read_security: return "reading the security memory";
    case Stage::change_code: return "changing the code";
    case Stage::write_code: return "writing the code";
    case Stage::read_protection: return "reading the protection bits";
    case Stage::handshake: return "handshake";
    case Stage::inquire: return "inquire";
    case Stage::power_off: return power_text(false);
    case Stage::beep: return "beep";
    case Stage::eject: return "eject";
    case Stage::read_guest: return "reading the guest card";
    case Stage::write_guest: return "writing the guest card";
    case Stage::guest_header: return "formatting the guest card";
    case Stage::encipher_card_code: return "enciphering the card code";
    case Stage::write_card_code: return "writing the card's security code";
    case Stage::write_empty_record: return "writing the empty record";
    case Stage::cipher: return request.encrypt ? "enciphering" : "deciphering";
    case Stage::last_attempt: return "not presenting the code";
    case Stage::blocked: return "not presenting the code";
    }
    return "";
}

}  // namespace

std::string partial_text(const Result& result) {
    return std::to_string(result.bytes.size()) + " of " + byte_count(result.total) + " were read";
}

namespace {

// The reader's own byte 4 or 10, which the code cannot tell from the library's.
bool reader_refused(const StageFailure& failure) {
    char words[64];
    std::snprintf(words, sizeof words, ": the reader refused the command: result byte 0x%02X",
                  static_cast<unsigned>(failure.code));
    const std::string ending = words;
    return failure.cause.size() >= ending.size() &&
           failure.cause.compare(failure.cause.size() - ending.size(), ending.size(), ending) == 0;
}

}  // namespace

CauseKind cause_kind(const StageFailure& failure) {
    if (failure.stage == Stage::open || failure.cause.empty() || reader_refused(failure)) return CauseKind::other;
    if (failure.code == RC_VERIFY) return CauseKind::broken_reply;
    if (failure.code != RC_LINK) return CauseKind::other;
    // A code 4 is one of three, which only the cause's words tell: two
    // phrases of the library's own (docs/troubleshooting.md), never the
    // system's words. Anything else came, but broken.
    if (failure.cause.find(": write refused by the system") != std::string::npos) return CauseKind::device_gone;
    if (failure.cause.find(": no reply within ") != std::string::npos) return CauseKind::no_reply;
    return CauseKind::broken_reply;
}

namespace {

// A reader behind ser2net or a device server: no cable or adapter of this
// machine's to look at, but the server's line and connection.
std::string network_next_step(const StageFailure& failure, const std::string& endpoint) {
    switch (cause_kind(failure)) {
    case CauseKind::no_reply:
        return "check that the server's line to the reader is 9600 8N1 without flow control, and the reader's "
               "power and cable ('tavrix ports' shows whether the endpoint connects)";
    case CauseKind::broken_reply:
        // A telnet server named as raw TCP doubles each 0xFF of the replies;
        // raw TCP named as telnet hands the telnet opening to the reader.
        if (endpoint.rfind(NETWORK_SCHEME_TCP, 0) == 0)
            return "check that the server's line to the reader is 9600 8N1, that no second host uses the reader, "
                   "and that the server does not speak telnet (if it does, name it rfc2217://)";
        return "check that the server's line to the reader is 9600 8N1, that no second host uses the reader, and "
               "that the server speaks telnet (if not, name it tcp://)";
    case CauseKind::device_gone:
        return "the far end closed the connection (the server stopped, timed out, or took another host): run the "
               "command again ('tavrix ports' shows whether the endpoint connects)";
    case CauseKind::other:
        break;
    }
    return "";
}

}  // namespace

std::string next_step(const StageFailure& failure) {
    if (failure.port > 0) {
        const std::string opened = port_device(failure.port).opened;
        if (is_network_name(opened)) return network_next_step(failure, opened);
    }
    switch (cause_kind(failure)) {
    case CauseKind::no_reply:
        return "check the cable, the reader's power, and that this port is the reader's "
               "('tavrix ports' shows the device of each port)";
    case CauseKind::broken_reply:
        return "check that the reader runs at 9600 baud, and that no second program uses the port";
    case CauseKind::device_gone:
        return "the device went away (a USB adapter unplugged?): plug it in again and run the command again";
    case CauseKind::other:
        break;
    }
    return "";
}

std::string failure_message(const Request& request, const Result& result, const std::string& code_hint,
                            const std::string& go_on_hint) {
    const StageFailure& failure = *result.failure;
    if (failure.stage == Stage::blocked) return stage_text(request, failure) + ": " + attempts_text(0);
    if (failure.stage == Stage::last_attempt)
        return stage_text(request, failure) + ": " + attempts_text(1) +
               ", and a wrong code would block the card for good" + go_on_hint;
    if (failure.stage == Stage::open)
        return "cannot open " + port_label(failure.port) + ": " + open_failure_reason(failure.port, true, failure.cause);
    if (failure.stage == Stage::verify)
        return wrote_text({failure.address, Bytes(failure.length)}, false) + ", but the card holds other data at " +
               address_text(failure.differs_at);
    const bool several_causes = failure.code == RC_LINK || failure.code == RC_VERIFY;
    std::string message = stage_text(request, failure) + ": " +
                          (several_causes && !failure.cause.empty() ? failure.cause : describe_result(failure.code));
    if (failure.stage == Stage::present_code && result.attempts_left >= 0)
        message += "; " + attempts_text(result.attempts_left);
    if (failure.stage == Stage::write_guest) {
        const std::string note = refusal_note(result.attempts_before, result.attempts_left);
        if (!note.empty()) message += "; " + note;
    }
    if (failure.code_missing) message += code_hint;
    if (result.partial) message += "; " + partial_text(result);
    return message;
}

ExitStatus failure_status(const StageFailure& failure) {
    if (failure.stage == Stage::open) return EXIT_LINK;
    if (failure.stage == Stage::verify || failure.stage == Stage::last_attempt || failure.stage == Stage::blocked)
        return EXIT_REFUSED;
    return exit_status_for(failure.code);
}

}  // namespace tavrix::cli
