/* A host built from the SDK bundle alone, as a Windows developer builds it
 * with mingw: include/tavrix.h and the import library libtavrix.dll.a of one
 * arch, run beside that arch's tavrix.dll against a simulated reader with a
 * fresh 4442 card on COM1. It also reads the DLL's version resource, as
 * Explorer does, and compares it with the header's version. */
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "tavrix.h"

static int failures = 0;
static int passes = 0;

static void check(int ok, const char* what) {
    printf("%s %s\n", ok ? "ok  " : "FAIL", what);
    if (ok) {
        ++passes;
    } else {
        ++failures;
    }
}

/* The loaded tavrix.dll's version resource against the header's version. */
static void check_version_resource(HMODULE dll) {
    char path[MAX_PATH];
    DWORD ignored = 0;
    static char info[4096];
    VS_FIXEDFILEINFO* fixed = NULL;
    char* text = NULL;
    UINT length = 0;
    DWORD size;
    int read;
    if (GetModuleFileNameA(dll, path, MAX_PATH) == 0) {
        check(0, "the DLL's file name");
        return;
    }
    size = GetFileVersionInfoSizeA(path, &ignored);
    read = size > 0 && size <= sizeof info && GetFileVersionInfoA(path, 0, sizeof info, info);
    check(read, "the DLL has a version resource");
    if (!read) return;
    check(VerQueryValueA(info, "\\", (void**)&fixed, &length) && length >= sizeof *fixed &&
              fixed->dwFileVersionMS == (DWORD)MAKELONG(TAVRIX_VERSION_MINOR, TAVRIX_VERSION_MAJOR) &&
              fixed->dwFileVersionLS == (DWORD)MAKELONG(0, TAVRIX_VERSION_PATCH),
          "its file version is the header's TAVRIX_VERSION_MAJOR.MINOR.PATCH");
    check(VerQueryValueA(info, "\\StringFileInfo\\040904B0\\ProductVersion", (void**)&text, &length) &&
              strcmp(text, TAVRIX_VERSION_TEXT) == 0,
          "its product version text is TAVRIX_VERSION_TEXT");
}

int main(void) {
    const int wide = sizeof(void*) == 8;
    const char* hcom_name = wide ? "?g_hCom@@3PEAXEA" : "?g_hCom@@3PAXA";
    unsigned char header[4] = {0};
    const unsigned char fresh_4442[4] = {0xA2, 0x13, 0x10, 0x91};
    HMODULE dll;
    void** hcom;

    printf("SDK host, %d-bit, tavrix.h version %s\n", wide ? 64 : 32, TAVRIX_VERSION_TEXT);
    check(init_com(0) == RC_OK, "init_com(0) opens COM1");
    check(inquire(0) == RC_INQUIRE_OK, "inquire: the reader answers");
    check(power_on() == RC_OK && sele_card(CARD_4442) == RC_OK, "power_on, sele_card(CARD_4442)");
    check(rd_str(0, 0, 4, header) == RC_OK && memcmp(header, fresh_4442, 4) == 0,
          "rd_str reads the card's first 4 bytes, A2 13 10 91");

    dll = GetModuleHandleA("tavrix.dll");
    hcom = dll ? (void**)GetProcAddress(dll, hcom_name) : NULL;
    check(hcom != NULL && *hcom != NULL && *hcom != INVALID_HANDLE_VALUE, "g_hCom holds the open port's handle");
    check(power_off() == RC_OK && close_com() == RC_OK, "power_off, close_com");
    check(close_com() == RC_LINK, "a second close_com gives RC_LINK");
    if (dll) check_version_resource(dll);

    printf("%d passed, %d failed\n", passes, failures);
    return failures == 0 ? 0 : 1;
}
