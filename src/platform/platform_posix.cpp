// The platform seam on Linux and other POSIX systems: the serial port
// through termios.
//
// Handle: the file descriptor plus one, cast to a pointer, so that fd 0 is
// not the null handle and no descriptor is PORT_INVALID_HANDLE (-1).
//
// Port names: TAVRIX_PORT_STEM followed by the digit 0 to 7, so that with the
// default stem COM1 is /dev/ttyS0 and COM8 is /dev/ttyS7. The stem is a build
// setting whose default lives in cmake/linux_library.cmake alone; the port
// variables name other devices at run time (src/link/port_names.h).
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "platform/low_latency.h"
#include "platform/network_port.h"
#include "platform/platform.h"
#include "platform/posix_wait.h"
#include "tavrix_frame_text.h"
#include "tavrix_protocol.h"

#ifndef TAVRIX_PORT_STEM
#error "TAVRIX_PORT_STEM names the ports; the build defines it (cmake/linux_library.cmake)"
#endif

namespace {

// How long one read attempt may sleep when nothing is buffered: short enough
// that the reply deadlines keep their meaning to the millisecond, long enough
// that a wait for a silent reader leaves the processor idle.
constexpr int IDLE_READ_SLEEP_MS = 1;

// A write gives up when the driver takes no byte for this long (a stalled
// line under hardware flow control); a whole frame fits the driver's buffer.
constexpr int WRITE_STALL_LIMIT_MS = 2000;

int handle_fd(port_handle port) { return static_cast<int>(reinterpret_cast<intptr_t>(port)) - 1; }

port_handle fd_handle(int fd) { return reinterpret_cast<port_handle>(static_cast<intptr_t>(fd) + 1); }

bool valid_handle(port_handle port) { return port != nullptr && port != PORT_INVALID_HANDLE; }

void sleep_ms(int ms) {
    struct timespec pause = {0, ms * 1000000L};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}


constexpr short LINE_BROKEN = POLLHUP | POLLERR | POLLNVAL;

// Why this thread's latest port call failed: the system's error number, or
// words of this file's own where the system gave none.
thread_local int failure_error = 0;
thread_local const char* failure_words = nullptr;

bool fail_with(int error, const char* words = nullptr) {
    failure_error = error;
    failure_words = words;
    return false;
}

// One read of at most one byte, as the seam reports it. With VMIN = VTIME
// = 0 a read of an empty line returns 0 rather than EAGAIN, and so does a
// read of a hung-up one: poll() tells the two apart.
port_read_outcome read_one(int fd, uint8_t* destination) {
    ssize_t got;
    do {
        got = read(fd, destination, 1);
    } while (got < 0 && errno == EINTR);
    if (got == 1) return PORT_READ_BYTE;
    if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return PORT_READ_FAILED;
    return PORT_READ_NOTHING;
}

}  // namespace

port_handle platform_open(const char* device_name) {
    // No controlling terminal, and never block on carrier detect.
    const int fd = open(device_name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        fail_with(errno);
        return PORT_INVALID_HANDLE;
    }
    // The advisory lock keeps out this library and well-behaved programs,
    // even when they run as root; TIOCEXCL keeps out every other open that
    // lacks CAP_SYS_ADMIN. The lock comes first so that an open that loses
    // leaves the holder's exclusive flag alone.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        fail_with(errno, errno == EWOULDBLOCK ? "in use: another program holds the device's lock" : nullptr);
        close(fd);
        return PORT_INVALID_HANDLE;
    }
    if (ioctl(fd, TIOCEXCL) != 0) {
        fail_with(errno, errno == ENOTTY ? "not a serial device (a terminal's settings do not apply)" : nullptr);
        close(fd);
        return PORT_INVALID_HANDLE;
    }
    return fd_handle(fd);
}

