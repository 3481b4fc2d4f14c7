// Opening and closing the reader's serial port.
#include "link.h"
#include "link/arguments.h"
#include "link/call_cause.h"
#include "link/call_lock.h"
#include "link/frame_log.h"
#include "link/line_state.h"
#include "link/port_names.h"
#include "platform/low_latency.h"
#include "platform/network.h"
#include "tavrix.h"
#include "tavrix_frame_text.h"
#include "tavrix_protocol.h"

using namespace tavrix;

namespace {
// The handle value the library last closed. While g_hCom still holds it, the
// value is never given to the system again: Windows reuses handle values, and
// the library must not touch an object it did not open.
port_handle last_closed_handle = nullptr;
// The ports this library opened and has not closed, latest last. An open
// replaces g_hCom without closing what it held, and would leave that port
// out of every close's reach, locked for the life of the process; when
// g_hCom names no open port, the closers release the latest of these. A
// port variable can name a new device at each open, so the opens of one
// index can hold many; when the note is full, no further open is made.
port_handle held_ports[HELD_PORT_LIMIT];
uint32_t held_count = 0;

void note_held(port_handle port) { held_ports[held_count++] = port; }

void forget_held(port_handle port) {
    uint32_t kept = 0;
    for (uint32_t i = 0; i < held_count; ++i) {
        if (held_ports[i] != port) held_ports[kept++] = held_ports[i];
    }
    held_count = kept;
}
}  // namespace

void forget_port_state() {
    last_closed_handle = nullptr;
    held_count = 0;
}

bool port_is_usable(port_handle port) {
    return port != nullptr && port != PORT_INVALID_HANDLE && port != last_closed_handle;
}

namespace {

// "COM3 (/dev/ttyUSB0): " as a cause begins for a port's device.
TextBuffer* start_port_cause(int32_t index, const char* device_name) {
    TextBuffer* cause = start_cause();
    if (cause == nullptr) return nullptr;
    add_text(cause, "COM");
    add_decimal(cause, static_cast<uint32_t>(index) + 1);
    add_text(cause, " (");
    add_printable(cause, device_name);
    add_text(cause, "): ");
    return cause;
}

void note_port_cause(int32_t index, const char* device_name, const char* what, const char* reason) {
    TextBuffer* cause = start_port_cause(index, device_name);
    if (cause == nullptr) return;
    add_text(cause, what);
    if (reason != nullptr) {
        add_text(cause, ": ");
        add_text(cause, reason);
    }
}

void note_refused_name(int32_t index, const port_device& device) {
    TextBuffer* cause = start_cause();
    if (cause == nullptr) return;
    add_text(cause, "COM");
    add_decimal(cause, static_cast<uint32_t>(index) + 1);
    add_text(cause, ": ");
    add_text(cause, device.variable);
    if (device.value[0] == '\0') {
        add_text(cause, " is too long");
    } else {
        add_text(cause, "=\"");
        add_printable(cause, device.value);
        add_text(cause, "\" names no device this system opens");
    }
    add_text(cause, ": nothing opened");
}

void note_index_out_of_range(int32_t index) {
    TextBuffer* cause = start_cause();
    if (cause == nullptr) return;
    add_text(cause, "port index ");
    add_signed(cause, index);
    add_text(cause, " names no port: the library serves 0 to ");
    add_decimal(cause, PORT_COUNT - 1);
    add_text(cause, " (COM1 to COM");
    add_decimal(cause, PORT_COUNT);
    add_char(cause, ')');
}

}  // namespace

