// The reader command patterns, the request blocks and the control calls.
#include "call_lock.h"
#include "link.h"
#include "tavrix.h"
#include "tavrix_protocol.h"

using namespace tavrix;

// The address goes low byte first and keeps 16 bits: 0x1234 becomes 34 12.
void make_address_block(uint8_t block[4], int32_t address, uint8_t zone, uint8_t count) {
    block[0] = static_cast<uint8_t>(address & 0xFF);
    block[1] = static_cast<uint8_t>((address >> 8) & 0xFF);
    block[2] = zone;
    block[3] = count;
}

void make_code_block(uint8_t block[4], uint8_t zone, uint8_t length) {
    block[0] = zone;
    block[1] = 0;
    block[2] = 0;
    block[3] = length;
}

// The acknowledgement is awaited only after a successful send; a failed send returns its own code
// at once.
int32_t command_with_ack(uint8_t command, const uint8_t* data, uint32_t length) {
    int32_t rc = send_frame(command, data, length);
    if (rc != RC_OK) return rc;
    return read_ack();
}

int32_t two_phase_command(uint8_t command, const uint8_t block[4], const uint8_t* payload,
                          uint32_t payload_length) {
    // A stale acknowledgement taken for the header's would let the data
    // phase out before the reader's real answer, and one taken for the data
    // phase's would report a write or a code that the reader refused.
    int32_t rc = send_frame(command, block, 4);
    if (rc != RC_OK) return rc;
    rc = read_sole_ack();
    if (rc != RC_OK) return rc;
    rc = send_frame(CMD_DATA, payload, payload_length);
    if (rc != RC_OK) return rc;
    return read_sole_ack();
}

int32_t data_exchange(uint8_t command, const uint8_t block[4], uint8_t* data, uint32_t expected) {
    int32_t rc = send_frame(command, block, 4);
    if (rc != RC_OK) return rc;
    uint8_t status = 0;
    rc = receive_reply(&status, data, expected);
    if (rc != RC_OK) return rc;
    if (status == REPLY_RESULT) {
        // A refusal, or a stale reply ahead of the data: the data may follow.
        note_reply_out_of_step();
        if (data[0] == 0) {
            note_cause("the reader answered result 0 where data was due");
            return RC_LINK;
        }
        note_reader_refusal(data[0]);
        return data[0];
    }
    return RC_OK;
}

int32_t select_card_type(uint8_t card_type) { return command_with_ack(CMD_SELECT, &card_type, 1); }

int32_t card_power_on() { return command_with_ack(CMD_POWER, &POWER_ON_ARG, 1); }

int32_t card_power_off() { return command_with_ack(CMD_POWER, &POWER_OFF_ARG, 1); }

namespace {

// The byte inquire's echo carries.
constexpr uint8_t INQUIRE_ECHO_BYTE = 0x1E;

// Sends an echo or handshake and checks that a data reply repeats it.
int32_t expect_echo(uint8_t command, const uint8_t* sent, uint32_t length) {
    int32_t rc = send_frame(command, sent, length);
    if (rc != RC_OK) return rc;
    uint8_t status = 0;
    uint8_t echoed[4] = {0, 0, 0, 0};
    rc = receive_reply(&status, echoed, length);
    if (rc != RC_OK) return rc;
    // A result reply, or an echo of other bytes: a reply that is not this
    // request's, and this request's may follow.
    bool same = status == REPLY_DATA;
    for (uint32_t i = 0; same && i < length; ++i) same = echoed[i] == sent[i];
    if (!same) {
        note_cause(status == REPLY_DATA ? "the reply did not repeat what was sent"
                                        : "a result reply came where the repeat of what was sent was due");
        note_reply_out_of_step();
        return RC_VERIFY;
    }
    return RC_OK;
}

// Asks by sending the power-on command itself, so a status query also powers the card. A failed
// send leaves *powered untouched; after that it is 1 on an acknowledgement and 0 otherwise.
int32_t power_status(int32_t* powered) {
    int32_t rc = send_frame(CMD_POWER, &POWER_ON_ARG, 1);
    if (rc != RC_OK) return rc;
    rc = read_ack();
    *powered = rc == RC_OK ? 1 : 0;
    return rc;
}

int32_t beep_with(int32_t value) {
    const uint8_t byte = static_cast<uint8_t>(value);
    return command_with_ack(CMD_BEEP, &byte, 1);
}

// The echo of chkcom and inquire: one byte sent, the same byte back.
int32_t echo_byte(uint8_t byte) { return expect_echo(CMD_ECHO, &byte, 1); }

// inquire is that echo with its own success value; it goes through
// no export, so the log shows the call the host made and no other.
int32_t inquire_reader() {
    const int32_t rc = echo_byte(INQUIRE_ECHO_BYTE);
    return rc == RC_OK ? RC_INQUIRE_OK : rc;
}

}  // namespace

extern "C" {

int32_t TAVRIX_CALL hand_shake(void) {
    RETURN_LOCKED(expect_echo(CMD_HANDSHAKE, HANDSHAKE_PATTERN, sizeof HANDSHAKE_PATTERN), "");
}

int32_t TAVRIX_CALL chkcom(int32_t value8) {
    RETURN_LOCKED(echo_byte(static_cast<uint8_t>(value8)), "value %x", value8);
}

int32_t TAVRIX_CALL inquire(int32_t) { RETURN_LOCKED(inquire_reader(), ""); }

int32_t TAVRIX_CALL sele_card(int32_t card_type8) {
    // The mask makes the logged type match the byte sent: 0x104 is sent and logged as 4.
    RETURN_LOCKED(select_card_type(static_cast<uint8_t>(card_type8)), "type %d", card_type8 & 0xFF);
}

int32_t TAVRIX_CALL power_on(void) { RETURN_LOCKED(card_power_on(), ""); }

int32_t TAVRIX_CALL power_off(void) { RETURN_LOCKED(card_power_off(), ""); }

// The argument is ignored here and in turn_off; both act just as power_on and power_off do.
int32_t TAVRIX_CALL turn_on(int32_t) { RETURN_LOCKED(card_power_on(), ""); }

int32_t TAVRIX_CALL turn_off(int32_t) { RETURN_LOCKED(card_power_off(), ""); }

int32_t TAVRIX_CALL get_status(int32_t, int32_t* powered) { RETURN_LOCKED(power_status(powered), ""); }

int32_t TAVRIX_CALL get_status0(int32_t, int32_t* powered) { RETURN_LOCKED(power_status(powered), ""); }

int32_t TAVRIX_CALL stop(void) { RETURN_LOCKED(command_with_ack(CMD_STOP, STOP_WORD, sizeof STOP_WORD), ""); }

int32_t TAVRIX_CALL beep(int32_t value8) { RETURN_LOCKED(beep_with(value8), "value %d", value8 & 0xFF); }

// Only the second argument reaches the reader and the log; the first is dropped.
int32_t TAVRIX_CALL dv_beep(int32_t, int32_t value8) { RETURN_LOCKED(beep_with(value8), "value %d", value8 & 0xFF); }

int32_t TAVRIX_CALL card_out(void) {
    RETURN_LOCKED(command_with_ack(CMD_CARD_OUT, CARD_OUT_WORD, sizeof CARD_OUT_WORD), "");
}

// Like stop and card_out, this sends its fixed word in the command's own frame and waits for one
// acknowledgement, with no CMD_DATA phase.
int32_t TAVRIX_CALL fuse(void) { RETURN_LOCKED(command_with_ack(CMD_FUSE, FUSE_WORD, sizeof FUSE_WORD), ""); }

}  // extern "C"