bool platform_configure_line(port_handle port) {
    if (!valid_handle(port)) return fail_with(EBADF);
    if (is_network_port(port)) return true;  // the far end's line; rfc2217:// set it at connect
    const int fd = handle_fd(port);
    struct termios settings;
    if (tcgetattr(fd, &settings) != 0) return fail_with(errno);
    // Raw bytes both ways, as cfmakeraw() has it: no line editing, echo,
    // signals or translation, and no XON/XOFF taken out of the input (0x11
    // and 0x13 are ordinary bytes of a reply). Hardware flow control
    // (CRTSCTS) and IXOFF stay as the driver has them.
    settings.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | INPCK | IXON);
    settings.c_oflag &= ~OPOST;
    settings.c_lflag &= ~(ICANON | ECHO | ECHOE | ECHONL | ISIG | IEXTEN);
    // 8 data bits, no parity, one stop bit; the receiver on, modem lines
    // ignored.
    settings.c_cflag &= ~(CSIZE | PARENB | CSTOPB);
    settings.c_cflag |= CS8 | CREAD | CLOCAL;
    if (cfsetispeed(&settings, B9600) != 0 || cfsetospeed(&settings, B9600) != 0) return fail_with(errno);
    return tcsetattr(fd, TCSANOW, &settings) == 0 || fail_with(errno);
}

void platform_set_immediate_reads(port_handle port) {
    if (!valid_handle(port) || is_network_port(port)) return;
    const int fd = handle_fd(port);
    // The descriptor is non-blocking already; VMIN = VTIME = 0 makes a read
    // of a descriptor that someone turned blocking return at once too.
    struct termios settings;
    if (tcgetattr(fd, &settings) != 0) return;
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &settings);
}

port_read_outcome platform_read_byte(port_handle port, uint8_t* destination, bool may_idle) {
    if (!valid_handle(port)) return PORT_READ_FAILED;
    if (is_network_port(port)) return network_read_byte(port, destination, may_idle);
    const int fd = handle_fd(port);
    port_read_outcome outcome = read_one(fd, destination);
    if (!may_idle) return outcome;
    if (outcome == PORT_READ_NOTHING) {
        // Nothing buffered: sleep until a byte comes, at most a millisecond.
        const short events = posix_wait_ready(fd, POLLIN, IDLE_READ_SLEEP_MS);
        if (events == 0) return PORT_READ_NOTHING;
        outcome = read_one(fd, destination);
        if (outcome == PORT_READ_NOTHING && (events & LINE_BROKEN)) outcome = PORT_READ_FAILED;
    }
    // A broken line answers at once, and the caller tries again at once:
    // pause here so that its wait stays idle.
    if (outcome == PORT_READ_FAILED) sleep_ms(IDLE_READ_SLEEP_MS);
    return outcome;
}

bool platform_write(port_handle port, const uint8_t* bytes, uint32_t count) {
    if (!valid_handle(port)) return fail_with(EBADF);
    if (is_network_port(port)) {
        switch (network_write(port, bytes, count)) {
            case NET_SENT: return true;
            case NET_SEND_FAILED: return fail_with(errno);
            case NET_SEND_STALLED: return fail_with(0, "the far end took no byte for 2000 ms");
            case NET_SEND_CLOSED: break;
        }
        return fail_with(0, "the far end had closed the connection");
    }
    const int fd = handle_fd(port);
    uint32_t done = 0;
    while (done < count) {
        const ssize_t wrote = write(fd, bytes + done, count - done);
        if (wrote > 0) {
            done += static_cast<uint32_t>(wrote);
            continue;
        }
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return fail_with(errno);
        const short events = posix_wait_ready(fd, POLLOUT, WRITE_STALL_LIMIT_MS);
        if (events == 0) return fail_with(0, "the driver took no byte for 2000 ms (a stalled line)");
        if (events & LINE_BROKEN) return fail_with(0, "the line hung up (the device went away)");
    }
    return true;
}

void platform_clear_error(port_handle) {
    // A terminal keeps no error state that blocks later reads and writes.
}

bool platform_close(port_handle port) {
    if (!valid_handle(port)) return false;
    if (is_network_port(port)) return network_close(port);
    const int fd = handle_fd(port);
    // The exclusive flag belongs to the terminal, not to this descriptor: it
    // would outlive the close while another party (a pty master) keeps the
    // terminal alive. The lock goes with the descriptor.
    ioctl(fd, TIOCNXCL);
    return close(fd) == 0 || fail_with(errno);
}

