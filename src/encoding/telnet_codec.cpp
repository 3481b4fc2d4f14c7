#include "telnet_codec.h"

#include "tavrix_protocol.h"

namespace {

// Where the last byte left the decoder.
constexpr uint8_t PHASE_DATA = 0;
constexpr uint8_t PHASE_COMMAND = 1;     // after IAC
constexpr uint8_t PHASE_OPTION = 2;      // after IAC and a verb
constexpr uint8_t PHASE_SUB = 3;         // inside IAC SB ... IAC SE
constexpr uint8_t PHASE_SUB_COMMAND = 4; // after IAC inside a subnegotiation

bool bit(const uint8_t* bits, uint8_t option) { return (bits[option >> 3] >> (option & 7)) & 1; }
void set_bit(uint8_t* bits, uint8_t option) { bits[option >> 3] = static_cast<uint8_t>(bits[option >> 3] | 1 << (option & 7)); }

// The options the opening offers (WILL) and asks for (DO).
bool offered(uint8_t option) {
    return option == TELNET_OPTION_BINARY || option == TELNET_OPTION_SUPPRESS_GO_AHEAD ||
           option == TELNET_OPTION_COM_PORT;
}
bool asked_for(uint8_t option) {
    return option == TELNET_OPTION_BINARY || option == TELNET_OPTION_SUPPRESS_GO_AHEAD;
}

size_t put_command(uint8_t* out, uint8_t verb, uint8_t option) {
    out[0] = TELNET_IAC;
    out[1] = verb;
    out[2] = option;
    return 3;
}

// IAC SB COM-PORT-OPTION command value IAC SE; no value byte here is 0xFF.
size_t put_setting(uint8_t* out, uint8_t command, const uint8_t* value, size_t length) {
    size_t n = 0;
    out[n++] = TELNET_IAC;
    out[n++] = TELNET_SB;
    out[n++] = TELNET_OPTION_COM_PORT;
    out[n++] = command;
    for (size_t i = 0; i < length; ++i) out[n++] = value[i];
    out[n++] = TELNET_IAC;
    out[n++] = TELNET_SE;
    return n;
}

// The answer to a negotiation, if it needs one. Agreeing to what the
// opening asked needs none, nor does the refusal of it (RFC 854: no answer
// to what confirms the state). An option the client does not take is
// refused once; an option the server agreed to and then turns off is
// acknowledged once; so no exchange loops.
size_t answer_negotiation(TelnetState& s, uint8_t verb, uint8_t option, uint8_t* answer) {
    if ((verb == TELNET_DONT || verb == TELNET_WONT) && option == TELNET_OPTION_BINARY) s.binary_refused = true;
    if (verb == TELNET_DONT && option == TELNET_OPTION_COM_PORT) s.com_port_refused = true;
    bool refuse = false;
    uint8_t reply = TELNET_WONT;
    switch (verb) {
    case TELNET_DO:
        if (offered(option)) set_bit(s.they_do, option);
        refuse = !offered(option);
        break;
    case TELNET_DONT:
        refuse = offered(option) && bit(s.they_do, option);
        break;
    case TELNET_WILL:
        if (asked_for(option)) set_bit(s.they_will, option);
        refuse = !asked_for(option);
        reply = TELNET_DONT;
        break;
    default:  // WONT
        refuse = asked_for(option) && bit(s.they_will, option);
        reply = TELNET_DONT;
        break;
    }
    uint8_t* sent = reply == TELNET_WONT ? s.we_refused : s.they_refused;
    if (!refuse || bit(sent, option)) return 0;
    set_bit(sent, option);
    return put_command(answer, reply, option);
}

// After IAC: a data byte 0xFF, a verb, a subnegotiation's start, or a
// command that carries nothing (NOP, GA, a stray SE ...).
size_t read_command(TelnetState& s, uint8_t byte, uint8_t* data) {
    s.phase = PHASE_DATA;
    if (byte == TELNET_IAC) {
        data[0] = byte;
        return 1;
    }
    if (byte >= TELNET_WILL) {
        s.verb = byte;
        s.phase = PHASE_OPTION;
    } else if (byte == TELNET_SB) {
        s.sub_count = 0;
        s.phase = PHASE_SUB;
    }
    return 0;
}

// A whole subnegotiation: the COM port option's answers and notifications
// are noted, everything else is dropped.
void finish_subnegotiation(TelnetState& s) {
    if (s.sub_count < 2 || s.sub[0] != TELNET_OPTION_COM_PORT) return;
    const uint8_t code = s.sub[1];
    if (code <= COM_PORT_SERVER_OFFSET || code > COM_PORT_SERVER_OFFSET + COM_PORT_LAST_COMMAND) return;
    const uint8_t command = static_cast<uint8_t>(code - COM_PORT_SERVER_OFFSET);
    const bool has_value = s.sub_count >= 3;
    if (command == COM_PORT_NOTIFY_LINESTATE || command == COM_PORT_NOTIFY_MODEMSTATE) {
        if (!has_value) return;
        if (command == COM_PORT_NOTIFY_LINESTATE) s.line_state = s.sub[2];
        else s.modem_state = s.sub[2];
        if (s.notifications < 255) ++s.notifications;
        return;
    }
    s.com_port_answers = static_cast<uint16_t>(s.com_port_answers | 1u << command);
}

void keep_sub_byte(TelnetState& s, uint8_t byte) {
    if (s.sub_count < TELNET_SUB_ROOM) s.sub[s.sub_count++] = byte;
}

}  // namespace

