// Calls every bridge export of tavrix.dll through a pointer of its exact
// prototype and checks what the companion received. The first argument says
// which companion the test folder holds: "full", "partial" (no asc_asc),
// "none" (one planted only in the current directory) or "system" (none
// beside the DLL, one in the system folder and one in the current directory).
// The "apart" kinds keep tavrix.dll and its companion in a folder of their
// own, not the program's, which this program makes and loads tavrix.dll
// from by full path: "apart" a short one, "apart-longest" one where the
// companion's path is the longest a path may be (MAX_PATH - 1 characters),
// "apart-too-long" one a character longer, where the companion beside
// tavrix.dll is out of the loader's reach and so nothing is loaded, and
// "apart-beyond" one where tavrix.dll's own path is longer than MAX_PATH
// (made and loaded as a \\?\ path): the loader, told its own path only
// cut short, loads nothing, not even a copy in the folder that the cut path
// seems to end in.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "system_folder.h"
#include "tavrix.h"

namespace {
int passed = 0, failed = 0;
void check(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    (ok ? passed : failed)++;
}

HMODULE library;

// The wide form of an ASCII path: the A calls take no path beyond MAX_PATH.
std::wstring wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

std::string folder_of(const std::string& path) { return path.substr(0, path.find_last_of("\\/")); }

// Makes a folder beside this program's whose tavother.dll path is
// companion_path_length characters long (0: a short one), copies tavrix.dll
// and the companion there from ..\store, and returns the folder ("" when
// it could not be made).
std::string make_apart_folder(size_t companion_path_length) {
    char self[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return "";
    const std::string app = folder_of(std::string(self, length));
    const std::string work = folder_of(app);
    const std::string base = work + "\\lib";
    const size_t tail = std::strlen("\\tavother.dll");
    if (companion_path_length != 0 && companion_path_length < base.size() + tail) return "";
    // Padded to the length wanted, in names of at most 200 characters (a
    // name may have 255), each folder made in turn; a path longer than a
    // plain one may be is made and used as a \\?\ path.
    const std::string prefix = companion_path_length > MAX_PATH ? "\\\\?\\" : "";
    std::string folder = base;
    size_t padding = companion_path_length == 0 ? 0 : companion_path_length - tail - base.size();
    for (size_t name = 0; padding > 0; --padding, ++name) {
        const bool new_name = name == 200 && padding > 1;
        folder += new_name ? '\\' : 'x';
        if (new_name) name = 0;
    }
    for (size_t end = folder.find('\\', base.size());; end = folder.find('\\', end + 1)) {
        const std::wstring step = wide(prefix + folder.substr(0, end));
        if (!CreateDirectoryW(step.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return "";
        if (end == std::string::npos) break;
    }
    const std::string from = work + "\\store\\";
    if (!prefix.empty()) {
        // The folder that tavrix.dll's path cut to MAX_PATH seems to end in
        // gets a companion of its own, which must never be loaded.
        const std::string cut_folder = folder_of((folder + "\\tavrix.dll").substr(0, MAX_PATH));
        if (!CopyFileW(wide(from + "tavother.dll").c_str(), wide(prefix + cut_folder + "\\tavother.dll").c_str(),
                       FALSE))
            return "";
    }
    folder = prefix + folder;
    for (const char* file : {"tavrix.dll", "tavother.dll"}) {
        if (!CopyFileW(wide(from + file).c_str(), wide(folder + "\\" + file).c_str(), FALSE)) return "";
    }
    return folder;
}

template <typename F>
F entry(const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

// Pointer arguments: in a 64-bit build each carries high bits too, which a
// bridge that cut pointers to 32 bits would lose. w(x) is the value the
// companion must see for v(x).
constexpr uint64_t HIGH = sizeof(void*) == 8 ? 0xA5C3000000000000u : 0;
constexpr uint64_t w(uint64_t x) { return x | HIGH; }
void* v(uint64_t x) { return reinterpret_cast<void*>(static_cast<uintptr_t>(w(x))); }

struct Call {
    const char* name;
    int32_t (*invoke)();
    std::vector<uint64_t> expected;  // what the companion must see, in order
};
}  // namespace

int main(int argc, char** argv) {
    const std::string kind = argc > 1 ? argv[1] : "full";
    const bool apart = kind.rfind("apart", 0) == 0;
    std::string apart_folder;
    if (apart) {
        apart_folder = make_apart_folder(kind == "apart"           ? 0
                                         : kind == "apart-longest" ? MAX_PATH - 1
                                         : kind == "apart-beyond"  ? MAX_PATH + 40
                                                                   : MAX_PATH);
        check(!apart_folder.empty(), "a folder of its own for tavrix.dll and the companion: " + apart_folder);
        if (apart_folder.empty()) return 1;
        library = LoadLibraryW(wide(apart_folder + "\\tavrix.dll").c_str());
    } else {
        library = LoadLibraryA("tavrix.dll");
    }
    check(library != nullptr, "tavrix.dll loads");
    if (!library) return 1;

    // 65538 stands in every 16-bit place: only its low half, 2, may arrive.
    const std::vector<Call> calls = {
        {"ic_encrypt", [] { return entry<decltype(&ic_encrypt)>("ic_encrypt")(v(0x11), v(0x22), 65538, v(0x44)); },
         {w(0x11), w(0x22), 2, w(0x44)}},
        {"ic_decrypt", [] { return entry<decltype(&ic_decrypt)>("ic_decrypt")(v(1), v(2), -1, v(4)); },
         {w(1), w(2), 0xFFFFFFFF, w(4)}},
        {"DES_Encrypt",
         [] { return entry<decltype(&DES_Encrypt)>("DES_Encrypt")(v(0xA1), 65538, v(0xA3), v(0xA4), v(0xA5)); },
         {w(0xA1), 2, w(0xA3), w(0xA4), w(0xA5)}},
        {"DES_Decrypt",
         [] { return entry<decltype(&DES_Decrypt)>("DES_Decrypt")(v(0xB1), 0x7FFF, v(0xB3), v(0xB4), v(0xB5)); },
         {w(0xB1), 0x7FFF, w(0xB3), w(0xB4), w(0xB5)}},
        {"lib_ver", [] { return entry<decltype(&lib_ver)>("lib_ver")(v(0xDEADBEEF)); }, {w(0xDEADBEEF)}},
        {"asc_hex", [] { return entry<decltype(&asc_hex)>("asc_hex")(v(5), v(6), v(7)); }, {w(5), w(6), w(7)}},
        {"hex_asc", [] { return entry<decltype(&hex_asc)>("hex_asc")(v(8), v(9), v(10)); }, {w(8), w(9), w(10)}},
        {"asc_asc", [] { return entry<decltype(&asc_asc)>("asc_asc")(v(11), v(12), v(13)); }, {w(11), w(12), w(13)}},
        {"short_uchar", [] { return entry<decltype(&short_uchar)>("short_uchar")(65538, v(0xC2)); }, {2, w(0xC2)}},
        {"float_uchar", [] { return entry<decltype(&float_uchar)>("float_uchar")(v(0x3F800000), v(3)); },
         {w(0x3F800000), w(3)}},
        {"uchar_float", [] { return entry<decltype(&uchar_float)>("uchar_float")(v(0x10001), v(4)); },
         {w(0x10001), w(4)}},
        {"uchar_short", [] { return entry<decltype(&uchar_short)>("uchar_short")(v(21), v(22)); }, {w(21), w(22)}},
        {"long_uchar", [] { return entry<decltype(&long_uchar)>("long_uchar")(v(0x80000000), v(23)); },
         {w(0x80000000), w(23)}},
        {"uchar_long", [] { return entry<decltype(&uchar_long)>("uchar_long")(v(24), v(0xFFFFFFFF)); },
         {w(24), w(0xFFFFFFFF)}},
    };

    using LastCall = int32_t(__stdcall*)(char*, uint64_t*);
    for (const Call& call : calls) {
        check(entry<void*>(call.name) != nullptr, std::string(call.name) + " is exported");
        const int32_t rc = call.invoke();
        // The companion was loaded by the bridge, so it is in the process now.
        HMODULE companion = GetModuleHandleA("tavother.dll");
        char name[32] = {};
        uint64_t args[6] = {};
        int count = 0;
        if (companion) {
            auto last = reinterpret_cast<LastCall>(reinterpret_cast<void*>(GetProcAddress(companion, "companion_last_call")));
            count = last(name, args);
        }
        const bool reachable = kind == "full" || kind == "system" || kind == "apart" || kind == "apart-longest" ||
                               (kind == "partial" && std::strcmp(call.name, "asc_asc") != 0);
        if (reachable) {
            check(rc == 0, std::string(call.name) + " returns 0, not the companion's 77");
            bool same = std::strcmp(name, call.name) == 0 && count == static_cast<int>(call.expected.size());
            for (int i = 0; same && i < count; ++i) same = args[i] == call.expected[i];
            check(same, std::string(call.name) + " passes its arguments in order, pointers whole, 16-bit ones cut");
        } else {
            check(rc == RC_LINK, std::string(call.name) + " reports 4 when its entry cannot be reached");
            check(count == 0, std::string(call.name) + " called nothing");
        }
    }
    if (kind == "apart" || kind == "apart-longest") {
        const HMODULE companion = GetModuleHandleA("tavother.dll");
        check(lower(module_path(companion)) == lower(apart_folder + "\\tavother.dll"),
              "the companion came from beside tavrix.dll: " + module_path(companion));
    }
    if (kind == "none" || kind == "apart-too-long" || kind == "apart-beyond") {
        check(GetModuleHandleA("tavother.dll") == nullptr,
              "no companion was loaded: " + module_path(GetModuleHandleA("tavother.dll")));
    }
    if (kind == "system") {
        const HMODULE companion = GetModuleHandleA("tavother.dll");
        check(is_system_companion(companion),
              "the companion came from the system folder, not the current directory: " + module_path(companion));
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
