// A host with no C runtime, compiled as C++ for Microsoft's ABI and linked
// by a Microsoft-style linker (lld-link) against the SDK bundle's tavrix.lib:
// it shows that the import library serves that toolchain, functions and the
// two variables, which tavrix.h declares dllimport for Microsoft's compiler.
// Its only other imports are three kernel32 functions; it runs against a
// simulated reader on COM1 and its exit status is the number of failed
// checks.
#include "tavrix.h"

#if defined(_WIN64)
#define HOST_BITS "64-bit"
#else
#define HOST_BITS "32-bit"
#endif

extern "C" {
__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* data, unsigned long count,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) void __stdcall ExitProcess(unsigned int status);
}

namespace {

unsigned int failures;

void say(const char* text) {
    unsigned long length = 0, written = 0;
    while (text[length]) ++length;
    WriteFile(GetStdHandle(static_cast<unsigned long>(-11)), text, length, &written, nullptr);
}

void check(bool ok, const char* what) {
    say(ok ? "ok   " : "FAIL ");
    say(what);
    say("\n");
    if (!ok) ++failures;
}

bool same(const unsigned char* a, const char* b, int count) {
    for (int i = 0; i < count; ++i)
        if (a[i] != static_cast<unsigned char>(b[i])) return false;
    return true;
}

}  // namespace

// The entry point: no C runtime starts this program.
extern "C" void host_start() {
    void* const invalid = reinterpret_cast<void*>(static_cast<intptr_t>(-1));
    unsigned char text[18];
    say("no-CRT host, " HOST_BITS ", linked with lld-link against tavrix.lib\n");
    check(chk_baud(TAVRIX_DEVICE_HANDLE) == 9600, "chk_baud answers 9600");
    check(srd_ver(TAVRIX_DEVICE_HANDLE, 11, text) == RC_OK && same(text, "QX-MEM V1.0", 11),
          "srd_ver copies the version text");
    check(g_hCom == nullptr && g_nSla == 0, "g_hCom and g_nSla, imported as data, are null and 0 at load");
    check(init_com(8) == RC_LINK, "init_com(8), out of range, gives RC_LINK");
    check(init_com(0) == RC_OK, "init_com(0) opens COM1");
    void* const opened = g_hCom;
    check(opened != nullptr && opened != invalid, "g_hCom holds the open port's handle");
    check(inquire(0) == RC_INQUIRE_OK, "inquire: the reader answers");
    check(close_com() == RC_OK && g_hCom == opened, "close_com; g_hCom keeps the closed handle");
    ExitProcess(failures);
}
