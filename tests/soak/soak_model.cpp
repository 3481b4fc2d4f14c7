#include "soak_model.h"

#include "tavrix.h"
#include "tavrix_protocol.h"

namespace soak {

const char* fault_name(FaultKind kind) {
    static const char* const names[FAULT_KINDS] = {"none",        "silent",     "badcheck",  "badlead",
                                                   "status2",     "cut",        "junk",      "delay<1000",
                                                   "delay>1000",  "gap<100",    "gap>100",   "refusal"};
    return names[static_cast<int>(kind)];
}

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
    case FaultKind::delay_long: return "delay:" + std::to_string(arg);
    case FaultKind::gap_short:
    case FaultKind::gap_long: return "gap:" + std::to_string(arg);
    case FaultKind::refusal: return "result:" + std::to_string(arg);
    }
    return "delay:0";
}

uint8_t card_command_refusal(const Card& card) {
    if (!card.powered) return 0x51;
    if (card.selected != -1 && card.selected != tavrix::CARD_4442) return 0x52;
    return 0;
}

int32_t Session::exchange(const Exchange& e) {
    const bool faulted = count_++ == fault_at_;
    const Fault fault = faulted ? fault_ : Fault{};
    if (faulted) fault_hit_ = true;
    const uint32_t reply_length = e.refusal != 0 || e.reply == Reply::ack ? 4 : 3 + e.data_length;

    // The reader carries the request out unless a forced result replaces it.
    if (fault.kind != FaultKind::refusal && e.refusal == 0 && e.effect) e.effect(card_);

    using tavrix::FIRST_BYTE_DEADLINE_MS;
    using tavrix::NEXT_BYTE_DEADLINE_MS;
    switch (fault.kind) {
    case FaultKind::none:
        break;
    case FaultKind::silent:
    case FaultKind::delay_long:
        allowed_wait_ms_ += FIRST_BYTE_DEADLINE_MS;
        required_wait_ms_ += FIRST_BYTE_DEADLINE_MS;
        return RC_LINK;
    case FaultKind::cut:
    case FaultKind::gap_long:
        allowed_wait_ms_ += NEXT_BYTE_DEADLINE_MS;
        required_wait_ms_ += NEXT_BYTE_DEADLINE_MS;
        return RC_LINK;
    case FaultKind::badlead:
    case FaultKind::status2:
    case FaultKind::junk:
        return RC_LINK;
    case FaultKind::badcheck:
        return RC_VERIFY;
    case FaultKind::delay_short:
        allowed_wait_ms_ += fault.arg;
        required_wait_ms_ += fault.arg;
        break;
    case FaultKind::gap_short:
        allowed_wait_ms_ += fault.arg * (reply_length - 1);
        required_wait_ms_ += fault.arg * (reply_length - 1);
        break;
    case FaultKind::refusal:
        return e.reply == Reply::echo ? static_cast<int32_t>(RC_VERIFY) : static_cast<int32_t>(fault.arg);
    }
    if (e.refusal != 0) return e.reply == Reply::echo ? static_cast<int32_t>(RC_VERIFY) : e.refusal;
    return RC_OK;
}

}  // namespace soak
