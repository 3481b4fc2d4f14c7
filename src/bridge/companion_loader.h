// Finding the companion library tavother.dll for a bridge call (Windows only).
#ifndef TAVRIX_BRIDGE_COMPANION_LOADER_H
#define TAVRIX_BRIDGE_COMPANION_LOADER_H

#include <windows.h>

// Loads the companion afresh (never released): beside this DLL, else through
// the system's secure search, else as after_secure_search decides. The
// current directory is never searched. Null when it cannot be loaded.
HMODULE load_companion();

// What follows the secure search, given its module and, when it found none,
// GetLastError: its module; or, where the system refused the secure-search
// flag (ERROR_INVALID_PARAMETER: Windows before 8 without the update that
// adds it), the companion in the system folder by full path; else null.
HMODULE after_secure_search(HMODULE found, DWORD error);

#endif
