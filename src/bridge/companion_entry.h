// The one thing the bridge calls ask of the companion library tavother.dll.
// Two implementations, chosen at link time: the Windows loader
// (companion_loader_win32.cpp) and, where no companion exists,
// companion_loader_none.cpp.
#ifndef TAVRIX_BRIDGE_COMPANION_ENTRY_H
#define TAVRIX_BRIDGE_COMPANION_ENTRY_H

// The companion's entry of that name, loaded afresh and never released;
// null when the companion cannot be loaded or lacks the entry.
void* companion_entry(const char* name);

#endif
