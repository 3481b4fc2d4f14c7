// Opening and closing the reader's serial port.
#include "link.h"
#include "link/arguments.h"
#include "tavrix.h"

namespace {
// The handle value the library last closed. While g_hCom still holds it, the
// value is never given to the system again: Windows reuses handle values, and
// the library must not touch an object it did not open.
port_handle last_closed_handle = nullptr;
}  // namespace

bool port_is_usable(port_handle port) {
    return port != nullptr && port != PORT_INVALID_HANDLE && port != last_closed_handle;
}

bool open_port(int32_t index) {
    if (static_cast<uint32_t>(index) > 7) return false;
    last_closed_handle = nullptr;
    g_hCom = platform_open(platform_port_name(index));
    if (g_hCom == PORT_INVALID_HANDLE) return false;
    if (!platform_configure_line(g_hCom)) return false;
    platform_set_immediate_reads(g_hCom);
    return true;
}

int32_t close_port() {
    if (!port_is_usable(g_hCom)) return RC_LINK;
    if (!platform_close(g_hCom)) return RC_LINK;
    last_closed_handle = g_hCom;
    return RC_OK;
}

extern "C" {

int32_t TAVRIX_CALL init_com(int32_t port_index) { return open_port(port_index) ? RC_OK : RC_LINK; }

int32_t TAVRIX_CALL ic_init(int32_t port_index16, int32_t) {
    return open_port(slot_low16(port_index16)) ? RC_DEVICE_OPEN : RC_LINK;
}

int32_t TAVRIX_CALL auto_init(int32_t port_index16, int32_t) {
    return open_port(slot_low16(port_index16)) ? RC_DEVICE_OPEN : RC_LINK;
}

int32_t TAVRIX_CALL close_com(void) { return close_port(); }

int32_t TAVRIX_CALL ic_exit(int32_t) { return close_port(); }

}  // extern "C"
