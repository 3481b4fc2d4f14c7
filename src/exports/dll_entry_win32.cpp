// The DLL's load entry point does nothing: loading opens nothing, and
// unloading leaves an open port to the host.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
