// Forced ahead of the companion loader's source in system_folder_path_test:
// the system folder is whatever the test hands in, and a load is recorded
// instead of made, because Wine's system folder cannot be moved to a path
// of the lengths where the companion's path stops fitting MAX_PATH.
#ifndef TAVRIX_TESTS_BRIDGE_RECORDED_LOADS_H
#define TAVRIX_TESTS_BRIDGE_RECORDED_LOADS_H

#include <windows.h>

UINT faked_get_system_directory(LPSTR buffer, UINT size);
HMODULE recorded_load_library_ex(LPCSTR path, HANDLE file, DWORD flags);

#define GetSystemDirectoryA faked_get_system_directory
#define LoadLibraryExA recorded_load_library_ex

#endif
