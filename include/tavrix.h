/* TAVRIX: host interface of the contact IC-card reader library.
 *
 * Usable from C and C++. Every function but tavrix_result_text returns a
 * signed 32-bit result code (RC_OK is success). Every argument is an int32_t or a pointer; where an
 * argument is described as 8-bit or 16-bit, only the low bits of its
 * int32_t are read. Buffers belong to the caller: the library writes no
 * terminating zero and never writes beyond the length the caller gives. Hex
 * text is two characters per byte, high nibble first, upper case on output,
 * either case on input. */
#ifndef TAVRIX_H
#define TAVRIX_H

#include <stdint.h>

/* The library's version. The one version of the project is the one in its
 * CMakeLists.txt; configuring a build fails when these lines disagree
 * with it. */
#define TAVRIX_VERSION_MAJOR 1
#define TAVRIX_VERSION_MINOR 0
#define TAVRIX_VERSION_PATCH 0
#define TAVRIX_VERSION_TEXT "1.0.0"

/* 32-bit Windows: the standard calling convention, in which each function
 * removes its own arguments. 64-bit Windows has one calling convention, and
 * compilers ignore __stdcall there. */
#if defined(_WIN32)
#define TAVRIX_CALL __stdcall
#else
#define TAVRIX_CALL
#endif

/* Symbols of the Linux library are hidden unless marked; the DLL's exports
 * are named by its .def file. */
#if defined(TAVRIX_BUILDING) && !defined(_WIN32)
#define TAVRIX_API __attribute__((visibility("default")))
#else
#define TAVRIX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes. Any other value from 1 to 255 is the reader's own result
 * byte, passed through unchanged (the reader's 4 and 10 look like RC_LINK and
 * RC_VERIFY). */
enum {
    RC_OK = 0,            /* success */
    RC_LINK = 4,          /* no port, no answer in time, malformed reply */
    RC_VERIFY = 10,       /* bad check byte, mismatched echo, bad hex text,
                             argument outside its limits */
    RC_RECORD = 16,       /* guest-card directory or block malformed */
    RC_CARD_TYPE = 17,    /* card lacks the 4442 answer-to-reset header */
    RC_INQUIRE_OK = 100,  /* success of inquire */
    RC_DEVICE_OPEN = 128  /* success of ic_init and auto_init */
};

/* The device handle that ic_init and auto_init return on success. Calls that
 * take a device handle accept any value. */
#define TAVRIX_DEVICE_HANDLE 128

/* Card type codes, the argument of sele_card: the reader's code for each
 * card family. The library's own calls select CARD_4442 (srd_4442, chk_4442,
 * chk_card, the guest card calls) and CARD_24C64 (srd_24c64, chk_24c64,
 * chk_ssf1101); the others are selected only by hosts. */
enum {
    CARD_4442 = 42,              /* 4442 and 4432 */
    CARD_24C64 = 27,             /* 24C64 */
    CARD_24C_SHORT_ADDRESS = 24, /* 24C01A to 24C16 */
    CARD_4428 = 28,              /* 4428 and 4418 */
    CARD_102 = 102,              /* 102 */
    CARD_1604 = 16               /* 1604 */
};

/* ---- Port (COM1 to COM8 as index 0 to 7) ---- */
TAVRIX_API int32_t TAVRIX_CALL init_com(int32_t port_index);
TAVRIX_API int32_t TAVRIX_CALL close_com(void);
TAVRIX_API int32_t TAVRIX_CALL ic_init(int32_t port_index16, int32_t ignored);
TAVRIX_API int32_t TAVRIX_CALL auto_init(int32_t port_index16, int32_t ignored);
TAVRIX_API int32_t TAVRIX_CALL ic_exit(int32_t device);

