// The platform seam on Windows: the serial port through the Win32 API.
#include <windows.h>

#include "platform/low_latency.h"
#include "platform/network_port.h"
#include "platform/platform.h"
#include "tavrix_protocol.h"

port_handle platform_open(const char* device_name) {
    // Share mode 0: a port held by anyone, this library included, fails.
    return CreateFileA(device_name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                       nullptr);
}

bool platform_configure_line(port_handle port) {
    if (is_network_port(port)) return true;  // the far end's line; rfc2217:// set it at connect
    DCB settings;
    ZeroMemory(&settings, sizeof settings);
    settings.DCBlength = sizeof settings;
    if (!GetCommState(port, &settings)) return false;
    // Only the line format changes; flow control and the rest stay the driver's.
    settings.BaudRate = tavrix::LINE_BAUD;
    settings.ByteSize = 8;
    settings.Parity = NOPARITY;
    settings.StopBits = ONESTOPBIT;
    return SetCommState(port, &settings) != 0;
}

void platform_set_immediate_reads(port_handle port) {
    if (is_network_port(port)) return;
    COMMTIMEOUTS timeouts;
    ZeroMemory(&timeouts, sizeof timeouts);
    timeouts.ReadIntervalTimeout = MAXDWORD;
    SetCommTimeouts(port, &timeouts);
}

port_read_outcome platform_read_byte(port_handle port, uint8_t* destination, bool may_idle) {
    if (is_network_port(port)) return network_read_byte(port, destination, may_idle);
    DWORD count = 0;
    if (!ReadFile(port, destination, 1, &count, nullptr)) return PORT_READ_FAILED;
    return count == 1 ? PORT_READ_BYTE : PORT_READ_NOTHING;
}

bool platform_write(port_handle port, const uint8_t* bytes, uint32_t count) {
    if (is_network_port(port)) {
        // The system's words for each: Winsock's own error is already the thread's last.
        switch (network_write(port, bytes, count)) {
            case NET_SENT: return true;
            case NET_SEND_FAILED: return false;
            case NET_SEND_STALLED: SetLastError(ERROR_TIMEOUT); return false;
            case NET_SEND_CLOSED: break;
        }
        SetLastError(ERROR_GRACEFUL_DISCONNECT);
        return false;
    }
    DWORD written = 0;
    return WriteFile(port, bytes, count, &written, nullptr) != 0;
}

void platform_clear_error(port_handle port) {
    if (is_network_port(port)) return;
    DWORD errors = 0;
    ClearCommError(port, &errors, nullptr);
}

bool platform_close(port_handle port) {
    if (is_network_port(port)) return network_close(port);
    return CloseHandle(port) != 0;
}

namespace {

void set_reason(char* reason, uint32_t size, const char* words) {
    if (size == 0) return;
    uint32_t length = 0;
    for (; words[length] != '\0' && length + 1 < size; ++length) reason[length] = words[length];
    reason[length] = '\0';
}

// The system's words for error, without their line break.
void set_system_reason(char* reason, uint32_t size, DWORD error) {
    if (size == 0) return;
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                  reason, size, nullptr);
    while (length > 0 && (reason[length - 1] == '\n' || reason[length - 1] == '\r' || reason[length - 1] == ' ')) {
        --length;
    }
    if (length == 0) {
        set_reason(reason, size, "the system refused it");
        return;
    }
    reason[length] = '\0';
}

}  // namespace

