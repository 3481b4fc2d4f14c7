// Stop requests on Windows: Ctrl+C, Ctrl+Break and the console's closing
// set g_stop; the loop's wait wakes often enough to see it.
#include <windows.h>

#include "line_io.h"

namespace tavrix::sim {

namespace {
BOOL WINAPI on_console_event(DWORD) {
    g_stop = 1;
    return TRUE;
}
}  // namespace

void catch_stop_requests() { SetConsoleCtrlHandler(on_console_event, TRUE); }

}  // namespace tavrix::sim