/* ---- Reader control ---- */
TAVRIX_API int32_t TAVRIX_CALL hand_shake(void);
TAVRIX_API int32_t TAVRIX_CALL chkcom(int32_t value8);
TAVRIX_API int32_t TAVRIX_CALL inquire(int32_t ignored);
TAVRIX_API int32_t TAVRIX_CALL sele_card(int32_t card_type8);
TAVRIX_API int32_t TAVRIX_CALL power_on(void);
TAVRIX_API int32_t TAVRIX_CALL power_off(void);
TAVRIX_API int32_t TAVRIX_CALL turn_on(int32_t device);
TAVRIX_API int32_t TAVRIX_CALL turn_off(int32_t device);
TAVRIX_API int32_t TAVRIX_CALL get_status(int32_t device, int32_t* powered);
TAVRIX_API int32_t TAVRIX_CALL get_status0(int32_t device, int32_t* powered);
TAVRIX_API int32_t TAVRIX_CALL stop(void);
TAVRIX_API int32_t TAVRIX_CALL beep(int32_t value8);
TAVRIX_API int32_t TAVRIX_CALL dv_beep(int32_t device, int32_t value8);
TAVRIX_API int32_t TAVRIX_CALL card_out(void);
TAVRIX_API int32_t TAVRIX_CALL fuse(void);

/* ---- Card memory, handle-less: zone (low 8 bits), address, count of card
 * bytes (0 or more; also for hex text, which is 2 x count characters) ---- */
TAVRIX_API int32_t TAVRIX_CALL rd_str(int32_t zone, int32_t address, int32_t count, unsigned char* destination);
TAVRIX_API int32_t TAVRIX_CALL rd_asc(int32_t zone, int32_t address, int32_t count, char* destination);
TAVRIX_API int32_t TAVRIX_CALL wr_str(int32_t zone, int32_t address, int32_t count, const unsigned char* source);
TAVRIX_API int32_t TAVRIX_CALL wr_asc(int32_t zone, int32_t address, int32_t count, const char* source);

/* ---- Security codes, erase keys, protection and security memory ---- */
TAVRIX_API int32_t TAVRIX_CALL chk_sc(int32_t zone, int32_t length, const char* code_text);
TAVRIX_API int32_t TAVRIX_CALL chk_sc_str(int32_t zone, int32_t length8, const unsigned char* code);
TAVRIX_API int32_t TAVRIX_CALL chk_erk(int32_t zone, int32_t length, const char* key_text);
TAVRIX_API int32_t TAVRIX_CALL chk_erk_str(int32_t zone, int32_t length, const unsigned char* key);
TAVRIX_API int32_t TAVRIX_CALL cpwr_asc(int32_t zone, int32_t address, int32_t length, const char* code_text);
TAVRIX_API int32_t TAVRIX_CALL cpwr_str(int32_t zone, int32_t address, int32_t length, const unsigned char* code);
TAVRIX_API int32_t TAVRIX_CALL wr_sc(const char* code_text6);
TAVRIX_API int32_t TAVRIX_CALL wr_sc_str(const unsigned char* code3);
TAVRIX_API int32_t TAVRIX_CALL era_at(int32_t zone, int32_t address, int32_t value8);
TAVRIX_API int32_t TAVRIX_CALL rd_pmbit(int32_t zone, int32_t address, int32_t count, char* bits_text);
TAVRIX_API int32_t TAVRIX_CALL rd_pm(int32_t ignored1, int32_t ignored2, int32_t ignored3, char* text8);
TAVRIX_API int32_t TAVRIX_CALL rd_sm(char* text8);
TAVRIX_API int32_t TAVRIX_CALL rd_sm_str(unsigned char* bytes4);
TAVRIX_API int32_t TAVRIX_CALL rsc_4442(int32_t device, int32_t ignored, unsigned char* code3);
TAVRIX_API int32_t TAVRIX_CALL rsct_4442(int32_t device, int32_t* answer);

/* ---- Triplet cipher on hex text: count groups of 6 characters, enciphered
 * or deciphered in place under a key of 6 hex characters ---- */
TAVRIX_API int32_t TAVRIX_CALL encryp_asc(int32_t count, const char* key_text6, char* data_text);
TAVRIX_API int32_t TAVRIX_CALL unencryp_asc(int32_t count, const char* key_text6, char* data_text);

