// The platform seam: the few serial-port, clock, environment and log
// operations the reader link needs. One implementation is linked in: Win32
// in the DLL, POSIX on Linux, a scripted fake in the unit tests.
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

// Why this thread's latest platform_open, platform_configure_line,
// platform_write or platform_close failed, in the system's words with its
// error number ("permission denied (errno 13)", "Access is denied. (error
// 5)"); terminated, cut to size. Asked right after the failure.
void platform_failure_reason(char* reason, uint32_t size);

// A millisecond counter that wraps at 2^32.
uint32_t platform_ticks(void);

// The library's one process-wide lock, held for the whole of every exported
// call that uses the port, so that two threads never interleave frames;
// callers are served in the order they came. It is not re-entrant: the
// thread that holds it never takes it again (no export calls another), and
// a second take would wait for good. It needs no setup by the host.
void platform_lock(void);
void platform_unlock(void);

// The built-in system name of port index 0 to 7 ("COM1" to "COM8" on
// Windows, the build's stem and 0 to 7 on Linux).
const char* platform_port_name(int32_t index);

// How a port variable's value names a device here (src/link/port_names.h
// has the rules of each).
enum port_naming {
    PORT_NAMING_WINDOWS = 0,  // COMn, or a name starting \\.\ as it is
    PORT_NAMING_POSIX = 1     // an absolute path
};
port_naming platform_port_naming(void);

enum setting_outcome {
    SETTING_UNSET = 0,    // not set, or set to nothing
    SETTING_READ = 1,     // copied, with its terminator
    SETTING_TOO_LONG = 2  // set, but it and its terminator exceed the buffer
};

// The environment variable's value. On Linux it is read with
// secure_getenv, so that a program running with raised privileges sees none.
setting_outcome platform_setting(const char* name, char* value, uint32_t size);

// The frame log's destination: a file opened for appending or, for the
// target "stderr", a handle of its own on the standard error. A file is
// never reached through a symbolic link: a missing one is created for its
// owner alone, an existing one is taken only when it is a regular file of
// this user that nobody else may read or write (on Windows: no reparse
// point, no directory, a disk file). LOG_SINK_NONE when it cannot be opened,
// with why in reason (the system's words where it refused; terminated, cut
// to reason_size). The open never waits (a pipe without a reader fails).
typedef void* log_sink;
#define LOG_SINK_NONE ((log_sink)0)
log_sink platform_log_open(const char* target, char* reason, uint32_t reason_size);

// One line on the process's standard error, for what the log itself cannot
// say (that it did not open): one write, its failure let go; nothing when
// the process has no standard error.
void platform_report(const char* text, uint32_t count);

// Writes the text in one call; false when the system refused. The sink is
// the library's own, so a failed write touches nothing else.
bool platform_log_write(log_sink sink, const char* text, uint32_t count);
void platform_log_close(log_sink sink);

// The calling thread's own block of THREAD_BLOCK_SIZE bytes, aligned for
// any scalar, zero at the thread's first call and kept until the thread
// ends (the library keeps why the thread's latest call failed in it). Null
// when the platform keeps as many threads' blocks as it has room for.
constexpr uint32_t THREAD_BLOCK_SIZE = 1024;
void* platform_thread_block(void);

// The ids the log writes on each line.
uint32_t platform_process_id(void);
uint32_t platform_thread_id(void);

#endif
