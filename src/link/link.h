// The reader link's internal routines: port, frame transport, reader commands.
#ifndef TAVRIX_LINK_LINK_H
#define TAVRIX_LINK_LINK_H

#include <stdint.h>

#include "platform/platform.h"

// The exported port variables (defined with the export list).
extern void* g_hCom;
extern unsigned char g_nSla;

// The most ports the library holds open at once (opened and not closed);
// an open beyond them fails before any system call.
constexpr uint32_t HELD_PORT_LIMIT = 32;

// Port: true when the port of index 0..7 was opened and configured.
bool open_port(int32_t index);
// 0 when the system closed g_hCom, or, when g_hCom names no open port, the
// port a later failed open cut off; 4 otherwise.
int32_t close_port();
// False for a null or failed handle, and for the handle the library last
// closed while g_hCom still holds it: those are never handed to the system.
bool port_is_usable(port_handle port);

// The state a fresh load has: no closed or held port noted, a sure line.
// Unit tests start each case from it.
void forget_port_state();
void forget_line_state();

// Frame transport. send_frame resynchronises an unsure line first.
int32_t send_frame(uint32_t command, const uint8_t* data, uint32_t length);
int32_t read_byte(uint8_t* destination, bool first);
int32_t receive_reply(uint8_t* status, uint8_t* data, uint32_t expected);
int32_t read_ack();
// read_ack for an acknowledgement that decides what happens next (the
// phases of a two-phase command): a result of 0 counts only when nothing
// follows it within QUIET_WINDOW_MS; else RC_LINK and the line is out of step.
int32_t read_sole_ack();
// The state of the line behind g_hCom (link/line_state.h). Unsure: an
// exchange gave up while its reply was coming in, until a resynchronisation
// succeeds. Out of step: a whole reply of the wrong kind came, until the
// drain before the next request has waited for a quiet line.
bool line_is_unsure();
bool line_is_out_of_step();
// A whole reply of the wrong kind came for the request on g_hCom.
void note_reply_out_of_step();

// Reader commands shared with the card calls.
int32_t select_card_type(uint8_t card_type);
int32_t card_power_on();
int32_t card_power_off();
// A single-phase command answered by a result reply.
int32_t command_with_ack(uint8_t command, const uint8_t* data, uint32_t length);
// Header, acknowledgement, CMD_DATA with the payload, acknowledgement; each
// acknowledgement of 0 must stand alone (read_sole_ack).
int32_t two_phase_command(uint8_t command, const uint8_t block[4], const uint8_t* payload,
                          uint32_t payload_length);

// A command with a four-byte block answered by a data reply of expected
// bytes. A result reply gives its result byte, and a result byte of 0 (no
// data came) gives RC_LINK; either way it leaves the line out of step. The
// data lands in the buffer either way.
int32_t data_exchange(uint8_t command, const uint8_t block[4], uint8_t* data, uint32_t expected);

// The four-byte request blocks.
void make_address_block(uint8_t block[4], int32_t address, uint8_t zone, uint8_t count);
void make_code_block(uint8_t block[4], uint8_t zone, uint8_t length);

#endif