/* ---- Guest card: 192 hex characters (block 0, block 1, record block) ---- */
TAVRIX_API int32_t TAVRIX_CALL mscarddata(char* text192);
TAVRIX_API int32_t TAVRIX_CALL msguestcard(const char* text192, const char* code_text6);

/* ---- Device-handle calls. The first argument is the device handle, never
 * examined. Offsets and lengths are signed 16-bit; memory is zone 0. ---- */
/* Card type probes: 21, 7 or 53, whatever the reader answers. */
TAVRIX_API int32_t TAVRIX_CALL chk_4442(int32_t device);
TAVRIX_API int32_t TAVRIX_CALL chk_card(int32_t device);
TAVRIX_API int32_t TAVRIX_CALL chk_24c64(int32_t device);
TAVRIX_API int32_t TAVRIX_CALL chk_ssf1101(int32_t device);
/* Span readers: power on (srd_4442 and srd_24c64 also select), then read. */
TAVRIX_API int32_t TAVRIX_CALL srd_4442(int32_t device, int32_t offset16, int32_t length16, unsigned char* buffer);
TAVRIX_API int32_t TAVRIX_CALL srd_24c64(int32_t device, int32_t offset16, int32_t length16, unsigned char* buffer);
TAVRIX_API int32_t TAVRIX_CALL srd_4432(int32_t device, int32_t offset16, int32_t length16, unsigned char* buffer);
TAVRIX_API int32_t TAVRIX_CALL srd_24c01a(int32_t device, int32_t offset16, int32_t length16, unsigned char* buffer);
TAVRIX_API int32_t TAVRIX_CALL srd_24c02(int32_t device, int32_t offset16, int32_t length16, unsigned char* buffer);
TAVRIX_API int32_t TAVRIX_CALL srd_24c04(int32_t device, int32_t offset16, int32_t length16, unsigned char* buffer);
TAVRIX_API int32_t TAVRIX_CALL srd_24c08(int32_t device, int32_t offset16, int32_t length16, unsigned char* buffer);
TAVRIX_API int32_t TAVRIX_CALL srd_24c16(int32_t device, int32_t offset16, int32_t length16, unsigned char* buffer);
TAVRIX_API int32_t TAVRIX_CALL srd_93c46(int32_t device, int32_t offset16, int32_t length16, unsigned char* buffer);
TAVRIX_API int32_t TAVRIX_CALL srd_93c46a(int32_t device, int32_t offset16, int32_t length16, unsigned char* buffer);
TAVRIX_API int32_t TAVRIX_CALL srd_eeprom(int32_t device, int32_t offset16, int32_t length16, unsigned char* buffer);
TAVRIX_API int32_t TAVRIX_CALL srd_4404(int32_t device, int32_t offset16, int32_t length16, unsigned char* buffer);
TAVRIX_API int32_t TAVRIX_CALL srd_4406(int32_t device, int32_t offset16, int32_t length16, unsigned char* buffer);
TAVRIX_API int32_t TAVRIX_CALL srd_4418(int32_t device, int32_t offset16, int32_t length16, unsigned char* buffer);
TAVRIX_API int32_t TAVRIX_CALL srd_4428(int32_t device, int32_t offset16, int32_t length16, unsigned char* buffer);
TAVRIX_API int32_t TAVRIX_CALL srd_102(int32_t device, int32_t ignored_zone, int32_t offset16, int32_t length16, unsigned char* buffer);
TAVRIX_API int32_t TAVRIX_CALL srd_1604(int32_t device, int32_t ignored_zone, int32_t offset16, int32_t length16, unsigned char* buffer);
TAVRIX_API int32_t TAVRIX_CALL srd_1604b(int32_t device, int32_t ignored_zone, int32_t offset16, int32_t length16, unsigned char* buffer);
TAVRIX_API int32_t TAVRIX_CALL srd_45d041(int32_t device, int32_t ignored_zone, int32_t offset16, int32_t length16, unsigned char* buffer);
TAVRIX_API int32_t TAVRIX_CALL srd_ssf1101(int32_t device, int32_t ignored_zone, int32_t offset16, int32_t length16, unsigned char* buffer);
/* Span writers: nothing precedes the writing. */
TAVRIX_API int32_t TAVRIX_CALL swr_4442(int32_t device, int32_t offset16, int32_t length16, const unsigned char* buffer);
TAVRIX_API int32_t TAVRIX_CALL pwr_4442(int32_t device, int32_t offset16, int32_t length16, const unsigned char* buffer);
TAVRIX_API int32_t TAVRIX_CALL swr_4428(int32_t device, int32_t offset16, int32_t length16, const unsigned char* buffer);
TAVRIX_API int32_t TAVRIX_CALL swr_4432(int32_t device, int32_t offset16, int32_t length16, const unsigned char* buffer);
TAVRIX_API int32_t TAVRIX_CALL swr_24c01a(int32_t device, int32_t offset16, int32_t length16, const unsigned char* buffer);
TAVRIX_API int32_t TAVRIX_CALL swr_24c02(int32_t device, int32_t offset16, int32_t length16, const unsigned char* buffer);
TAVRIX_API int32_t TAVRIX_CALL swr_24c04(int32_t device, int32_t offset16, int32_t length16, const unsigned char* buffer);
TAVRIX_API int32_t TAVRIX_CALL swr_24c08(int32_t device, int32_t offset16, int32_t length16, const unsigned char* buffer);
TAVRIX_API int32_t TAVRIX_CALL swr_24c16(int32_t device, int32_t offset16, int32_t length16, const unsigned char* buffer);
TAVRIX_API int32_t TAVRIX_CALL swr_24c64(int32_t device, int32_t offset16, int32_t length16, const unsigned char* buffer);
TAVRIX_API int32_t TAVRIX_CALL swr_93c46(int32_t device, int32_t offset16, int32_t length16, const unsigned char* buffer);
TAVRIX_API int32_t TAVRIX_CALL swr_93c46a(int32_t device, int32_t offset16, int32_t length16, const unsigned char* buffer);
TAVRIX_API int32_t TAVRIX_CALL swr_eeprom(int32_t device, int32_t offset16, int32_t length16, const unsigned char* buffer);
TAVRIX_API int32_t TAVRIX_CALL swr_4404(int32_t device, int32_t offset16, int32_t length16, const unsigned char* buffer);
TAVRIX_API int32_t TAVRIX_CALL swr_4406(int32_t device, int32_t offset16, int32_t length16, const unsigned char* buffer);
TAVRIX_API int32_t TAVRIX_CALL swr_4418(int32_t device, int32_t offset16, int32_t length16, const unsigned char* buffer);
TAVRIX_API int32_t TAVRIX_CALL pwr_4418(int32_t device, int32_t offset16, int32_t length16, const unsigned char* buffer);
TAVRIX_API int32_t TAVRIX_CALL pwr_4428(int32_t device, int32_t offset16, int32_t length16, const unsigned char* buffer);
TAVRIX_API int32_t TAVRIX_CALL pwr_4432(int32_t device, int32_t offset16, int32_t length16, const unsigned char* buffer);
TAVRIX_API int32_t TAVRIX_CALL swr_102(int32_t device, int32_t ignored_zone, int32_t offset16, int32_t length16, const unsigned char* buffer);
TAVRIX_API int32_t TAVRIX_CALL swr_1604(int32_t device, int32_t ignored_zone, int32_t offset16, int32_t length16, const unsigned char* buffer);
TAVRIX_API int32_t TAVRIX_CALL swr_1604b(int32_t device, int32_t ignored_zone, int32_t offset16, int32_t length16, const unsigned char* buffer);
TAVRIX_API int32_t TAVRIX_CALL swr_45d041(int32_t device, int32_t ignored_zone, int32_t offset16, int32_t length16, const unsigned char* buffer);
TAVRIX_API int32_t TAVRIX_CALL swr_ssf1101(int32_t device, int32_t ignored_zone, int32_t offset16, int32_t length16, const unsigned char* buffer);
/* Code presenters (0 to 10 code bytes as hex text) and 3-byte code writers. */
TAVRIX_API int32_t TAVRIX_CALL csc_4442(int32_t device, int32_t length16, const char* code_text);
TAVRIX_API int32_t TAVRIX_CALL csc_4428(int32_t device, int32_t length16, const char* code_text);
TAVRIX_API int32_t TAVRIX_CALL csc_4406(int32_t device, int32_t length16, const char* code_text);
TAVRIX_API int32_t TAVRIX_CALL csc_4404(int32_t device, int32_t length16, const char* code_text);
TAVRIX_API int32_t TAVRIX_CALL csc_1604(int32_t device, int32_t length16, const char* code_text);
TAVRIX_API int32_t TAVRIX_CALL csc_1604b(int32_t device, int32_t length16, const char* code_text);
TAVRIX_API int32_t TAVRIX_CALL csc_102(int32_t device, int32_t length16, const char* code_text);
TAVRIX_API int32_t TAVRIX_CALL wsc_4442(int32_t device, int32_t ignored, const char* code_text6);
TAVRIX_API int32_t TAVRIX_CALL wsc_4428(int32_t device, int32_t ignored, const char* code_text6);
TAVRIX_API int32_t TAVRIX_CALL wsc_4406(int32_t device, int32_t ignored, const char* code_text6);
TAVRIX_API int32_t TAVRIX_CALL wsc_4404(int32_t device, int32_t ignored, const char* code_text6);
TAVRIX_API int32_t TAVRIX_CALL wsc_1604(int32_t device, int32_t ignored, const char* code_text6);
TAVRIX_API int32_t TAVRIX_CALL wsc_1604b(int32_t device, int32_t ignored, const char* code_text6);
TAVRIX_API int32_t TAVRIX_CALL wsc_102(int32_t device, int32_t ignored, const char* code_text6);
/* Identification texts: copy length16 bytes (at most the whole text). */
TAVRIX_API int32_t TAVRIX_CALL srd_ver(int32_t device, int32_t length16, unsigned char* buffer);
TAVRIX_API int32_t TAVRIX_CALL srd_snr(int32_t device, int32_t length16, unsigned char* buffer);
TAVRIX_API int32_t TAVRIX_CALL srd_dvsc(int32_t device, int32_t length16, unsigned char* buffer);
TAVRIX_API int32_t TAVRIX_CALL swr_dvsc(int32_t device, int32_t length16, unsigned char* buffer);
TAVRIX_API int32_t TAVRIX_CALL cmp_dvsc(int32_t device, int32_t length16, unsigned char* buffer);
/* Calls that answer at once without the reader: 0, except chk_baud (9600)
   and val_read (stores 0). */
