/*
 * Copies bytes both ways between a pseudo-terminal and a serial device in one poll loop, and shows
 * the same bytes to a Relay for tracing. What one side has not yet taken waits in to_reader or
 * to_host and is offered again on later rounds. The wait ends on input, on room for waiting
 * output, on a signal, or at the relay's next deadline, so time-outs are applied even on a silent
 * line. The loop ends with status 0 once g_stop is set, or 1 when reading the device fails or
 * gives end of input.
 */
#include "relay_loop.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <stdexcept>

#include "line_io.h"
#include "pty.h"
#include "relay.h"
#include "serial_device.h"

namespace tavrix::sim {

namespace {

// Owns one file descriptor and closes it on every way out, including the throws in run_relay.
// Copying is off because two owners would close the same number twice.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

int run_relay(const RelayOptions& o, Tracer tracer, const std::string& title) {
    std::string error;
    // The device first: when it does not open, no link is left behind.
    const Descriptor device(open_serial_device(o.device, error));
    if (device.get() < 0) throw std::runtime_error(error);
    Pty line;
    if (!line.open(o.link, o.exclusive, error)) throw std::runtime_error(error);

    Relay relay(tracer);
    relay.tracer().header(title);
    std::cout << "ready " << line.slave_path() << std::endl;
    relay.tracer().note(now_us(), "relay: host on " + line.slave_path() + " (" + o.link + "), reader on " +
                                      o.device);

    std::string to_reader, to_host;
    sigset_t unblocked;
    sigemptyset(&unblocked);
    int status = 0;
    while (!g_stop) {
        pollfd fds[2] = {{line.master(), POLLIN, 0}, {device.get(), POLLIN, 0}};
        // POLLOUT is asked for only while bytes wait; an idle line is nearly always writable, so
        // ppoll would otherwise return at once and spin.
        if (!to_host.empty()) fds[0].events |= POLLOUT;
        if (!to_reader.empty()) fds[1].events |= POLLOUT;
        timespec timeout{};
        timespec* wait = nullptr;
        if (auto deadline = relay.next_deadline()) {
            const Micros now = now_us();
            // Micros is unsigned, so a deadline already past must become 0 rather than wrap into a
            // huge wait. With 1500250 us left, the timeout is 1 s and 500250000 ns.
            const Micros left = *deadline > now ? *deadline - now : 0;
            timeout = {static_cast<time_t>(left / 1000000), static_cast<long>(left % 1000000) * 1000};
            wait = &timeout;
        }
        // The empty mask holds only during the wait, so a signal the caller keeps blocked is
        // delivered here and cannot slip in between the g_stop test and the sleep. After EINTR
        // revents are still 0, and the round goes on without reading.
        if (ppoll(fds, 2, wait, &unblocked) < 0 && errno != EINTR) throw std::runtime_error("poll failed");
        if (g_stop) break;

        // Each byte goes on at once; the trace follows.
        uint8_t buffer[4096];
        if (fds[0].revents & POLLIN) {
            const ssize_t n = read(line.master(), buffer, sizeof buffer);
            if (n > 0) {
                to_reader.append(buffer, buffer + n);
                flush_pending(device.get(), to_reader);
                relay.from_host(buffer, static_cast<size_t>(n), now_us());
            }
        }
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = read(device.get(), buffer, sizeof buffer);
            if (n > 0) {
                to_host.append(buffer, buffer + n);
                flush_pending(line.master(), to_host);
                relay.from_reader(buffer, static_cast<size_t>(n), now_us());
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                const std::string why = n == 0 ? "end of input" : std::strerror(errno);
                relay.tracer().note(now_us(), "the reader's device is gone (" + why + ")");
                std::cerr << "tavrix-sim: the reader's device " << o.device << " is gone (" << why << ")\n";
                status = 1;
                break;
            }
        }
        relay.advance(now_us());
        flush_pending(device.get(), to_reader);
        flush_pending(line.master(), to_host);
    }
    relay.advance(now_us());
    relay.tracer().note(now_us(), "stopping");
    return status;
}

}  // namespace tavrix::sim
