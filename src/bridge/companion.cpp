// Calls handed on to the companion library under the same names. Each call
// loads it afresh (src/bridge/companion_entry.h) and never releases it; the
// companion's answers are not examined.
#include "bridge/companion_entry.h"
#include "link/arguments.h"
#include "link/call_lock.h"
#include "tavrix.h"

// A missing companion or entry means that nothing was called. The
// arguments are the companion's: the log shows the result alone.
#define COMPANION_CALL(entry_type, name, ...)                              \
    entry_type entry = reinterpret_cast<entry_type>(companion_entry(name)); \
    if (!entry) RETURN_LOGGED(RC_LINK, "");                                \
    entry(__VA_ARGS__);                                                    \
    RETURN_LOGGED(RC_OK, "")

typedef int32_t(TAVRIX_CALL* entry_pp16p)(void*, void*, int16_t, void*);
typedef int32_t(TAVRIX_CALL* entry_p16ppp)(void*, int16_t, void*, void*, void*);
typedef int32_t(TAVRIX_CALL* entry_p)(void*);
typedef int32_t(TAVRIX_CALL* entry_ppp)(void*, void*, void*);
typedef int32_t(TAVRIX_CALL* entry_16p)(int16_t, void*);
typedef int32_t(TAVRIX_CALL* entry_pp)(void*, void*);

extern "C" {

int32_t TAVRIX_CALL ic_encrypt(void* a1, void* a2, int32_t a3_16, void* a4) {
    COMPANION_CALL(entry_pp16p, "ic_encrypt", a1, a2, slot_low16(a3_16), a4);
}
int32_t TAVRIX_CALL ic_decrypt(void* a1, void* a2, int32_t a3_16, void* a4) {
    COMPANION_CALL(entry_pp16p, "ic_decrypt", a1, a2, slot_low16(a3_16), a4);
}
int32_t TAVRIX_CALL DES_Encrypt(void* a1, int32_t a2_16, void* a3, void* a4, void* a5) {
    COMPANION_CALL(entry_p16ppp, "DES_Encrypt", a1, slot_low16(a2_16), a3, a4, a5);
}
int32_t TAVRIX_CALL DES_Decrypt(void* a1, int32_t a2_16, void* a3, void* a4, void* a5) {
    COMPANION_CALL(entry_p16ppp, "DES_Decrypt", a1, slot_low16(a2_16), a3, a4, a5);
}
int32_t TAVRIX_CALL lib_ver(void* a1) { COMPANION_CALL(entry_p, "lib_ver", a1); }
int32_t TAVRIX_CALL asc_hex(void* a1, void* a2, void* a3) { COMPANION_CALL(entry_ppp, "asc_hex", a1, a2, a3); }
int32_t TAVRIX_CALL hex_asc(void* a1, void* a2, void* a3) { COMPANION_CALL(entry_ppp, "hex_asc", a1, a2, a3); }
int32_t TAVRIX_CALL asc_asc(void* a1, void* a2, void* a3) { COMPANION_CALL(entry_ppp, "asc_asc", a1, a2, a3); }
int32_t TAVRIX_CALL short_uchar(int32_t a1_16, void* a2) { COMPANION_CALL(entry_16p, "short_uchar", slot_low16(a1_16), a2); }
int32_t TAVRIX_CALL float_uchar(void* a1, void* a2) { COMPANION_CALL(entry_pp, "float_uchar", a1, a2); }
int32_t TAVRIX_CALL uchar_float(void* a1, void* a2) { COMPANION_CALL(entry_pp, "uchar_float", a1, a2); }
int32_t TAVRIX_CALL uchar_short(void* a1, void* a2) { COMPANION_CALL(entry_pp, "uchar_short", a1, a2); }
int32_t TAVRIX_CALL long_uchar(void* a1, void* a2) { COMPANION_CALL(entry_pp, "long_uchar", a1, a2); }
int32_t TAVRIX_CALL uchar_long(void* a1, void* a2) { COMPANION_CALL(entry_pp, "uchar_long", a1, a2); }

}  // extern "C"