TAVRIX_API int32_t TAVRIX_CALL eral_ssf1101(int32_t device);
TAVRIX_API int32_t TAVRIX_CALL eral_93c46(int32_t device);
TAVRIX_API int32_t TAVRIX_CALL eral_93c46a(int32_t device);
TAVRIX_API int32_t TAVRIX_CALL auto_pull(int32_t device);
TAVRIX_API int32_t TAVRIX_CALL psnl_102(int32_t device);
TAVRIX_API int32_t TAVRIX_CALL psnl_1604(int32_t device);
TAVRIX_API int32_t TAVRIX_CALL psnl_1604b(int32_t device);
TAVRIX_API int32_t TAVRIX_CALL psnl_4404(int32_t device);
TAVRIX_API int32_t TAVRIX_CALL psnl_4406(int32_t device);
TAVRIX_API int32_t TAVRIX_CALL chk_baud(int32_t device);
TAVRIX_API int32_t TAVRIX_CALL set_baud(int32_t device, int32_t ignored);
TAVRIX_API int32_t TAVRIX_CALL setsc_md(int32_t device, int32_t ignored);
TAVRIX_API int32_t TAVRIX_CALL cpu_reset(int32_t device, int32_t ignored);
TAVRIX_API int32_t TAVRIX_CALL eswc_4406(int32_t device, int32_t ignored);
TAVRIX_API int32_t TAVRIX_CALL fakefus_102(int32_t device, int32_t ignored);
TAVRIX_API int32_t TAVRIX_CALL fakefus_1604(int32_t device, int32_t ignored);
TAVRIX_API int32_t TAVRIX_CALL fakefus_1604b(int32_t device, int32_t ignored);
TAVRIX_API int32_t TAVRIX_CALL fakefus_4404(int32_t device, int32_t ignored);
TAVRIX_API int32_t TAVRIX_CALL val_read(int32_t device, int32_t* value);
TAVRIX_API int32_t TAVRIX_CALL exp_dis(int32_t device, int32_t ignored1, int32_t ignored2);
TAVRIX_API int32_t TAVRIX_CALL prd_4442(int32_t device, int32_t ignored1, int32_t ignored2);
TAVRIX_API int32_t TAVRIX_CALL prd_4432(int32_t device, int32_t ignored1, int32_t ignored2);
TAVRIX_API int32_t TAVRIX_CALL ser_4404(int32_t device, int32_t ignored1, int32_t ignored2);
TAVRIX_API int32_t TAVRIX_CALL ser_102(int32_t device, int32_t ignored1, int32_t ignored2, int32_t ignored3);
TAVRIX_API int32_t TAVRIX_CALL ser_1604(int32_t device, int32_t ignored1, int32_t ignored2, int32_t ignored3);
TAVRIX_API int32_t TAVRIX_CALL ser_1604b(int32_t device, int32_t ignored1, int32_t ignored2, int32_t ignored3);
TAVRIX_API int32_t TAVRIX_CALL wesc_102(int32_t device, int32_t ignored1, int32_t ignored2, int32_t ignored3);
TAVRIX_API int32_t TAVRIX_CALL wesc_1604(int32_t device, int32_t ignored1, int32_t ignored2, int32_t ignored3);
TAVRIX_API int32_t TAVRIX_CALL wesc_1604b(int32_t device, int32_t ignored1, int32_t ignored2, int32_t ignored3);
TAVRIX_API int32_t TAVRIX_CALL wesc_4404(int32_t device, int32_t ignored1, int32_t ignored2, int32_t ignored3);
TAVRIX_API int32_t TAVRIX_CALL rdwpb_4418(int32_t device, int32_t ignored1, int32_t ignored2, int32_t ignored3);
TAVRIX_API int32_t TAVRIX_CALL rdwpb_4428(int32_t device, int32_t ignored1, int32_t ignored2, int32_t ignored3);
TAVRIX_API int32_t TAVRIX_CALL wrwpb_4418(int32_t device, int32_t ignored1, int32_t ignored2, int32_t ignored3);
TAVRIX_API int32_t TAVRIX_CALL wrwpb_4428(int32_t device, int32_t ignored1, int32_t ignored2, int32_t ignored3);
TAVRIX_API int32_t TAVRIX_CALL sam_slt_reset(int32_t device, int32_t ignored1, int32_t ignored2, int32_t ignored3);
TAVRIX_API int32_t TAVRIX_CALL set_code(int32_t device, int32_t ignored1, int32_t ignored2, int32_t ignored3);
TAVRIX_API int32_t TAVRIX_CALL cesc_102(int32_t device, int32_t ignored1, int32_t ignored2, int32_t ignored3, int32_t ignored4);
TAVRIX_API int32_t TAVRIX_CALL cesc_1604(int32_t device, int32_t ignored1, int32_t ignored2, int32_t ignored3, int32_t ignored4);
TAVRIX_API int32_t TAVRIX_CALL cesc_1604b(int32_t device, int32_t ignored1, int32_t ignored2, int32_t ignored3, int32_t ignored4);
TAVRIX_API int32_t TAVRIX_CALL cesc_4404(int32_t device, int32_t ignored1, int32_t ignored2, int32_t ignored3, int32_t ignored4);
TAVRIX_API int32_t TAVRIX_CALL sam_slt_protocol(int32_t device, int32_t ignored1, int32_t ignored2, int32_t ignored3, int32_t ignored4, int32_t ignored5);