void platform_failure_reason(char* reason, uint32_t size) {
    if (size == 0) return;
    tavrix::TextBuffer text = tavrix::text_buffer(reason, size);
    if (failure_words != nullptr) {
        tavrix::add_text(&text, failure_words);
        if (failure_error == 0) return;
        tavrix::add_text(&text, ": ");
    }
    // strerror's words start lower case here, to read on after a colon.
    const char* words = strerror(failure_error);
    const uint32_t start = text.length;
    tavrix::add_text(&text, words);
    if (text.length > start && reason[start] >= 'A' && reason[start] <= 'Z') reason[start] = static_cast<char>(reason[start] - 'A' + 'a');
    tavrix::add_text(&text, " (errno ");
    tavrix::add_decimal(&text, static_cast<uint32_t>(failure_error));
    tavrix::add_char(&text, ')');
}

short posix_wait_ready(int fd, short events, int timeout_ms) {
    struct pollfd watched = {fd, events, 0};
    int ready;
    do {
        ready = poll(&watched, 1, timeout_ms);
    } while (ready < 0 && errno == EINTR);
    return ready > 0 ? watched.revents : 0;
}

uint32_t platform_ticks(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u +
                        static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);  // wraps at 2^32 like the caller expects
}

namespace {
// A ticket lock, first come first served: each caller draws the next ticket
// and waits until it is served, so a thread that loops calls cannot keep
// another's call waiting behind its own. The mutex guards only the two
// counters (they wrap together); all statically initialised. No export
// calls another, so the holder never takes it again (it would wait for
// good).
pthread_mutex_t ticket_guard = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t ticket_served = PTHREAD_COND_INITIALIZER;
uint32_t next_ticket = 0;
uint32_t serving_ticket = 0;
}  // namespace

void platform_lock(void) {
    // The wait is a cancellation point; a thread cancelled there would take
    // its drawn ticket along and hold up every later call for good.
    int cancel_state;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &cancel_state);
    pthread_mutex_lock(&ticket_guard);
    const uint32_t ticket = next_ticket++;
    while (serving_ticket != ticket) pthread_cond_wait(&ticket_served, &ticket_guard);
    pthread_mutex_unlock(&ticket_guard);
    pthread_setcancelstate(cancel_state, nullptr);
}

void platform_unlock(void) {
    pthread_mutex_lock(&ticket_guard);
    ++serving_ticket;
    pthread_mutex_unlock(&ticket_guard);
    // Every waiter looks: only the one holding the next ticket goes on.
    pthread_cond_broadcast(&ticket_served);
}

const char* platform_port_name(int32_t index) {
    static_assert(tavrix::PORT_COUNT == 8, "one name per port below");
    static const char* const names[tavrix::PORT_COUNT] = {
        TAVRIX_PORT_STEM "0", TAVRIX_PORT_STEM "1", TAVRIX_PORT_STEM "2", TAVRIX_PORT_STEM "3",
        TAVRIX_PORT_STEM "4", TAVRIX_PORT_STEM "5", TAVRIX_PORT_STEM "6", TAVRIX_PORT_STEM "7",
    };
    return names[index];
}

port_naming platform_port_naming(void) { return PORT_NAMING_POSIX; }

setting_outcome platform_setting(const char* name, char* value, uint32_t size) {
    const char* found = secure_getenv(name);
    if (found == nullptr || found[0] == '\0') return SETTING_UNSET;
    uint32_t length = 0;
    while (found[length] != '\0') {
        if (length + 1 >= size) return SETTING_TOO_LONG;
        value[length] = found[length];
        ++length;
    }
    value[length] = '\0';
    return SETTING_READ;
}

namespace {

void set_reason(char* reason, uint32_t size, const char* words, const char* more = "") {
    if (size == 0) return;
    uint32_t length = 0;
    for (const char* c = words; *c != '\0' && length + 1 < size; ++c) reason[length++] = *c;
    for (const char* c = more; *c != '\0' && length + 1 < size; ++c) reason[length++] = *c;
    reason[length] = '\0';
}

// The system's reason, and what it means for the log where that is unclear.
void set_system_reason(char* reason, uint32_t size, int error) {
    const char* hint = error == ELOOP ? " (the log follows no symbolic link)"
                     : error == ENXIO ? " (a pipe without a reader, or no device)"
                                      : "";
    set_reason(reason, size, strerror(error), hint);
}

// What makes an opened file no place for the log, or null when it is one.
const char* log_file_refusal(int fd) {
    struct stat status{};
    if (fstat(fd, &status) != 0) return "its status cannot be read";
    if (!S_ISREG(status.st_mode)) return "not a regular file";
    if (status.st_uid != geteuid()) return "owned by another user";
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) return "others than its owner may read or write it";
    return nullptr;
}

}  // namespace

