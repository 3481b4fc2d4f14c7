// The guest card calls: read the three blocks, or write block 1 and the
// record after presenting the card code (src/encoding/guest_record.h has the
// layout and the key).
#include "card/security.h"
#include "card/span.h"
#include "encoding/guest_record.h"
#include "encoding/hex_text.h"
#include "link/arguments.h"
#include "link/call_lock.h"
#include "link/frame_log.h"
#include "link/link.h"
#include "tavrix.h"
#include "tavrix_protocol.h"

using namespace tavrix;

namespace {

// The select and power-on before a guest card's spans, and the power-off
// after them: their answers are set aside (the spans tell what went
// wrong), and so are their causes.
void prepare_guest_card() {
    const bool mark = cause_mark();
    select_card_type(CARD_4442);
    card_power_on();
    forget_causes_since(mark);
}

void power_off_guest_card() {
    const bool mark = cause_mark();
    card_power_off();
    forget_causes_since(mark);
}

int32_t powered_off_with(int32_t rc) {
    power_off_guest_card();
    return rc;
}

int32_t read_guest_card(uint8_t block0[64], uint8_t block1[64], uint8_t record[64]) {
    prepare_guest_card();
    int32_t rc = read_span(0, 0, GUEST_BLOCK_SIZE, block0, span_form::bytes);
    if (rc != RC_OK) return powered_off_with(rc);
    if (!has_guest_header(block0)) return powered_off_with(RC_CARD_TYPE);
    const int32_t record_address = find_record_address(block0);
    if (record_address == 0) return powered_off_with(RC_RECORD);
    uint8_t key[3];
    derive_card_key(block0, key);

    rc = read_span(0, GUEST_BLOCK_SIZE, GUEST_BLOCK_SIZE, block1, span_form::bytes);
    if (rc != RC_OK) return powered_off_with(rc);
    if (block1[0] != 0x00) return powered_off_with(RC_RECORD);
    decipher_guest_block(key, block1);

    rc = read_span(0, record_address, GUEST_BLOCK_SIZE, record, span_form::bytes);
    power_off_guest_card();
    if (rc != RC_OK) return rc;
    if (record[0] != GUEST_RECORD_MARK) return RC_RECORD;
    decipher_guest_block(key, record);
    if (record_check_byte(record) != record[31]) {
        note_finding("the guest record's check byte does not match its bytes");
        return RC_VERIFY;
    }
    return RC_OK;
}

int32_t read_guest_text(char* host_text) {
    uint8_t blocks[3][64];
    const int32_t rc = read_guest_card(blocks[0], blocks[1], blocks[2]);
    if (rc != RC_OK) return rc;
    for (int b = 0; b < 3; ++b) {
        // The conversion doubles each block in place, hence the 64-byte buffers. The host receives
        // 3 x 64 = 192 characters, with no terminating zero.
        bytes_to_hex(GUEST_BLOCK_SIZE, blocks[b]);
        copy_bytes(reinterpret_cast<uint8_t*>(host_text) + 64 * b, blocks[b], 64);
    }
    return RC_OK;
}

int32_t write_guest_text(const char* host_text, const char* code_text) {
    // All text is checked before anything reaches the reader.
    if (first_bad_hex_pair(GUEST_TEXT_LENGTH / 2, reinterpret_cast<const uint8_t*>(host_text)) != 0 ||
        first_bad_hex_pair(3, reinterpret_cast<const uint8_t*>(code_text)) != 0) {
        return RC_VERIFY;
    }
    uint8_t block0[64], block1[64], record[64], code[6];
    copy_bytes(block0, host_text, 64);
    copy_bytes(block1, host_text + 64, 64);
    copy_bytes(record, host_text + 128, 64);
    copy_bytes(code, code_text, 6);
    hex_to_bytes(GUEST_BLOCK_SIZE, block0);
    hex_to_bytes(GUEST_BLOCK_SIZE, block1);
    hex_to_bytes(GUEST_BLOCK_SIZE, record);
    hex_to_bytes(3, code);
    log_code_argument(code, 3);

    const int32_t record_address = find_record_address(block0);
    if (record_address == 0) return RC_RECORD;
    uint8_t key[3];
    derive_card_key(block0, key);
    if (block1[0] != 0x00) return RC_RECORD;
    block1[31] = record_check_byte(block1);
    encipher_guest_block(key, block1);
    if (record[0] != GUEST_RECORD_MARK) return RC_RECORD;
    record[30] = static_cast<uint8_t>(record[30] + 1);
    record[31] = record_check_byte(record);
    encipher_guest_block(key, record);

    prepare_guest_card();
    encipher_card_code(key, code);
    int32_t rc = present_code(0, 3, code);
    if (rc != RC_OK) return powered_off_with(rc);
    rc = write_span(0, GUEST_BLOCK_SIZE, GUEST_BLOCK_SIZE, block1, span_form::bytes);
    if (rc != RC_OK) return powered_off_with(rc);
    rc = write_span(0, record_address, GUEST_BLOCK_SIZE, record, span_form::bytes);
    if (rc != RC_OK) return powered_off_with(rc);
    uint8_t read_back[32];
    rc = read_span(0, record_address, GUEST_BLOCK_SIZE, read_back, span_form::bytes);
    power_off_guest_card();
    if (rc != RC_OK) return rc;
    for (int i = 0; i < GUEST_BLOCK_SIZE; ++i) {
        if (read_back[i] != record[i]) {
            note_finding("the guest record read back differs from what was written");
            return RC_VERIFY;
        }
    }
    return RC_OK;
}

}  // namespace

extern "C" {

int32_t TAVRIX_CALL mscarddata(char* host_text) { RETURN_LOCKED(read_guest_text(host_text), ""); }

int32_t TAVRIX_CALL msguestcard(const char* host_text, const char* code_text) {
    RETURN_LOCKED(write_guest_text(host_text, code_text), "card code %k");
}

}  // extern "C"
