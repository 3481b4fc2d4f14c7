/* A host with no C runtime, compiled for Microsoft's ABI and linked by a
 * Microsoft-style linker (lld-link) against the SDK bundle's tavrix.lib: it
 * shows that the import library serves that toolchain. Its only other
 * imports are three kernel32 functions; it runs against a simulated reader
 * on COM1 and its exit status is the number of failed checks. */
#include "tavrix.h"

#if defined(_WIN64)
#define HOST_BITS "64-bit"
#else
#define HOST_BITS "32-bit"
#endif

__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* data, unsigned long count,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) void __stdcall ExitProcess(unsigned int status);

static unsigned int failures;

static void say(const char* text) {
    unsigned long length = 0, written = 0;
    while (text[length]) ++length;
    WriteFile(GetStdHandle((unsigned long)-11), text, length, &written, 0);
}

static void check(int ok, const char* what) {
    say(ok ? "ok   " : "FAIL ");
    say(what);
    say("\n");
    if (!ok) ++failures;
}

static int same(const unsigned char* a, const char* b, int count) {
    int i;
    for (i = 0; i < count; ++i)
        if (a[i] != (unsigned char)b[i]) return 0;
    return 1;
}

/* The entry point: no C runtime starts this program. */
void host_start(void) {
    unsigned char text[18];
    say("no-CRT host, " HOST_BITS ", linked with lld-link against tavrix.lib\n");
    check(chk_baud(TAVRIX_DEVICE_HANDLE) == 9600, "chk_baud answers 9600");
    check(srd_ver(TAVRIX_DEVICE_HANDLE, 11, text) == RC_OK && same(text, "QX-MEM V1.0", 11),
          "srd_ver copies the version text");
    check(init_com(8) == RC_LINK, "init_com(8), out of range, gives RC_LINK");
    check(init_com(0) == RC_OK, "init_com(0) opens COM1");
    check(inquire(0) == RC_INQUIRE_OK, "inquire: the reader answers");
    check(close_com() == RC_OK, "close_com");
    ExitProcess(failures);
}
