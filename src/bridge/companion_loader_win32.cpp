// The places the companion library is loaded from, in order, by full path or
// by a search that leaves the current directory out.
#include "bridge/companion_loader.h"

#include "bridge/companion_entry.h"

namespace {

const char companion[] = "tavother.dll";

// Puts the companion's name, with its terminator, at path[end] when it fits.
bool put_companion_name(char (&path)[MAX_PATH], DWORD end) {
    if (end > MAX_PATH - sizeof companion) return false;
    for (DWORD i = 0; i < sizeof companion; ++i) path[end + i] = companion[i];
    return true;
}

// Altered search path: the companion's own imports are looked for in its
// folder first.
HMODULE load_by_full_path(const char* path) { return LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH); }

HMODULE load_beside_this_dll() {
    HMODULE self = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(&load_companion), &self))
        return nullptr;
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(self, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return nullptr;  // none, or cut short
    DWORD slash = length;
    while (slash > 0 && path[slash - 1] != '\\' && path[slash - 1] != '/') --slash;
    if (slash == 0 || !put_companion_name(path, slash)) return nullptr;
    return load_by_full_path(path);
}

HMODULE load_from_system_folder() {
    char path[MAX_PATH];
    const UINT length = GetSystemDirectoryA(path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return nullptr;  // failed, or would not fit
    path[length] = '\\';
    if (!put_companion_name(path, length + 1)) return nullptr;
    return load_by_full_path(path);
}

}  // namespace

HMODULE after_secure_search(HMODULE found, DWORD error) {
    if (found) return found;
    if (error != ERROR_INVALID_PARAMETER) return nullptr;
    return load_from_system_folder();
}

HMODULE load_companion() {
    if (HMODULE beside = load_beside_this_dll()) return beside;
    HMODULE found = LoadLibraryExA(companion, nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    const DWORD error = found ? ERROR_SUCCESS : GetLastError();
    return after_secure_search(found, error);
}

void* companion_entry(const char* name) {
    HMODULE module = load_companion();
    if (!module) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(module, name));
}
