// Request and reply frames over the open port, with their deadlines; the
// bounded drain before each request, which waits for a quiet line after a
// reply of the wrong kind; and the resynchronisation of a line whose last
// reply was not read whole. The line's state belongs to the handle in g_hCom.
#include "link.h"
#include "link/call_cause.h"
#include "link/frame_log.h"
#include "link/line_state.h"
#include "tavrix.h"
#include "tavrix_frame_text.h"
#include "tavrix_protocol.h"

using namespace tavrix;

namespace {

int32_t give_up_reply() {
    mark_line_unsure(g_hCom);
    return RC_LINK;
}

void note_still_sending(uint32_t bound_ms) {
    TextBuffer* cause = start_cause();
    if (cause == nullptr) return;
    add_text(cause, "bytes were still coming after ");
    add_decimal(cause, bound_ms);
    add_text(cause, " ms of draining before the request: a second program or device may be sending");
}

void note_resync_failed(uint32_t deadline_ms, const char* span) {
    TextBuffer* cause = start_cause();
    if (cause == nullptr) return;
    add_text(cause, "an earlier reply broke off and the line could not be resynchronised: no echo within ");
    add_decimal(cause, deadline_ms);
    add_text(cause, span);
}

// Discards whatever input is waiting, so that the reply read next belongs to
// the request written next. With quiet_ms it goes on until no byte has come
// for longer than that. A device that never stops sending cannot hold the
// call: past RESYNC_DEADLINE_MS the drain gives up and the line is unsure.
bool drain_input(uint32_t quiet_ms) {
    const uint32_t start = platform_ticks();
    uint32_t last_byte = start;
    for (;;) {
        uint8_t discarded = 0;
        const port_read_outcome outcome = platform_read_byte(g_hCom, &discarded, quiet_ms != 0);
        const uint32_t now = platform_ticks();
        if (outcome == PORT_READ_BYTE) {
            log_collect(discarded);
            last_byte = now;
        } else {
            if (outcome == PORT_READ_FAILED) platform_clear_error(g_hCom);
            if (quiet_ms == 0 || now - last_byte > quiet_ms) {
                log_discarded(quiet_ms == 0 ? "before the request" : "until the line was quiet");
                return true;
            }
        }
        if (now - start > RESYNC_DEADLINE_MS) {
            log_discarded("before the request");
            log_drain_gave_up(RESYNC_DEADLINE_MS);
            note_still_sending(RESYNC_DEADLINE_MS);
            mark_line_unsure(g_hCom);
            return false;
        }
    }
}

// Drain, assemble and write one frame.
int32_t write_frame(uint32_t command, const uint8_t* data, uint32_t length) {
    if (!drain_input(0)) return RC_LINK;

    uint8_t frame[FRAME_BUFFER_SIZE];
    frame[0] = FRAME_LEAD;
    frame[1] = static_cast<uint8_t>(command);
    for (uint32_t i = 0; i < length; ++i) frame[2 + i] = data[i];
    frame[2 + length] = frame_check_byte(frame, 2 + length);

    if (frame[1] == CMD_ECHO && length >= 1) note_echo_written(g_hCom, data[0]);
    log_request(frame, length + 3);
    note_request_stage(frame, length + 3);
    if (!platform_write(g_hCom, frame, length + 3)) {
        char reason[SYSTEM_REASON_SIZE];
        platform_failure_reason(reason, sizeof reason);
        log_write_refused(reason);
        note_system_cause("write refused by the system", reason);
        platform_clear_error(g_hCom);
        return RC_LINK;
    }
    return RC_OK;
}

// Sends an echo of a fresh value and discards every byte until its exact
// reply has come and the line has stayed quiet after it: card data in a
// late reply may hold the same four bytes, and then more follows. Any byte
// may be the first of that reply, so each gets the first byte's deadline;
// the hunt as a whole is bounded too, so that a device that never stops
// sending cannot hold the call.
int32_t resynchronise(uint8_t last_echo_value) {
    log_resync_start();
    const uint8_t value = static_cast<uint8_t>(last_echo_value + 1);
    const int32_t rc = write_frame(CMD_ECHO, &value, 1);
    if (rc != RC_OK) return rc;

    uint8_t expected[4] = {FRAME_LEAD, REPLY_DATA, value, 0};
    expected[3] = frame_check_byte(expected, 3);
    uint8_t window[4] = {0, 0, 0, 0};
    uint32_t seen = 0;
    bool found = false;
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
            found = seen >= 4 && window[0] == expected[0] && window[1] == expected[1] &&
                    window[2] == expected[2] && window[3] == expected[3];
            last_byte = now;
        } else if (found && now - last_byte > QUIET_WINDOW_MS) {
            log_resync_end(expected, true, false);
            mark_line_resynchronised(g_hCom, value);
            return RC_OK;
        } else if (now - last_byte > FIRST_BYTE_DEADLINE_MS) {
            log_resync_end(expected, false, false);
            note_resync_failed(FIRST_BYTE_DEADLINE_MS, " ms of the last byte");
            return RC_LINK;
        }
        if (now - start > RESYNC_DEADLINE_MS) {
            log_resync_end(expected, false, true);
            note_resync_failed(RESYNC_DEADLINE_MS, " ms in all");
            return RC_LINK;
        }
    }
}

}  // namespace

