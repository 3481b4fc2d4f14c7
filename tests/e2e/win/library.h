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
    X(turn_off)
// clang-format on

// The C++ names under which the variables are exported.
constexpr const char* HCOM_EXPORT = "?g_hCom@@3PAXA";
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
