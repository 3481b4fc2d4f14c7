// The platform seam: the few serial-port and clock operations the reader link
// needs. One implementation is linked in: Win32 in the DLL, POSIX on Linux,
// a scripted fake in the unit tests.
#ifndef TAVRIX_PLATFORM_PLATFORM_H
#define TAVRIX_PLATFORM_PLATFORM_H

#include <stdint.h>

// An opaque port handle; the value the system handed out, stored in g_hCom.
typedef void* port_handle;

// What the system gives for an open that failed (Windows' INVALID_HANDLE_VALUE).
#define PORT_INVALID_HANDLE ((port_handle)(intptr_t)-1)

enum port_read_outcome {
    PORT_READ_NOTHING = 0,  // nothing buffered
    PORT_READ_BYTE = 1,     // one byte stored
    PORT_READ_FAILED = 2    // the system reported a failed read
};

// Opens the device exclusively for reading and writing; PORT_INVALID_HANDLE
// when it is absent or held.
port_handle platform_open(const char* device_name);

// Sets 9600 baud, 8 data bits, no parity, one stop bit, keeps every other
// setting of the driver. False when the settings could not be read or written.
bool platform_configure_line(port_handle port);

// Makes reads return at once with whatever is buffered. Its outcome is not
// examined by the library.
void platform_set_immediate_reads(port_handle port);

// One non-blocking read of at most one byte. While waiting for a reply the
// caller allows the platform to idle briefly (at most a millisecond) when
// nothing is buffered; the drain before a request does not.
port_read_outcome platform_read_byte(port_handle port, uint8_t* destination, bool may_idle);

// Writes the whole frame in one call; false when the system refused.
bool platform_write(port_handle port, const uint8_t* bytes, uint32_t count);

// Clears the port's error state after a failed read or write.
void platform_clear_error(port_handle port);

// Closes the handle; false when the system refused.
bool platform_close(port_handle port);

// A millisecond counter that wraps at 2^32.
uint32_t platform_ticks(void);

// The library's one process-wide lock, held for the whole of every exported
// call that uses the port, so that two threads never interleave frames. The
// thread that holds it may take it again (an export built on another) and
// releases it as often as it took it. It needs no setup by the host.
void platform_lock(void);
void platform_unlock(void);

// The system name of port index 0 to 7 ("COM1" to "COM8" on Windows).
const char* platform_port_name(int32_t index);

#endif