void platform_failure_reason(char* reason, uint32_t size) {
    // The port calls fail with the thread's last error set, and this is
    // asked before any other system call.
    const DWORD error = GetLastError();
    if (size == 0) return;
    set_system_reason(reason, size, error);
    uint32_t length = 0;
    while (reason[length] != '\0') ++length;
    // " (error N)": the number, the part a program may read.
    char number[24] = " (error ";
    uint32_t at = 8;
    char digits[10];
    uint32_t count = 0;
    DWORD rest = error;
    do {
        digits[count++] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    while (count > 0) number[at++] = digits[--count];
    number[at++] = ')';
    number[at] = '\0';
    for (uint32_t i = 0; number[i] != '\0' && length + 1 < size; ++i) reason[length++] = number[i];
    reason[length] = '\0';
}

uint32_t platform_ticks(void) { return GetTickCount(); }

namespace {
// A ticket lock, first come first served: each caller draws the next ticket
// and waits until it is served, so a thread that loops calls cannot keep
// another's call waiting behind its own (a slim lock alone lets the thread
// that releases it take it again at once). The slim lock guards only the
// two counters; both it and the condition variable are ready from load on
// without any call. No export calls another, so the holder never takes it
// again (it would wait for good).
SRWLOCK ticket_guard = SRWLOCK_INIT;
CONDITION_VARIABLE ticket_served = CONDITION_VARIABLE_INIT;
ULONG next_ticket = 0;
ULONG serving_ticket = 0;
}  // namespace

void platform_lock(void) {
    AcquireSRWLockExclusive(&ticket_guard);
    const ULONG ticket = next_ticket++;
    while (serving_ticket != ticket) SleepConditionVariableSRW(&ticket_served, &ticket_guard, INFINITE, 0);
    ReleaseSRWLockExclusive(&ticket_guard);
}

void platform_unlock(void) {
    AcquireSRWLockExclusive(&ticket_guard);
    ++serving_ticket;
    ReleaseSRWLockExclusive(&ticket_guard);
    // Every waiter looks: only the one holding the next ticket goes on.
    WakeAllConditionVariable(&ticket_served);
}

namespace {
// Each thread's block, in a fixed table: a slot is taken at a thread's first
// call and given back when the thread ends (DllMain's thread detach). The
// compiler's thread-local storage would bring its threads runtime along.
constexpr uint32_t THREAD_SLOTS = 64;
struct ThreadSlot {
    DWORD thread;
    bool taken;
    alignas(8) unsigned char block[THREAD_BLOCK_SIZE];
};
ThreadSlot thread_slots[THREAD_SLOTS];
SRWLOCK slot_guard = SRWLOCK_INIT;
}  // namespace

void* platform_thread_block(void) {
    const DWORD thread = GetCurrentThreadId();
    AcquireSRWLockExclusive(&slot_guard);
    ThreadSlot* own = nullptr;
    ThreadSlot* free_slot = nullptr;
    for (ThreadSlot& slot : thread_slots) {
        if (slot.taken && slot.thread == thread) own = &slot;
        if (!slot.taken && free_slot == nullptr) free_slot = &slot;
    }
    if (own == nullptr && free_slot != nullptr) {
        own = free_slot;
        own->taken = true;
        own->thread = thread;
        SecureZeroMemory(own->block, sizeof own->block);
    }
    ReleaseSRWLockExclusive(&slot_guard);
    return own == nullptr ? nullptr : own->block;
}

void platform_thread_ended(void) {
    const DWORD thread = GetCurrentThreadId();
    AcquireSRWLockExclusive(&slot_guard);
    for (ThreadSlot& slot : thread_slots) {
        if (slot.taken && slot.thread == thread) slot.taken = false;
    }
    ReleaseSRWLockExclusive(&slot_guard);
}

const char* platform_port_name(int32_t index) { return tavrix::COM_PORT_NAMES[index]; }

port_naming platform_port_naming(void) { return PORT_NAMING_WINDOWS; }

setting_outcome platform_setting(const char* name, char* value, uint32_t size) {
    // 0 for a variable unset or empty; the size it needs, terminator
    // included, when it does not fit.
    const DWORD length = GetEnvironmentVariableA(name, value, size);
    if (length == 0) return SETTING_UNSET;
    if (length >= size) return SETTING_TOO_LONG;
    return SETTING_READ;
}

namespace {

// What makes an opened file no place for the log, or null when it is one.
// Its access list is the folder's: the log adds none of its own.
const char* log_file_refusal(HANDLE file) {
    if (GetFileType(file) != FILE_TYPE_DISK) return "not a file on a disk";
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(file, &information)) return "its attributes cannot be read";
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return "a symbolic link or other reparse point, which the log does not follow";
    }
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return "a directory";
    return nullptr;
}

}  // namespace

log_sink platform_log_open(const char* target, char* reason, uint32_t reason_size) {
    set_reason(reason, reason_size, "");
    HANDLE opened = INVALID_HANDLE_VALUE;
    if (tavrix::is_log_to_stderr(target)) {
        // A handle of its own, so that closing the log leaves the host's
        // standard error open.
        const HANDLE standard_error = GetStdHandle(STD_ERROR_HANDLE);
        if (standard_error == nullptr || standard_error == INVALID_HANDLE_VALUE) {
            set_reason(reason, reason_size, "the process has no standard error");
            return LOG_SINK_NONE;
        }
        if (!DuplicateHandle(GetCurrentProcess(), standard_error, GetCurrentProcess(), &opened, 0, FALSE,
                             DUPLICATE_SAME_ACCESS)) {
            set_system_reason(reason, reason_size, GetLastError());
            return LOG_SINK_NONE;
        }
        return opened;
    }
    // Append access alone: every write lands at the end, also with other
    // writers (another process logging to the same file). A reparse point
    // is opened itself, not followed, and then refused.
    opened = CreateFileA(target, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        set_system_reason(reason, reason_size, GetLastError());
        return LOG_SINK_NONE;
    }
    const char* refusal = log_file_refusal(opened);
    if (refusal != nullptr) {
        CloseHandle(opened);
        set_reason(reason, reason_size, refusal);
        return LOG_SINK_NONE;
    }
    return opened;
}

void platform_report(const char* text, uint32_t count) {
    const HANDLE standard_error = GetStdHandle(STD_ERROR_HANDLE);
    if (standard_error == nullptr || standard_error == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(standard_error, text, count, &written, nullptr);
}

bool platform_log_write(log_sink sink, const char* text, uint32_t count) {
    DWORD written = 0;
    return WriteFile(sink, text, count, &written, nullptr) != 0 && written == count;
}

void platform_log_close(log_sink sink) { CloseHandle(sink); }

uint32_t platform_process_id(void) { return GetCurrentProcessId(); }

uint32_t platform_thread_id(void) { return GetCurrentThreadId(); }

// A USB adapter's latency timer is a setting of its driver (Device
// Manager, the port's Advanced settings), not of an open handle.
low_latency_outcome platform_request_low_latency(port_handle) { return LOW_LATENCY_NOT_OFFERED; }