bool line_is_unsure() { return line_state_of(g_hCom).unsure; }

bool line_is_out_of_step() { return line_state_of(g_hCom).out_of_step; }

void note_reply_out_of_step() {
    mark_line_out_of_step(g_hCom);
    log_out_of_step();
}

int32_t send_frame(uint32_t command, const uint8_t* data, uint32_t length) {
    if (length > FRAME_MAX_DATA) {
        note_cause("a request longer than a frame carries: nothing was sent");
        return RC_LINK;
    }
    if (!port_is_usable(g_hCom)) {
        note_cause("no port is open");
        return RC_LINK;
    }
    const LineState line = line_state_of(g_hCom);
    if (line.out_of_step) {
        if (!drain_input(QUIET_WINDOW_MS)) return RC_LINK;
        mark_line_in_step(g_hCom);
    }
    if (line.unsure && resynchronise(line.last_echo_value) != RC_OK) return RC_LINK;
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

// A reply that stopped after received bytes of full (0 while its length
// is not told).
int32_t reply_stopped(uint32_t received, uint32_t full) {
    TextBuffer* cause = start_cause();
    if (cause != nullptr && received == 0) {
        add_text(cause, "no reply within ");
        add_decimal(cause, FIRST_BYTE_DEADLINE_MS);
        add_text(cause, " ms");
    } else if (cause != nullptr) {
        add_text(cause, "the reply stopped after ");
        add_decimal(cause, received);
        if (full != 0) {
            add_text(cause, " of ");
            add_decimal(cause, full);
        }
        add_text(cause, received == 1 ? " byte" : " bytes");
    }
    return give_up_reply();
}

int32_t bad_reply_byte(const char* words, uint8_t byte) {
    TextBuffer* cause = start_cause();
    if (cause != nullptr) {
        add_text(cause, words);
        add_hex(cause, byte, 2);
        add_char(cause, ')');
    }
    return give_up_reply();
}

int32_t read_reply(uint8_t* status, uint8_t* data, uint32_t expected) {
    uint8_t lead = 0;
    if (read_byte(&lead, true) != RC_OK) return reply_stopped(0, 0);
    if (lead != FRAME_LEAD) return bad_reply_byte("a reply with a wrong lead byte (", lead);
    if (read_byte(status, false) != RC_OK) return reply_stopped(1, 0);

    uint32_t count = 0;
    if (*status == REPLY_DATA) {
        count = expected;
    } else if (*status == REPLY_RESULT) {
        count = 1;
    } else {
        return bad_reply_byte("a reply of no known kind (status ", *status);
    }

    const uint32_t full = count + 3;
    for (uint32_t i = 0; i < count; ++i) {
        if (read_byte(&data[i], false) != RC_OK) return reply_stopped(2 + i, full);
    }
    uint8_t check = 0;
    if (read_byte(&check, false) != RC_OK) return reply_stopped(2 + count, full);
    // The reply's bytes as the frame rule adds them: header, data, check.
    const uint8_t header[2] = {lead, *status};
    const uint8_t sum = static_cast<uint8_t>(frame_byte_sum(header, 2) + frame_byte_sum(data, count) + check);
    if (sum == FRAME_SUM) return RC_OK;
    note_cause("the reply came whole, but its check byte is wrong: noise on the line, or the wrong speed");
    return RC_VERIFY;
}

// True when no byte comes within QUIET_WINDOW_MS: nothing followed the reply
// just read. A byte that comes means that reply may have been a stale one
// ahead of the real answer: the line is out of step.
bool nothing_follows() {
    const uint32_t start = platform_ticks();
    for (;;) {
        uint8_t byte = 0;
        const port_read_outcome outcome = platform_read_byte(g_hCom, &byte, true);
        if (outcome == PORT_READ_FAILED) platform_clear_error(g_hCom);
        if (outcome == PORT_READ_BYTE) {
            log_collect(byte);
            log_discarded("after the acknowledgement");
            note_cause("bytes followed the acknowledgement: it may have been an earlier request's");
            note_reply_out_of_step();
            return false;
        }
        if (platform_ticks() - start > QUIET_WINDOW_MS) return true;
    }
}

}  // namespace

int32_t receive_reply(uint8_t* status, uint8_t* data, uint32_t expected) {
    const int32_t rc = read_reply(status, data, expected);
    log_reply(expected);
    // Read whole, but not as sent: it may not be this request's reply.
    if (rc == RC_VERIFY) note_reply_out_of_step();
    return rc;
}

int32_t read_ack() {
    uint8_t status = 0;
    uint8_t result = 0;
    int32_t rc = receive_reply(&status, &result, 1);
    if (rc != RC_OK) return rc;
    // A data reply read as one byte: a longer one may still be coming, and
    // a data reply here says the reader's replies are not this request's.
    if (status != REPLY_RESULT) {
        log_result_missing();
        note_cause("a data reply came where a result was due");
        mark_line_out_of_step(g_hCom);
        return give_up_reply();
    }
    if (result != RC_OK) note_reader_refusal(result);
    return result;
}

int32_t read_sole_ack() {
    const int32_t rc = read_ack();
    if (rc == RC_OK && !nothing_follows()) return RC_LINK;
    return rc;
}
