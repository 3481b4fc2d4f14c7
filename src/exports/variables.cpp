// The two exported variables. g_hCom holds the handle of the latest open
// attempt; g_nSla exists only as an export.
#include "link/link.h"

// The Linux library hides every symbol it does not mark; the DLL's .def file
// names these two.
#if defined(_WIN32)
#define TAVRIX_EXPORTED_DATA
#else
#define TAVRIX_EXPORTED_DATA __attribute__((visibility("default")))
#endif

TAVRIX_EXPORTED_DATA void* g_hCom = nullptr;
TAVRIX_EXPORTED_DATA unsigned char g_nSla = 0;
