// Request and reply frames over the open port, with their deadlines.
#include "link.h"
#include "tavrix.h"
#include "tavrix_protocol.h"

using namespace tavrix;

namespace {

// Discards whatever input is waiting, so that the reply read next belongs to
// the request written next.
void drain_input() {
    uint8_t discarded = 0;
    for (;;) {
        port_read_outcome outcome = platform_read_byte(g_hCom, &discarded, false);
        if (outcome == PORT_READ_BYTE) continue;
        if (outcome == PORT_READ_FAILED) platform_clear_error(g_hCom);
        return;
    }
}

}  // namespace

int32_t send_frame(uint32_t command, const uint8_t* data, uint32_t length) {
    if (length > FRAME_MAX_DATA) return RC_LINK;
    if (!port_is_usable(g_hCom)) return RC_LINK;
    drain_input();

    uint8_t frame[FRAME_BUFFER_SIZE];
    frame[0] = FRAME_LEAD;
    frame[1] = static_cast<uint8_t>(command);
    for (uint32_t i = 0; i < length; ++i) frame[2 + i] = data[i];
    frame[2 + length] = frame_check_byte(frame, 2 + length);

    if (!platform_write(g_hCom, frame, length + 3)) {
        platform_clear_error(g_hCom);
        return RC_LINK;
    }
    return RC_OK;
}

int32_t read_byte(uint8_t* destination, bool first) {
    const uint32_t deadline = first ? FIRST_BYTE_DEADLINE_MS : NEXT_BYTE_DEADLINE_MS;
    const uint32_t start = platform_ticks();
    for (;;) {
        port_read_outcome outcome = platform_read_byte(g_hCom, destination, true);
        if (outcome == PORT_READ_FAILED) platform_clear_error(g_hCom);
        const uint32_t elapsed = platform_ticks() - start;
        if (outcome == PORT_READ_BYTE) return RC_OK;
        if (elapsed > deadline) return RC_LINK;
    }
}

int32_t receive_reply(uint8_t* status, uint8_t* data, uint32_t expected) {
    uint8_t lead = 0;
    if (read_byte(&lead, true) != RC_OK) return RC_LINK;
    if (lead != FRAME_LEAD) return RC_LINK;
    if (read_byte(status, false) != RC_OK) return RC_LINK;

    uint32_t count = 0;
    if (*status == REPLY_DATA) {
        count = expected;
    } else if (*status == REPLY_RESULT) {
        count = 1;
    } else {
        return RC_LINK;
    }

    uint32_t sum = lead + *status;
    for (uint32_t i = 0; i < count; ++i) {
        if (read_byte(&data[i], false) != RC_OK) return RC_LINK;
        sum += data[i];
    }
    uint8_t check = 0;
    if (read_byte(&check, false) != RC_OK) return RC_LINK;
    sum += check;
    return (sum & 0xFF) == FRAME_SUM ? RC_OK : RC_VERIFY;
}

int32_t read_ack() {
    uint8_t status = 0;
    uint8_t result = 0;
    int32_t rc = receive_reply(&status, &result, 1);
    if (rc != RC_OK) return rc;
    if (status != REPLY_RESULT) return RC_LINK;
    return result;
}
