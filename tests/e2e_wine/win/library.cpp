/*
 * Loads the DLL at run time and fills the struct's function and variable pointers from its
 * exports. A name that isn't found is noted and the lookup goes on, so one run reports all of
 * them.
 */
#include "library.h"

namespace e2e {

namespace {
// Through void(*)(): the one function type a cast may pass through freely.
template <typename Pointer>
Pointer resolve(HMODULE module, const char* name, std::vector<std::string>& missing) {
    FARPROC address = GetProcAddress(module, name);
    if (address == nullptr) missing.push_back(name);
    return reinterpret_cast<Pointer>(reinterpret_cast<void (*)()>(address));
}
}  // namespace

bool Library::load(const char* path) {
    module = LoadLibraryA(path);
    if (module == nullptr) {
        missing.push_back(std::string("the library itself: ") + path);
        return false;
    }
// The member's own type picks the cast, so a name added to the export list needs no change here.
#define TAVRIX_E2E_RESOLVE(name) name = resolve<decltype(name)>(module, #name, missing);
    TAVRIX_E2E_EXPORTS(TAVRIX_E2E_RESOLVE)
#undef TAVRIX_E2E_RESOLVE
    g_hCom = reinterpret_cast<void**>(GetProcAddress(module, HCOM_EXPORT));
    if (g_hCom == nullptr) missing.push_back(HCOM_EXPORT);
    g_nSla = reinterpret_cast<unsigned char*>(GetProcAddress(module, NSLA_EXPORT));
    if (g_nSla == nullptr) missing.push_back(NSLA_EXPORT);
    return missing.empty();
}

}  // namespace e2e
