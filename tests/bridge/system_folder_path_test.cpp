// The companion loader's last step, the system folder by full path, compiled
// from the DLL's own source with GetSystemDirectoryA answering as each row
// says and LoadLibraryExA recorded (recorded_loads.h). The companion's path,
// the folder, a backslash and "tavother.dll" with its terminator, must fit
// MAX_PATH; else nothing is loaded, and nothing is written past the buffer.
// The loader's source is built with its array indexes checked, so a write
// past the path's buffer traps; the handler below names the row it hit.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bridge/companion_loader.h"

namespace {
int passed = 0, failed = 0;
void check(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    (ok ? passed : failed)++;
}

const char name_in_folder[] = "\\tavother.dll";
const UINT longest_folder = MAX_PATH - sizeof name_in_folder;  // 246: the path is 259 characters
const HMODULE loaded_companion = reinterpret_cast<HMODULE>(0x7A570000);

struct Row {
    const char* name;
    UINT answer;  // what GetSystemDirectoryA returns
    bool loads;
};

// The system's answer: a folder of `answer` characters with its terminator
// where it fits `size`; else (0: failed; `size` or more: the size it needs)
// the buffer left full of characters with no terminator.
UINT answer = 0;
int loads = 0;
std::string load_path;
DWORD load_flags = 0;
const char* current_row = "";

std::string folder_of(UINT length) {
    std::string text = "C:\\";
    while (text.size() < length) text += static_cast<char>('a' + (text.size() - 3) % 26);
    return text.substr(0, length);
}

LONG CALLBACK report_trap(EXCEPTION_POINTERS* exception) {
    if (exception->ExceptionRecord->ExceptionCode != EXCEPTION_ILLEGAL_INSTRUCTION) return EXCEPTION_CONTINUE_SEARCH;
    check(false, std::string(current_row) + ": the loader wrote past the path's buffer");
    std::printf("%d passed, %d failed (stopped)\n", passed, failed);
    std::fflush(stdout);
    ExitProcess(1);
}
}  // namespace

UINT faked_get_system_directory(LPSTR buffer, UINT size) {
    if (answer > 0 && answer < size) {
        const std::string folder = folder_of(answer);
        std::memcpy(buffer, folder.c_str(), answer + 1);
    } else {
        std::memset(buffer, 'x', size);
    }
    return answer;
}

HMODULE recorded_load_library_ex(LPCSTR path, HANDLE, DWORD flags) {
    ++loads;
    // Read no further than the loader's buffer: a path without its
    // terminator inside it shows as MAX_PATH characters.
    load_path.assign(path, strnlen(path, MAX_PATH));
    load_flags = flags;
    return loaded_companion;
}

int main() {
    AddVectoredExceptionHandler(1, report_trap);
    const Row rows[] = {
        {"a short system folder", 19, true},
        {"the longest folder that leaves room for the name (a path of 259 characters)", longest_folder, true},
        {"a folder one character too long for the name", longest_folder + 1, false},
        {"a folder that fills the buffer with its terminator (MAX_PATH - 1)", MAX_PATH - 1, false},
        {"a length of MAX_PATH, with no room for its terminator", MAX_PATH, false},
        {"the size a folder of MAX_PATH characters needs (MAX_PATH + 1)", MAX_PATH + 1, false},
        {"the size a long folder needs", 1000, false},
        {"no system folder (0)", 0, false},
    };
    for (const Row& row : rows) {
        current_row = row.name;
        answer = row.answer;
        loads = 0;
        load_path.clear();
        load_flags = 0;
        const std::string with = std::string(" (") + row.name + ")";
        // The step taken where the system refuses the secure-search flag.
        const HMODULE result = after_secure_search(nullptr, ERROR_INVALID_PARAMETER);
        const std::string seen = ": " + std::to_string(loads) + " loads, the last of " +
                                 std::to_string(load_path.size()) + " characters: " + load_path;
        if (row.loads) {
            const bool whole = loads == 1 && load_path == folder_of(row.answer) + name_in_folder;
            check(whole, "the companion is loaded once by its whole path" + with + (whole ? "" : seen));
            check(load_flags == LOAD_WITH_ALTERED_SEARCH_PATH, "its own imports are looked for in its folder" + with);
            check(result == loaded_companion, "the loaded companion is handed back" + with);
        } else {
            check(loads == 0, "nothing is loaded" + with + (loads == 0 ? "" : seen));
            check(result == nullptr, "no companion is handed back" + with);
        }
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