/* ---- Companion bridge: each call hands its arguments to the entry of the
 * same name in tavother.dll, 16-bit arguments cut to their low 16 bits, and
 * returns 0; RC_LINK when the companion or the entry cannot be found. ---- */
TAVRIX_API int32_t TAVRIX_CALL ic_encrypt(void* a1, void* a2, int32_t a3_16, void* a4);
TAVRIX_API int32_t TAVRIX_CALL ic_decrypt(void* a1, void* a2, int32_t a3_16, void* a4);
TAVRIX_API int32_t TAVRIX_CALL DES_Encrypt(void* a1, int32_t a2_16, void* a3, void* a4, void* a5);
TAVRIX_API int32_t TAVRIX_CALL DES_Decrypt(void* a1, int32_t a2_16, void* a3, void* a4, void* a5);
TAVRIX_API int32_t TAVRIX_CALL lib_ver(void* a1);
TAVRIX_API int32_t TAVRIX_CALL asc_hex(void* a1, void* a2, void* a3);
TAVRIX_API int32_t TAVRIX_CALL hex_asc(void* a1, void* a2, void* a3);
TAVRIX_API int32_t TAVRIX_CALL asc_asc(void* a1, void* a2, void* a3);
TAVRIX_API int32_t TAVRIX_CALL short_uchar(int32_t a1_16, void* a2);
TAVRIX_API int32_t TAVRIX_CALL float_uchar(void* a1, void* a2);
TAVRIX_API int32_t TAVRIX_CALL uchar_float(void* a1, void* a2);
TAVRIX_API int32_t TAVRIX_CALL uchar_short(void* a1, void* a2);
TAVRIX_API int32_t TAVRIX_CALL long_uchar(void* a1, void* a2);
TAVRIX_API int32_t TAVRIX_CALL uchar_long(void* a1, void* a2);