bool open_port(int32_t index) {
    reopen_log();
    if (static_cast<uint32_t>(index) >= tavrix::PORT_COUNT) {
        note_index_out_of_range(index);
        return false;
    }
    // A refused name fails like an index out of range: before any system
    // call, with g_hCom as it was.
    const port_device device = choose_port_device(index);
    log_port_device(index, device);
    if (device.choice == PORT_REFUSED) {
        note_refused_name(index, device);
        return false;
    }
    // Every handle must stay within a closer's reach: with the note full,
    // nothing is opened and g_hCom stays as it was.
    if (held_count == HELD_PORT_LIMIT) {
        const char* what = "not opened: the library holds as many open ports as it keeps track of; close one first";
        log_port_note(index, device.name, what, nullptr);
        note_port_cause(index, device.name, what, nullptr);
        return false;
    }
    last_closed_handle = nullptr;
    // A network endpoint is connected to, a device opened.
    network_endpoint endpoint;
    const bool network = parse_network_endpoint(device.name, &endpoint);
    g_hCom = network ? platform_open_network(&endpoint) : platform_open(device.name);
    char reason[SYSTEM_REASON_SIZE];
    if (g_hCom == PORT_INVALID_HANDLE) {
        if (network) {
            const char* why = network_failure_text(platform_network_failure());
            log_port_note(index, device.name, why, nullptr);
            note_port_cause(index, device.name, why, nullptr);
            return false;
        }
        platform_failure_reason(reason, sizeof reason);
        log_port_note(index, device.name, "does not open", reason);
        note_port_cause(index, device.name, reason, nullptr);
        return false;
    }
    note_held(g_hCom);
    if (!platform_configure_line(g_hCom)) {
        platform_failure_reason(reason, sizeof reason);
        log_port_note(index, device.name, "opened, but refused 9600 baud 8N1", reason);
        note_port_cause(index, device.name, "opened, but refused 9600 baud 8N1", reason);
        return false;
    }
    platform_set_immediate_reads(g_hCom);
    // Said where the driver has the setting; a pty's log stays as it was.
    const low_latency_outcome latency = platform_request_low_latency(g_hCom);
    if (latency != LOW_LATENCY_NOT_OFFERED) {
        log_port_note(index, device.name,
                         latency == LOW_LATENCY_GRANTED ? "opened with low latency: each byte is handed on at once"
                                                        : "opened without low latency: the driver refused it",
                         nullptr);
    }
    return true;
}

int32_t close_port() {
    char reason[SYSTEM_REASON_SIZE];
    if (port_is_usable(g_hCom)) {
        if (!platform_close(g_hCom)) {
            platform_failure_reason(reason, sizeof reason);
            note_system_cause("the system refused the close", reason);
            return RC_LINK;
        }
        last_closed_handle = g_hCom;
        forget_held(g_hCom);
        forget_line_of(g_hCom);
        return RC_OK;
    }
    // g_hCom names no open port: close the latest that an open cut off.
    if (held_count == 0) {
        note_cause("no port is open");
        return RC_LINK;
    }
    const port_handle cut_off = held_ports[held_count - 1];
    if (!platform_close(cut_off)) {
        platform_failure_reason(reason, sizeof reason);
        note_system_cause("the system refused the close", reason);
        return RC_LINK;
    }
    --held_count;
    forget_line_of(cut_off);
    return RC_OK;
}

extern "C" {

int32_t TAVRIX_CALL init_com(int32_t port_index) {
    RETURN_LOCKED(open_port(port_index) ? RC_OK : RC_LINK, "port %d", port_index);
}

int32_t TAVRIX_CALL ic_init(int32_t port_index16, int32_t) {
    RETURN_LOCKED(open_port(slot_low16(port_index16)) ? RC_DEVICE_OPEN : RC_LINK, "port %d", slot_low16(port_index16));
}

int32_t TAVRIX_CALL auto_init(int32_t port_index16, int32_t) {
    RETURN_LOCKED(open_port(slot_low16(port_index16)) ? RC_DEVICE_OPEN : RC_LINK, "port %d", slot_low16(port_index16));
}

int32_t TAVRIX_CALL close_com(void) { RETURN_LOCKED(close_port(), ""); }

int32_t TAVRIX_CALL ic_exit(int32_t) { RETURN_LOCKED(close_port(), ""); }

}  // extern "C"
