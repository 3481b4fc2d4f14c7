// Request and reply frames over the open port, with their deadlines, and the
// resynchronisation of a line whose last reply was not read whole.
#include "link.h"
#include "link/frame_log.h"
#include "tavrix.h"
#include "tavrix_protocol.h"

using namespace tavrix;

namespace {

// Set when an exchange gave up while its reply was coming in: the rest of
// that reply may still arrive, after the drain of the next request.
bool line_unsure = false;
// The value of the latest echo request written; a resync uses another one,
// so that a late reply to that echo is never taken for the resync's.
uint8_t last_echo_value = 0;

int32_t give_up_reply() {
    line_unsure = true;
    return RC_LINK;
}

// Discards whatever input is waiting, so that the reply read next belongs to
// the request written next.
void drain_input() {
    uint8_t discarded = 0;
    for (;;) {
        port_read_outcome outcome = platform_read_byte(g_hCom, &discarded, false);
        if (outcome == PORT_READ_BYTE) {
            log_collect(discarded);
            continue;
        }
        if (outcome == PORT_READ_FAILED) platform_clear_error(g_hCom);
        log_discarded("before the request");
        return;
    }
}

// Drain, assemble and write one frame.
int32_t write_frame(uint32_t command, const uint8_t* data, uint32_t length) {
    drain_input();

    uint8_t frame[FRAME_BUFFER_SIZE];
    frame[0] = FRAME_LEAD;
    frame[1] = static_cast<uint8_t>(command);
    for (uint32_t i = 0; i < length; ++i) frame[2 + i] = data[i];
    frame[2 + length] = frame_check_byte(frame, 2 + length);

    if (frame[1] == CMD_ECHO && length >= 1) last_echo_value = data[0];
    log_request(frame, length + 3);
    if (!platform_write(g_hCom, frame, length + 3)) {
        log_write_refused();
        platform_clear_error(g_hCom);
        return RC_LINK;
    }
    return RC_OK;
}

// Sends an echo of a fresh value and discards every byte until its exact
// reply has come. Any byte may be the first of that reply, so each gets the
// first byte's deadline; the hunt as a whole is bounded too, so that a
// device that never stops sending cannot hold the call.
int32_t resynchronise() {
    log_resync_start();
    const uint8_t value = static_cast<uint8_t>(last_echo_value + 1);
    const int32_t rc = write_frame(CMD_ECHO, &value, 1);
    if (rc != RC_OK) return rc;

    uint8_t expected[4] = {FRAME_LEAD, REPLY_DATA, value, 0};
    expected[3] = frame_check_byte(expected, 3);
    uint8_t window[4] = {0, 0, 0, 0};
    uint32_t seen = 0;
    const uint32_t start = platform_ticks();
    uint32_t last_byte = start;
    for (;;) {
        uint8_t byte = 0;
        const port_read_outcome outcome = platform_read_byte(g_hCom, &byte, true);
        if (outcome == PORT_READ_FAILED) platform_clear_error(g_hCom);
        const uint32_t now = platform_ticks();
        if (outcome == PORT_READ_BYTE) {
            log_collect(byte);
            for (int i = 0; i < 3; ++i) window[i] = window[i + 1];
            window[3] = byte;
            ++seen;
            if (seen >= 4 && window[0] == expected[0] && window[1] == expected[1] && window[2] == expected[2] &&
                window[3] == expected[3]) {
                log_resync_end(expected, true, false);
                line_unsure = false;
                return RC_OK;
            }
            last_byte = now;
        } else if (now - last_byte > FIRST_BYTE_DEADLINE_MS) {
            log_resync_end(expected, false, false);
            return RC_LINK;
        }
        if (now - start > RESYNC_DEADLINE_MS) {
            log_resync_end(expected, false, true);
            return RC_LINK;
        }
    }
}

}  // namespace

void forget_line_state() {
    line_unsure = false;
    last_echo_value = 0;
}

bool line_is_unsure() { return line_unsure; }

int32_t send_frame(uint32_t command, const uint8_t* data, uint32_t length) {
    if (length > FRAME_MAX_DATA) return RC_LINK;
    if (!port_is_usable(g_hCom)) return RC_LINK;
    if (line_unsure && resynchronise() != RC_OK) return RC_LINK;
    return write_frame(command, data, length);
}

int32_t read_byte(uint8_t* destination, bool first) {
    const uint32_t deadline = first ? FIRST_BYTE_DEADLINE_MS : NEXT_BYTE_DEADLINE_MS;
    const uint32_t start = platform_ticks();
    for (;;) {
        port_read_outcome outcome = platform_read_byte(g_hCom, destination, true);
        if (outcome == PORT_READ_FAILED) platform_clear_error(g_hCom);
        const uint32_t elapsed = platform_ticks() - start;
        if (outcome == PORT_READ_BYTE) {
            log_collect(*destination);
            return RC_OK;
        }
        if (elapsed > deadline) {
            log_deadline_passed(deadline);
            return RC_LINK;
        }
    }
}

namespace {

int32_t read_reply(uint8_t* status, uint8_t* data, uint32_t expected) {
    uint8_t lead = 0;
    if (read_byte(&lead, true) != RC_OK) return give_up_reply();
    if (lead != FRAME_LEAD) return give_up_reply();
    if (read_byte(status, false) != RC_OK) return give_up_reply();

    uint32_t count = 0;
    if (*status == REPLY_DATA) {
        count = expected;
    } else if (*status == REPLY_RESULT) {
        count = 1;
    } else {
        return give_up_reply();
    }

    for (uint32_t i = 0; i < count; ++i) {
        if (read_byte(&data[i], false) != RC_OK) return give_up_reply();
    }
    uint8_t check = 0;
    if (read_byte(&check, false) != RC_OK) return give_up_reply();
    // The reply's bytes as the frame rule adds them: header, data, check.
    const uint8_t header[2] = {lead, *status};
    const uint8_t sum = static_cast<uint8_t>(frame_byte_sum(header, 2) + frame_byte_sum(data, count) + check);
    return sum == FRAME_SUM ? RC_OK : RC_VERIFY;
}

}  // namespace

int32_t receive_reply(uint8_t* status, uint8_t* data, uint32_t expected) {
    const int32_t rc = read_reply(status, data, expected);
    log_reply(expected);
    return rc;
}

int32_t read_ack() {
    uint8_t status = 0;
    uint8_t result = 0;
    int32_t rc = receive_reply(&status, &result, 1);
    if (rc != RC_OK) return rc;
    // A data reply read as one byte: a longer one may still be coming.
    if (status != REPLY_RESULT) {
        log_result_missing();
        return give_up_reply();
    }
    return result;
}