void telnet_start(TelnetState& state) { state = TelnetState{}; }

size_t telnet_client_opening(uint8_t* out, size_t room) {
    if (room < TELNET_OPENING_BYTES) return 0;
    size_t n = 0;
    n += put_command(out + n, TELNET_WILL, TELNET_OPTION_BINARY);
    n += put_command(out + n, TELNET_DO, TELNET_OPTION_BINARY);
    n += put_command(out + n, TELNET_WILL, TELNET_OPTION_SUPPRESS_GO_AHEAD);
    n += put_command(out + n, TELNET_DO, TELNET_OPTION_SUPPRESS_GO_AHEAD);
    n += put_command(out + n, TELNET_WILL, TELNET_OPTION_COM_PORT);
    const uint32_t baud = tavrix::LINE_BAUD;
    const uint8_t baud_bytes[4] = {static_cast<uint8_t>(baud >> 24), static_cast<uint8_t>(baud >> 16),
                                   static_cast<uint8_t>(baud >> 8), static_cast<uint8_t>(baud)};
    n += put_setting(out + n, COM_PORT_SET_BAUDRATE, baud_bytes, 4);
    n += put_setting(out + n, COM_PORT_SET_DATASIZE, &COM_PORT_DATASIZE_8, 1);
    n += put_setting(out + n, COM_PORT_SET_PARITY, &COM_PORT_PARITY_NONE, 1);
    n += put_setting(out + n, COM_PORT_SET_STOPSIZE, &COM_PORT_STOPSIZE_1, 1);
    n += put_setting(out + n, COM_PORT_SET_CONTROL, &COM_PORT_CONTROL_NO_FLOW, 1);
    return n;
}

size_t telnet_escape(const uint8_t* data, size_t count, uint8_t* out, size_t room, size_t* consumed) {
    size_t n = 0, used = 0;
    for (; used < count; ++used) {
        const size_t width = data[used] == TELNET_IAC ? 2 : 1;
        if (n + width > room) break;
        out[n++] = data[used];
        if (width == 2) out[n++] = TELNET_IAC;
    }
    *consumed = used;
    return n;
}

size_t telnet_decode(TelnetState& s, const uint8_t* in, size_t count, uint8_t* data, uint8_t* answer,
                     size_t* answer_count) {
    size_t n = 0, answered = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t byte = in[i];
        switch (s.phase) {
        case PHASE_DATA:
            if (byte == TELNET_IAC) s.phase = PHASE_COMMAND;
            else data[n++] = byte;
            break;
        case PHASE_COMMAND:
            n += read_command(s, byte, data + n);
            break;
        case PHASE_OPTION:
            s.phase = PHASE_DATA;
            answered += answer_negotiation(s, s.verb, byte, answer + answered);
            break;
        case PHASE_SUB:
            if (byte == TELNET_IAC) s.phase = PHASE_SUB_COMMAND;
            else keep_sub_byte(s, byte);
            break;
        case PHASE_SUB_COMMAND:
            if (byte == TELNET_IAC) {
                keep_sub_byte(s, byte);
                s.phase = PHASE_SUB;
                break;
            }
            finish_subnegotiation(s);
            s.phase = PHASE_DATA;
            // A subnegotiation cut short by another command (it should end
            // with IAC SE) ends there, and the command is read as one.
            if (byte != TELNET_SE) n += read_command(s, byte, data + n);
            break;
        }
    }
    *answer_count = answered;
    return n;
}
