// The two exported variables. g_hCom holds the handle of the latest open
// attempt; g_nSla exists only as an export.
#include "link/link.h"

void* g_hCom = nullptr;
unsigned char g_nSla = 0;
