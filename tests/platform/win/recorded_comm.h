// Forced ahead of the DLL's platform source in line_settings_test: the port
// state calls go to the test's recorder instead of the system, so that the
// settings a driver could hold (parity, which a pty cannot keep) are handed
// in and what the library writes back is seen whole.
#ifndef TAVRIX_TESTS_RECORDED_COMM_H
#define TAVRIX_TESTS_RECORDED_COMM_H

#include <windows.h>

BOOL recorded_get_comm_state(HANDLE port, LPDCB settings);
BOOL recorded_set_comm_state(HANDLE port, LPDCB settings);

#define GetCommState recorded_get_comm_state
#define SetCommState recorded_set_comm_state

#endif
