// Device-handle card probes, code presenters and writers, identification
// texts and the calls that answer at once with a constant. The handle is
// never read.
#include "card/security.h"
#include "link/arguments.h"
#include "link/call_lock.h"
#include "link/link.h"
#include "tavrix.h"
#include "tavrix_protocol.h"

using namespace tavrix;

namespace {

// Sends the select and disregards its answer: the number says which call
// was made, not what the reader holds.
int32_t probe(uint8_t card_type, int32_t card_type_number) {
    const int32_t rc = send_frame(CMD_SELECT, &card_type, 1);
    if (rc != RC_OK) return rc;
    const bool mark = cause_mark();
    read_ack();
    forget_causes_since(mark);
    return card_type_number;
}

// Copies at most the whole text; nothing beyond it is ever read.
int32_t copy_text(const char* text, int32_t text_size, int32_t length16, unsigned char* buffer) {
    const int32_t length = slot_low16(length16);
    if (length < 0) return RC_VERIFY;
    const int32_t count = length < text_size ? length : text_size;
    for (int32_t i = 0; i < count; ++i) buffer[i] = static_cast<unsigned char>(text[i]);
    return RC_OK;
}

}  // namespace

#define PROBE(name, type, number) \
    int32_t TAVRIX_CALL name(int32_t) { RETURN_LOCKED(probe(type, number), ""); }
#define CODE_PRESENTER(name)                                                            \
    int32_t TAVRIX_CALL name(int32_t, int32_t length, const char* text) {               \
        RETURN_LOCKED(present_hex_code(0, slot_low16(length), text), "len %d, code %k", \
                      slot_low16(length));                                              \
    }
#define CODE_WRITER(name)                                                                  \
    int32_t TAVRIX_CALL name(int32_t, int32_t, const char* text) {                         \
        RETURN_LOCKED(write_hex_security_code(text), "code %k");                           \
    }
#define VERSION_TEXT_CALL(name)                                                                  \
    int32_t TAVRIX_CALL name(int32_t, int32_t length, unsigned char* buffer) {                   \
        RETURN_LOGGED(copy_text(VERSION_TEXT, sizeof VERSION_TEXT, length, buffer), "len %d",   \
                      slot_low16(length));                                                       \
    }
#define DEVICE_ID_CALL(name)                                                                     \
    int32_t TAVRIX_CALL name(int32_t, int32_t length, unsigned char* buffer) {                   \
        RETURN_LOGGED(copy_text(DEVICE_ID_TEXT, sizeof DEVICE_ID_TEXT, length, buffer), "len %d", \
                      slot_low16(length));                                                       \
    }
// Calls kept for hosts' start-up sequences: they succeed at once, without
// the reader, and read none of their arguments (1 to 6 of them).
#define SUCCEEDS_AT_ONCE_TAKING_1(name) \
    int32_t TAVRIX_CALL name(int32_t) { RETURN_LOGGED(RC_OK, ""); }
#define SUCCEEDS_AT_ONCE_TAKING_2(name) \
    int32_t TAVRIX_CALL name(int32_t, int32_t) { RETURN_LOGGED(RC_OK, ""); }
#define SUCCEEDS_AT_ONCE_TAKING_3(name) \
    int32_t TAVRIX_CALL name(int32_t, int32_t, int32_t) { RETURN_LOGGED(RC_OK, ""); }
#define SUCCEEDS_AT_ONCE_TAKING_4(name) \
    int32_t TAVRIX_CALL name(int32_t, int32_t, int32_t, int32_t) { RETURN_LOGGED(RC_OK, ""); }
#define SUCCEEDS_AT_ONCE_TAKING_5(name) \
    int32_t TAVRIX_CALL name(int32_t, int32_t, int32_t, int32_t, int32_t) { RETURN_LOGGED(RC_OK, ""); }
