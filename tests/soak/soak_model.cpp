#include "soak_model.h"

#include <algorithm>
#include <cstdio>

#include "tavrix.h"
#include "tavrix_protocol.h"

namespace soak {

using tavrix::FIRST_BYTE_DEADLINE_MS;
using tavrix::NEXT_BYTE_DEADLINE_MS;
using tavrix::QUIET_WINDOW_MS;
using tavrix::RESYNC_DEADLINE_MS;

const char* fault_name(FaultKind kind) {
    static const char* const names[FAULT_KINDS] = {"none",       "silent",     "badcheck",   "badlead",
                                                   "status2",    "cut",        "junk",       "delay<1000",
                                                   "delay>1000", "delay>2000", "gap<100",    "gap>100",
                                                   "refusal",    "extra",      "extra:B",    "dup",
                                                   "frame data"};
    return names[static_cast<int>(kind)];
}

bool judged_by_results(FaultKind kind) { return kind >= FaultKind::extra; }

std::string Fault::control_text() const {
    char hex[8];
    switch (kind) {
    case FaultKind::none: return "delay:0";
    case FaultKind::silent: return "silent";
    case FaultKind::badcheck: return "badcheck";
    case FaultKind::badlead: return "badlead";
    case FaultKind::status2: return "status2";
    case FaultKind::cut: return "cut:" + std::to_string(arg);
    case FaultKind::junk:
        std::snprintf(hex, sizeof hex, "%02X", arg & 0xFF);
        return std::string("junk:") + hex;
    case FaultKind::delay_short:
    case FaultKind::delay_long:
    case FaultKind::delay_silent: return "delay:" + std::to_string(arg);
    case FaultKind::gap_short:
    case FaultKind::gap_long: return "gap:" + std::to_string(arg);
    case FaultKind::refusal: return "result:" + std::to_string(arg);
    case FaultKind::extra:
    case FaultKind::extra_refusal: return "extra:" + std::to_string(arg) + ",gap:" + std::to_string(gap_ms);
    case FaultKind::dup: return "dup,gap:" + std::to_string(gap_ms);
    case FaultKind::frame_data: return "delay:" + std::to_string(arg) + ",gap:" + std::to_string(gap_ms);
    }
    return "delay:0";
}

void Line::shift(double ms) {
    // A window of 1500 to 1600 becomes 500 to 600 for a call starting 1000 ms later. Values below
    // 0 are moments before that call.
    for (Window* w : {&flow, &end}) {
        w->lo -= ms;
        w->hi -= ms;
    }
}

uint8_t card_command_refusal(const Card& card) {
    // Power is checked first, so an unpowered card of another type gives 0x51. Having no type
    // selected passes.
    if (!card.powered) return 0x51;
    if (card.selected != -1 && card.selected != tavrix::CARD_4442) return 0x52;
    return 0;
}

namespace {

// How a resync's hunt that starts at `start` ends, in the order a later
// start (or earlier late bytes) moves it: no byte within the byte deadline,
// the hunt's own limit while late bytes keep coming, or its echo's reply.
enum class Hunt { by_silence, by_limit, by_echo };

Hunt hunt_from(double start, double flow, double end) {
    if (end <= start) return Hunt::by_echo;
    if (flow - start > FIRST_BYTE_DEADLINE_MS) return Hunt::by_silence;
    if (end - start > RESYNC_DEADLINE_MS) return Hunt::by_limit;
    return Hunt::by_echo;
}

}  // namespace

bool Session::resynchronise() {
    const uint8_t value = static_cast<uint8_t>(line_.last_echo + 1);
    line_.last_echo = value;
    requests_.push_back({tavrix::CMD_ECHO, value, true});
    ++resyncs_;

    // The echo's reply comes right after the late bytes. From the earliest
    // start with the latest bytes to the latest start with the earliest.
    Hunt earliest = Hunt::by_echo, latest = Hunt::by_echo;
    if (line_.late) {
        const double m = slack_.margin_ms;
        earliest = hunt_from(required_ - m, line_.flow.hi + m, line_.end.hi + m);
        latest = hunt_from(allowed_ms() + m, line_.flow.lo - m, line_.end.lo - m);
    }
    const std::string which = "resync " + std::to_string(resyncs_);
    if ((earliest == Hunt::by_echo) != (latest == Hunt::by_echo)) ++open_resyncs_;
    if (resyncs_ <= resync_failures_) {
        ++failed_resyncs_;
        if (earliest == Hunt::by_echo) impossible_ += " " + which + " failed though its echo's reply was due in time";
        required_ += earliest == Hunt::by_silence ? FIRST_BYTE_DEADLINE_MS : RESYNC_DEADLINE_MS;
        allowed_ += latest == Hunt::by_silence ? FIRST_BYTE_DEADLINE_MS : RESYNC_DEADLINE_MS;
        return false;
    }
    if (latest != Hunt::by_echo) impossible_ += " " + which + " succeeded before the late reply could have ended";
    if (line_.late) {
        required_ = std::max(required_, line_.end.lo);
        allowed_ = std::max(allowed_, line_.end.hi);
    }
    // The echo's reply counts once the line has stayed quiet after it.
    required_ += QUIET_WINDOW_MS;
    allowed_ += QUIET_WINDOW_MS;
    line_.unsure = false;
    line_.late = false;
    return true;
}

// The faulted request goes out between required_ and allowed_ms() from the
// call's start; what of its reply comes after the library gave up, and when.
void Session::note_late_reply(const Fault& fault, uint32_t reply_length) {
    double pause = 0, spread = 0;
    switch (fault.kind) {
    case FaultKind::silent:
    case FaultKind::cut:
        line_.unsure = true;  // nothing more comes
        line_.late = false;
        return;
    case FaultKind::badlead:
    case FaultKind::status2:
    case FaultKind::junk:
        break;  // the rest comes at once
    case FaultKind::delay_long:
    case FaultKind::delay_silent:
        pause = fault.arg;
        break;
    case FaultKind::gap_long:
        // A reply has one gap fewer than it has bytes: 4 bytes sent 150 ms apart end 450 ms after
        // the first.
        spread = static_cast<double>(fault.arg) * (reply_length - 1);
        break;
    default:
        return;  // read whole: the line stays sure
    }
    line_.unsure = true;
    line_.late = true;
    line_.flow = {required_ + pause, allowed_ms() + pause};
    line_.end = {line_.flow.lo + spread, line_.flow.hi + spread};
}

int32_t Session::exchange(const Exchange& e) {
    exchanges_.push_back(e);
    const bool faulted = count_++ == fault_at_;
    const Fault fault = faulted ? fault_ : Fault{};
    // After a reply of the wrong kind the drain waits for a quiet line: the
    // whole window within a call, less after the pause between calls.
    if (line_.out_of_step) allowed_ += QUIET_WINDOW_MS;
    line_.out_of_step = false;
    last_sent_ = !line_.unsure || resynchronise();
    if (!last_sent_) return RC_LINK;
    requests_.push_back({e.command, e.echo_value, false});
    if (e.command == tavrix::CMD_ECHO) line_.last_echo = static_cast<uint8_t>(e.echo_value);
    const uint32_t reply_length = e.refusal != 0 || e.reply == Reply::ack ? 4 : 3 + e.data_length;

    // The reader carries the request out unless a forced result replaces it.
    if (fault.kind != FaultKind::refusal && e.refusal == 0 && e.effect) e.effect(card_);
    note_late_reply(fault, reply_length);

    const int32_t result = reply_outcome(e, fault, reply_length);
    // A whole result reply where data was due, or a reply whose check failed.
    const bool read_whole =
        fault.kind == FaultKind::none || fault.kind == FaultKind::delay_short || fault.kind == FaultKind::gap_short;
    const bool result_for_data =
        e.reply != Reply::ack && (fault.kind == FaultKind::refusal || (read_whole && e.refusal != 0));
    if (fault.kind == FaultKind::badcheck || result_for_data) line_.out_of_step = true;
    // An acknowledgement of 0 in a two-phase command counts after a quiet window.
    const bool two_phase = tavrix::command_has_data_phase(e.command) || e.command == tavrix::CMD_DATA;
    if (e.reply == Reply::ack && two_phase && result == RC_OK) {
        required_ += QUIET_WINDOW_MS;
        allowed_ += QUIET_WINDOW_MS;
    }
    return result;
}

int32_t Session::reply_outcome(const Exchange& e, const Fault& fault, uint32_t reply_length) {
    switch (fault.kind) {
    case FaultKind::none:
    // Never played: their calls are judged by results (see judged_by_results).
    case FaultKind::extra:
    case FaultKind::extra_refusal:
    case FaultKind::dup:
    case FaultKind::frame_data:
        break;
    case FaultKind::silent:
    case FaultKind::delay_long:
    case FaultKind::delay_silent:
        allowed_ += FIRST_BYTE_DEADLINE_MS;
        required_ += FIRST_BYTE_DEADLINE_MS;
        return RC_LINK;
    case FaultKind::cut:
    case FaultKind::gap_long:
        allowed_ += NEXT_BYTE_DEADLINE_MS;
        required_ += NEXT_BYTE_DEADLINE_MS;
        return RC_LINK;
    case FaultKind::badlead:
    case FaultKind::status2:
    case FaultKind::junk:
        return RC_LINK;
    case FaultKind::badcheck:
        return RC_VERIFY;
    case FaultKind::delay_short:
        allowed_ += fault.arg;
        required_ += fault.arg;
        break;
    case FaultKind::gap_short:
        allowed_ += fault.arg * (reply_length - 1);
        required_ += fault.arg * (reply_length - 1);
        break;
    case FaultKind::refusal:
        return e.reply == Reply::echo ? static_cast<int32_t>(RC_VERIFY) : static_cast<int32_t>(fault.arg);
    }
    if (e.refusal != 0) return e.reply == Reply::echo ? static_cast<int32_t>(RC_VERIFY) : e.refusal;
    return RC_OK;
}

}  // namespace soak
