// tavrix.dll loaded at run time: every export through a pointer of exactly
// its declared stdcall type, and the two exported variables.
#ifndef TAVRIX_E2E_LIBRARY_H
#define TAVRIX_E2E_LIBRARY_H

#include <windows.h>

#include <string>
#include <vector>

#include "tavrix.h"

namespace e2e {

// Every function export the programs call. Add a name here when a scenario
// needs a new export; its type comes from tavrix.h.
// clang-format off
#define TAVRIX_E2E_EXPORTS(X)                                                         \
    X(init_com) X(hand_shake) X(close_com) X(chkcom) X(sele_card) X(power_on)         \
    X(power_off) X(stop) X(beep) X(card_out) X(fuse) X(inquire) X(ic_init)            \
    X(auto_init) X(get_status) X(ic_exit) X(dv_beep) X(get_status0) X(turn_on)       \
    X(turn_off)                                                                       \
    /* card memory, codes, protection and security memory */                          \
    X(rd_str) X(rd_asc) X(wr_str) X(wr_asc) X(chk_sc) X(chk_sc_str) X(wr_sc)           \
    X(wr_sc_str) X(rd_pmbit) X(rd_pm) X(rd_sm) X(rd_sm_str) X(rsc_4442)                \
    X(mscarddata) X(msguestcard)                                                      \
    /* device-handle calls */                                                         \
    X(chk_4442) X(chk_card) X(chk_24c64) X(chk_ssf1101)                               \
    X(srd_4442) X(srd_24c64) X(srd_4432) X(srd_24c01a) X(srd_24c02) X(srd_24c04)      \
    X(srd_24c08) X(srd_24c16) X(srd_93c46) X(srd_93c46a) X(srd_eeprom) X(srd_4404)    \
    X(srd_4406) X(srd_4418) X(srd_4428) X(srd_102) X(srd_1604) X(srd_1604b)           \
    X(srd_45d041) X(srd_ssf1101)                                                      \
    X(swr_4442) X(pwr_4442) X(swr_4428) X(swr_4432) X(swr_24c01a) X(swr_24c02)        \
    X(swr_24c04) X(swr_24c08) X(swr_24c16) X(swr_24c64) X(swr_93c46) X(swr_93c46a)    \
    X(swr_eeprom) X(swr_4404) X(swr_4406) X(swr_4418) X(pwr_4418) X(pwr_4428)         \
    X(pwr_4432) X(swr_102) X(swr_1604) X(swr_1604b) X(swr_45d041) X(swr_ssf1101)      \
    X(csc_4442) X(csc_4428) X(csc_4406) X(csc_4404) X(csc_1604) X(csc_1604b)          \
    X(csc_102) X(wsc_4442) X(wsc_4428) X(wsc_4406) X(wsc_4404) X(wsc_1604)            \
    X(wsc_1604b) X(wsc_102)                                                           \
    X(srd_ver) X(srd_snr) X(srd_dvsc) X(swr_dvsc) X(cmp_dvsc)                         \
    X(eral_ssf1101) X(eral_93c46) X(eral_93c46a) X(auto_pull) X(psnl_102)             \
    X(psnl_1604) X(psnl_1604b) X(psnl_4404) X(psnl_4406) X(chk_baud) X(set_baud)      \
    X(setsc_md) X(cpu_reset) X(eswc_4406) X(fakefus_102) X(fakefus_1604)              \
    X(fakefus_1604b) X(fakefus_4404) X(val_read) X(exp_dis) X(prd_4442) X(prd_4432)   \
    X(ser_4404) X(ser_102) X(ser_1604) X(ser_1604b) X(wesc_102) X(wesc_1604)          \
    X(wesc_1604b) X(wesc_4404) X(rdwpb_4418) X(rdwpb_4428) X(wrwpb_4418)              \
    X(wrwpb_4428) X(sam_slt_reset) X(set_code) X(cesc_102) X(cesc_1604)               \
    X(cesc_1604b) X(cesc_4404) X(sam_slt_protocol)                                   \
    /* results and causes in words */                                                 \
    X(tavrix_result_text) X(tavrix_last_error)
// clang-format on

// The C++ names under which the variables are exported: g_hCom's names a
// 32-bit or a 64-bit pointer, as this program is.
constexpr bool WIDE_POINTERS = sizeof(void*) == 8;
constexpr const char* HCOM_EXPORT = WIDE_POINTERS ? "?g_hCom@@3PEAXEA" : "?g_hCom@@3PAXA";
constexpr const char* NSLA_EXPORT = "?g_nSla@@3EA";

struct Library {
#define TAVRIX_E2E_MEMBER(name) decltype(&::name) name = nullptr;
    TAVRIX_E2E_EXPORTS(TAVRIX_E2E_MEMBER)
#undef TAVRIX_E2E_MEMBER
    void** g_hCom = nullptr;
    unsigned char* g_nSla = nullptr;

    HMODULE module = nullptr;
    std::vector<std::string> missing;  // exports GetProcAddress did not find

    // Loads the DLL and resolves every export; true when all were found.
    bool load(const char* path);
    void* hcom() const {
        return *g_hCom;
    }
};

}  // namespace e2e

#endif
