// The two exported variables. g_hCom holds the handle of the latest open
// attempt; g_nSla exists only as an export. The DLL's .def file names them;
// on Linux the header's declarations make them visible.
#include "link/link.h"
#include "tavrix.h"

void* g_hCom = nullptr;
unsigned char g_nSla = 0;