log_sink platform_log_open(const char* target, char* reason, uint32_t reason_size) {
    set_reason(reason, reason_size, "");
    if (tavrix::is_log_to_stderr(target)) {
        // A descriptor of its own: should the host close 2 and the number be
        // reused (even for the port), the log still writes where stderr was.
        const int fd = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        if (fd < 0) set_system_reason(reason, reason_size, errno);
        return fd < 0 ? LOG_SINK_NONE : fd_handle(fd);
    }
    // O_NONBLOCK: a pipe with no reader fails at once rather than hold the
    // call. O_NOFOLLOW: a link planted at the path leads nowhere.
    const int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
    // Made here, a file is this user's alone (it holds card data). One
    // removed between the two opens sends the loop round once more.
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = open(target, flags | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR);
        if (fd >= 0) return fd_handle(fd);
        if (errno != EEXIST) break;
        fd = open(target, flags);
        if (fd < 0) {
            if (errno == ENOENT) continue;
            break;
        }
        const char* refusal = log_file_refusal(fd);
        if (refusal == nullptr) return fd_handle(fd);
        close(fd);
        set_reason(reason, reason_size, refusal);
        return LOG_SINK_NONE;
    }
    set_system_reason(reason, reason_size, errno);
    return LOG_SINK_NONE;
}

void platform_report(const char* text, uint32_t count) {
    // One attempt: a standard error that takes nothing now loses the line.
    const ssize_t ignored = write(STDERR_FILENO, text, count);
    (void)ignored;
}

bool platform_log_write(log_sink sink, const char* text, uint32_t count) {
    if (!valid_handle(sink)) return false;
    const int fd = handle_fd(sink);
    uint32_t done = 0;
    while (done < count) {
        const ssize_t wrote = write(fd, text + done, count - done);
        if (wrote > 0) {
            done += static_cast<uint32_t>(wrote);
        } else if (wrote < 0 && errno == EINTR) {
            continue;
        } else {
            return false;
        }
    }
    return true;
}

void platform_log_close(log_sink sink) {
    if (valid_handle(sink)) close(handle_fd(sink));
}

void* platform_thread_block(void) {
    alignas(8) static thread_local unsigned char block[THREAD_BLOCK_SIZE];
    return block;
}

uint32_t platform_process_id(void) { return static_cast<uint32_t>(getpid()); }

uint32_t platform_thread_id(void) { return static_cast<uint32_t>(gettid()); }

#ifdef __linux__
#include <linux/serial.h>

low_latency_outcome platform_request_low_latency(port_handle port) {
    if (!valid_handle(port) || is_network_port(port)) return LOW_LATENCY_NOT_OFFERED;
    const int fd = handle_fd(port);
    struct serial_struct serial;
    // A pty and many virtual lines have no serial settings at all.
    if (ioctl(fd, TIOCGSERIAL, &serial) != 0) return LOW_LATENCY_NOT_OFFERED;
    if ((serial.flags & ASYNC_LOW_LATENCY) != 0) return LOW_LATENCY_GRANTED;
    serial.flags |= ASYNC_LOW_LATENCY;
    // Some drivers take the call and drop the flag: read it back.
    if (ioctl(fd, TIOCSSERIAL, &serial) != 0 || ioctl(fd, TIOCGSERIAL, &serial) != 0) return LOW_LATENCY_REFUSED;
    return (serial.flags & ASYNC_LOW_LATENCY) != 0 ? LOW_LATENCY_GRANTED : LOW_LATENCY_REFUSED;
}
#else
low_latency_outcome platform_request_low_latency(port_handle) { return LOW_LATENCY_NOT_OFFERED; }
#endif
