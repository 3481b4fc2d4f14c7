// Opening and closing the reader's serial port.
#include "link.h"
#include "link/arguments.h"
#include "link/call_lock.h"
#include "tavrix.h"
#include "tavrix_protocol.h"

namespace {
// The handle value the library last closed. While g_hCom still holds it, the
// value is never given to the system again: Windows reuses handle values, and
// the library must not touch an object it did not open.
port_handle last_closed_handle = nullptr;
// The port this library opened and has not closed. A failed open replaces
// g_hCom and would leave that port out of every close's reach, locked for
// the life of the process; the closers release it from here instead.
port_handle held_port = nullptr;
}  // namespace

void forget_port_state() {
    last_closed_handle = nullptr;
    held_port = nullptr;
}

bool port_is_usable(port_handle port) {
    return port != nullptr && port != PORT_INVALID_HANDLE && port != last_closed_handle;
}

bool open_port(int32_t index) {
    if (static_cast<uint32_t>(index) >= tavrix::PORT_COUNT) return false;
    last_closed_handle = nullptr;
    g_hCom = platform_open(platform_port_name(index));
    if (g_hCom == PORT_INVALID_HANDLE) return false;
    held_port = g_hCom;
    if (!platform_configure_line(g_hCom)) return false;
    platform_set_immediate_reads(g_hCom);
    return true;
}

int32_t close_port() {
    if (port_is_usable(g_hCom)) {
        if (!platform_close(g_hCom)) return RC_LINK;
        last_closed_handle = g_hCom;
        if (held_port == g_hCom) held_port = nullptr;
        return RC_OK;
    }
    // g_hCom names no open port; one that a failed open cut off is closed.
    if (held_port == nullptr) return RC_LINK;
    if (!platform_close(held_port)) return RC_LINK;
    held_port = nullptr;
    return RC_OK;
}

extern "C" {

int32_t TAVRIX_CALL init_com(int32_t port_index) { RETURN_LOCKED(open_port(port_index) ? RC_OK : RC_LINK); }

int32_t TAVRIX_CALL ic_init(int32_t port_index16, int32_t) {
    RETURN_LOCKED(open_port(slot_low16(port_index16)) ? RC_DEVICE_OPEN : RC_LINK);
}

int32_t TAVRIX_CALL auto_init(int32_t port_index16, int32_t) {
    RETURN_LOCKED(open_port(slot_low16(port_index16)) ? RC_DEVICE_OPEN : RC_LINK);
}

int32_t TAVRIX_CALL close_com(void) { RETURN_LOCKED(close_port()); }

int32_t TAVRIX_CALL ic_exit(int32_t) { RETURN_LOCKED(close_port()); }

}  // extern "C"
