// Telnet with the COM port option, as a client of a serial device server
// speaks it: the opening that asks for a binary line at 9600 8N1 without
// flow control, 0xFF doubled in what goes out, and the commands,
// negotiations and notifications taken out of what comes in. Byte work
// only: the caller writes and reads the connection, and nothing here ever
// waits for the server's answer.
#ifndef TAVRIX_ENCODING_TELNET_CODEC_H
#define TAVRIX_ENCODING_TELNET_CODEC_H

#include <stddef.h>
#include <stdint.h>

// Telnet commands.
constexpr uint8_t TELNET_SE = 240;    // end of a subnegotiation
constexpr uint8_t TELNET_NOP = 241;
constexpr uint8_t TELNET_SB = 250;    // start of a subnegotiation
constexpr uint8_t TELNET_WILL = 251;
constexpr uint8_t TELNET_WONT = 252;
constexpr uint8_t TELNET_DO = 253;
constexpr uint8_t TELNET_DONT = 254;
constexpr uint8_t TELNET_IAC = 255;   // every command starts with it; doubled it is a data byte

// Telnet options.
constexpr uint8_t TELNET_OPTION_BINARY = 0;
constexpr uint8_t TELNET_OPTION_SUPPRESS_GO_AHEAD = 3;
constexpr uint8_t TELNET_OPTION_COM_PORT = 44;

// The COM port option's commands from the client; the server's answer to
// each, and its notifications, carry the code plus COM_PORT_SERVER_OFFSET.
constexpr uint8_t COM_PORT_SET_BAUDRATE = 1;     // 4 bytes, most significant first
constexpr uint8_t COM_PORT_SET_DATASIZE = 2;
constexpr uint8_t COM_PORT_SET_PARITY = 3;
constexpr uint8_t COM_PORT_SET_STOPSIZE = 4;
constexpr uint8_t COM_PORT_SET_CONTROL = 5;
constexpr uint8_t COM_PORT_NOTIFY_LINESTATE = 6;
constexpr uint8_t COM_PORT_NOTIFY_MODEMSTATE = 7;
constexpr uint8_t COM_PORT_LAST_COMMAND = 12;    // PURGE-DATA
constexpr uint8_t COM_PORT_SERVER_OFFSET = 100;
// The values of the reader's line.
constexpr uint8_t COM_PORT_DATASIZE_8 = 8;
constexpr uint8_t COM_PORT_PARITY_NONE = 1;
constexpr uint8_t COM_PORT_STOPSIZE_1 = 1;
constexpr uint8_t COM_PORT_CONTROL_NO_FLOW = 1;

// Bytes of the client's opening: five negotiations of three bytes, and the
// five settings (baud rate 10 bytes, the others 7 each).
constexpr size_t TELNET_OPENING_BYTES = 5 * 3 + 10 + 4 * 7;
// A subnegotiation's bytes that are kept, its option first; the rest of a
// longer one is read past.
constexpr size_t TELNET_SUB_ROOM = 8;
// Room for the answers to count bytes read: each byte ends at most one
// negotiation, whose answer is three bytes.
constexpr size_t telnet_answer_room(size_t count) { return count + 2; }

// What the decoder keeps between reads. Zero it (telnet_start) for each
// new connection.
struct TelnetState {
    uint8_t phase;   // where in a command the last byte left the decoder
    uint8_t verb;    // WILL, WONT, DO or DONT waiting for its option
    uint8_t sub[TELNET_SUB_ROOM];
    uint8_t sub_count;
    // One bit per option: the server agreed to an option the opening
    // offered (DO) or asked for (WILL); a WONT (we_refused) or DONT
    // (they_refused) was already sent, so that none goes twice.
    uint8_t they_do[32];
    uint8_t they_will[32];
    uint8_t we_refused[32];
    uint8_t they_refused[32];
    // What the server said: a bit per COM port command it answered (bit n
    // for command n), the last line state and modem state it notified, and
    // whether it turned down the COM port option or a binary line.
    uint16_t com_port_answers;
    uint8_t line_state;
    uint8_t modem_state;
    uint8_t notifications;  // notifications seen, counting up to 255
    bool com_port_refused;
    bool binary_refused;
};

void telnet_start(TelnetState& state);

// Writes the client's opening into out: WILL and DO BINARY, WILL and DO
// SUPPRESS-GO-AHEAD, WILL COM-PORT-OPTION, then SET-BAUDRATE 9600,
// SET-DATASIZE 8, SET-PARITY NONE, SET-STOPSIZE 1 and SET-CONTROL no flow
// control, sent at once without waiting for agreement. Returns
// TELNET_OPENING_BYTES, or 0 (nothing written) when room is smaller.
size_t telnet_client_opening(uint8_t* out, size_t room);

// Copies count data bytes into out with every 0xFF doubled, as many whole
// bytes as fit in room (2 x count always does); returns the bytes written
// and sets consumed to the data bytes they carry.
size_t telnet_escape(const uint8_t* data, size_t count, uint8_t* out, size_t room, size_t* consumed);

// Decodes count bytes read from the server, continuing where the last read
// left off: the data bytes go to data (at most count; data may be in),
// commands, negotiations and subnegotiations are taken out. The answers
// the negotiations need (a WONT or DONT for an option the client does not
// take, or that the server turns off after agreeing, once per option) go to answer, which must hold
// telnet_answer_room(count) bytes; answer_count is set to their number and
// the caller sends them. Returns the number of data bytes.
size_t telnet_decode(TelnetState& state, const uint8_t* in, size_t count, uint8_t* data, uint8_t* answer,
                     size_t* answer_count);

#endif