#define SUCCEEDS_AT_ONCE_TAKING_6(name)                                               \
    int32_t TAVRIX_CALL name(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { \
        RETURN_LOGGED(RC_OK, "");                                                     \
    }

extern "C" {

PROBE(chk_4442, CARD_4442, 21)
PROBE(chk_card, CARD_4442, 21)
PROBE(chk_24c64, CARD_24C64, 7)
PROBE(chk_ssf1101, CARD_24C64, 53)

CODE_PRESENTER(csc_4442)
CODE_PRESENTER(csc_4428)
CODE_PRESENTER(csc_4406)
CODE_PRESENTER(csc_4404)
CODE_PRESENTER(csc_1604)
CODE_PRESENTER(csc_1604b)
CODE_PRESENTER(csc_102)

CODE_WRITER(wsc_4442)
CODE_WRITER(wsc_4428)
CODE_WRITER(wsc_4406)
CODE_WRITER(wsc_4404)
CODE_WRITER(wsc_1604)
CODE_WRITER(wsc_1604b)
CODE_WRITER(wsc_102)

VERSION_TEXT_CALL(srd_ver)
DEVICE_ID_CALL(srd_snr)
DEVICE_ID_CALL(srd_dvsc)
DEVICE_ID_CALL(swr_dvsc)
DEVICE_ID_CALL(cmp_dvsc)

SUCCEEDS_AT_ONCE_TAKING_1(eral_ssf1101)
SUCCEEDS_AT_ONCE_TAKING_1(eral_93c46)
SUCCEEDS_AT_ONCE_TAKING_1(eral_93c46a)
SUCCEEDS_AT_ONCE_TAKING_1(auto_pull)
SUCCEEDS_AT_ONCE_TAKING_1(psnl_102)
SUCCEEDS_AT_ONCE_TAKING_1(psnl_1604)
SUCCEEDS_AT_ONCE_TAKING_1(psnl_1604b)
SUCCEEDS_AT_ONCE_TAKING_1(psnl_4404)
SUCCEEDS_AT_ONCE_TAKING_1(psnl_4406)
int32_t TAVRIX_CALL chk_baud(int32_t) { RETURN_LOGGED(static_cast<int32_t>(LINE_BAUD), ""); }

SUCCEEDS_AT_ONCE_TAKING_2(set_baud)
SUCCEEDS_AT_ONCE_TAKING_2(setsc_md)
SUCCEEDS_AT_ONCE_TAKING_2(cpu_reset)
SUCCEEDS_AT_ONCE_TAKING_2(eswc_4406)
SUCCEEDS_AT_ONCE_TAKING_2(fakefus_102)
SUCCEEDS_AT_ONCE_TAKING_2(fakefus_1604)
SUCCEEDS_AT_ONCE_TAKING_2(fakefus_1604b)
SUCCEEDS_AT_ONCE_TAKING_2(fakefus_4404)
int32_t TAVRIX_CALL val_read(int32_t, int32_t* value) {
    *value = 0;
    RETURN_LOGGED(RC_OK, "");
}

SUCCEEDS_AT_ONCE_TAKING_3(exp_dis)
SUCCEEDS_AT_ONCE_TAKING_3(prd_4442)
SUCCEEDS_AT_ONCE_TAKING_3(prd_4432)
SUCCEEDS_AT_ONCE_TAKING_3(ser_4404)

SUCCEEDS_AT_ONCE_TAKING_4(ser_102)
SUCCEEDS_AT_ONCE_TAKING_4(ser_1604)
SUCCEEDS_AT_ONCE_TAKING_4(ser_1604b)
SUCCEEDS_AT_ONCE_TAKING_4(wesc_102)
SUCCEEDS_AT_ONCE_TAKING_4(wesc_1604)
SUCCEEDS_AT_ONCE_TAKING_4(wesc_1604b)
SUCCEEDS_AT_ONCE_TAKING_4(wesc_4404)
SUCCEEDS_AT_ONCE_TAKING_4(rdwpb_4418)
SUCCEEDS_AT_ONCE_TAKING_4(rdwpb_4428)
SUCCEEDS_AT_ONCE_TAKING_4(wrwpb_4418)
SUCCEEDS_AT_ONCE_TAKING_4(wrwpb_4428)
SUCCEEDS_AT_ONCE_TAKING_4(sam_slt_reset)
SUCCEEDS_AT_ONCE_TAKING_4(set_code)

SUCCEEDS_AT_ONCE_TAKING_5(cesc_102)
SUCCEEDS_AT_ONCE_TAKING_5(cesc_1604)
SUCCEEDS_AT_ONCE_TAKING_5(cesc_1604b)
SUCCEEDS_AT_ONCE_TAKING_5(cesc_4404)

SUCCEEDS_AT_ONCE_TAKING_6(sam_slt_protocol)

}  // extern "C"
