// The DLL's load entry point: loading opens nothing, and unloading leaves
// an open port to the host. A thread that ends gives back its block
// (platform_thread_block).
#include <windows.h>

void platform_thread_ended(void);

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_THREAD_DETACH) platform_thread_ended();
    return TRUE;
}
