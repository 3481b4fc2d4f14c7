// No companion exists off Windows: every bridge call finds no entry and
// reports that nothing was called.
#include "bridge/companion_entry.h"

void* companion_entry(const char*) { return nullptr; }