/* ---- Results in words (ordinals 168 and 169). Neither uses the port,
 * neither is written to the frame log, and neither changes what
 * tavrix_last_error gives. ---- */
/* A constant text for a result code: the library's own codes in words, 100
 * and 128 as the successes they are, any other value from 1 to 255 as the
 * reader's refusal with its result byte in hex. Never null; the text stays
 * valid for the life of the process. */
TAVRIX_API const char* TAVRIX_CALL tavrix_result_text(int32_t code);
/* Why the latest call on this thread that did not succeed failed, as one
 * line naming the call, the stage and the system's error where there was
 * one ("rd_str: READ zone 0 address 0x0500 count 32: the reply stopped after
 * 31 of 35 bytes"); an empty text once a later call on the thread succeeded.
 * Writes at most size - 1 characters and a terminating zero; writes nothing
 * when buffer is null or size is 0 or less. Returns the length of the whole
 * text, which may exceed what was written. */
TAVRIX_API int32_t TAVRIX_CALL tavrix_last_error(char* buffer, int32_t size);

#ifdef __cplusplus
}
#endif

/* The handle of the most recently opened port, and a byte the library never
 * uses. Exported as data under their C++ names: "?g_hCom@@3PAXA" (32-bit
 * DLL) or "?g_hCom@@3PEAXEA" (64-bit DLL), and "?g_nSla@@3EA" (both); hosts
 * built with other toolchains look them up by those names with
 * GetProcAddress. */
#if defined(__cplusplus) && defined(_MSC_VER)
__declspec(dllimport) extern void* g_hCom;
__declspec(dllimport) extern unsigned char g_nSla;
#elif !defined(_WIN32)
/* The Linux library exports them under their plain names. */
TAVRIX_API extern void* g_hCom;
TAVRIX_API extern unsigned char g_nSla;
#endif

#endif
