// Whether a loaded module is the companion in the system folder, as the
// test programs under Wine see that folder.
#ifndef TAVRIX_TESTS_BRIDGE_SYSTEM_FOLDER_H
#define TAVRIX_TESTS_BRIDGE_SYSTEM_FOLDER_H

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <string>

inline std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

inline std::string module_path(HMODULE module) {
    if (!module) return "(none loaded)";
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
    return std::string(path, length < MAX_PATH ? length : 0);
}

// A 32-bit program on a 64-bit system may see its system folder under either
// name (system32, redirected, or syswow64); both are the system folder.
inline bool is_system_companion(HMODULE module) {
    if (!module) return false;
    const std::string path = lower(module_path(module));
    char folder[MAX_PATH];
    UINT length = GetSystemDirectoryA(folder, MAX_PATH);
    if (length > 0 && length < MAX_PATH && path == lower(std::string(folder, length) + "\\tavother.dll")) return true;
    length = GetSystemWow64DirectoryA(folder, MAX_PATH);
    return length > 0 && length < MAX_PATH && path == lower(std::string(folder, length) + "\\tavother.dll");
}

#endif
