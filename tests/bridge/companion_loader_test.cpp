// Drives the companion loader's step after the secure search, compiled from
// the DLL's own source, through each outcome that search can have. Wine
// accepts the secure-search flag, so the refusal that Windows Vista and 7
// give without the update that adds it is handed in as its error code. The
// first argument says whether the test put a companion in the system folder
// ("system") or not ("none"); either way one is planted in the current
// directory and must never be loaded.
#include <windows.h>

#include <cstdio>
#include <string>

#include "bridge/companion_loader.h"
#include "system_folder.h"

namespace {
int passed = 0, failed = 0;
void check(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    (ok ? passed : failed)++;
}

enum class Outcome { kept, system_companion, nothing };

struct Case {
    const char* name;
    bool found;  // the secure search found a module (this program stands for it)
    DWORD error;
    Outcome outcome;
};
}  // namespace

int main(int argc, char** argv) {
    const bool in_system_folder = argc > 1 && std::string(argv[1]) == "system";
    const Case cases[] = {
        {"a module the secure search found is kept", true, ERROR_SUCCESS, Outcome::kept},
        {in_system_folder ? "a refused secure-search flag loads the system folder's companion"
                          : "a refused secure-search flag with none in the system folder loads nothing",
         false, ERROR_INVALID_PARAMETER, in_system_folder ? Outcome::system_companion : Outcome::nothing},
        {"a companion the secure search did not find stays missing", false, ERROR_MOD_NOT_FOUND, Outcome::nothing},
        {"a companion the secure search could not load is not looked for again", false, ERROR_BAD_EXE_FORMAT,
         Outcome::nothing},
    };
    const HMODULE self = GetModuleHandleA(nullptr);
    for (const Case& c : cases) {
        check(GetModuleHandleA("tavother.dll") == nullptr, std::string(c.name) + ": no companion loaded before");
        const HMODULE result = after_secure_search(c.found ? self : nullptr, c.error);
        const HMODULE companion = GetModuleHandleA("tavother.dll");
        switch (c.outcome) {
            case Outcome::kept:
                check(result == self && companion == nullptr, std::string(c.name) + ", nothing else is loaded");
                break;
            case Outcome::system_companion:
                check(result != nullptr && result == companion && is_system_companion(result),
                      std::string(c.name) + ", not the current directory's: " + module_path(result));
                break;
            case Outcome::nothing:
                check(result == nullptr && companion == nullptr,
                      std::string(c.name) + ", the current directory's is not loaded");
                break;
        }
        if (companion) FreeLibrary(companion);  // the next case starts without one
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
