// The network seam on Linux: BSD sockets, and ppoll with the stop signals
// let through only while it waits.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "line_io.h"
#include "net.h"

namespace tavrix::sim {

namespace {

std::string name_of(const sockaddr* address, socklen_t length) {
    char host[NI_MAXHOST] = {}, port[NI_MAXSERV] = {};
    if (getnameinfo(address, length, host, sizeof host, port, sizeof port, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return "?";
    return address->sa_family == AF_INET6 ? "[" + std::string(host) + "]:" + port : std::string(host) + ":" + port;
}

bool set_non_blocking(int fd) { return fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) == 0; }

addrinfo* resolve(const Endpoint& where, bool passive, std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = passive ? AI_PASSIVE : 0;
    addrinfo* found = nullptr;
    const int status = getaddrinfo(where.host.c_str(), where.port.c_str(), &hints, &found);
    if (status != 0) {
        error = where.host + ": " + gai_strerror(status);
        return nullptr;
    }
    return found;
}

}  // namespace

bool net_start(std::string&) { return true; }

Handle net_listen(const Endpoint& where, std::string& error) {
    addrinfo* found = resolve(where, true, error);
    if (!found) return NO_HANDLE;
    int listener = -1;
    for (addrinfo* a = found; a && listener < 0; a = a->ai_next) {
        listener = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (listener < 0) continue;
        const int on = 1;
        // A restarted simulator takes its port again at once.
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (bind(listener, a->ai_addr, a->ai_addrlen) != 0 || listen(listener, 4) != 0 ||
            !set_non_blocking(listener)) {
            error = "listen on " + name_of(a->ai_addr, a->ai_addrlen) + ": " + std::strerror(errno);
            ::close(listener);
            listener = -1;
        }
    }
    freeaddrinfo(found);
    return listener;
}

std::string net_local_name(Handle listener) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(static_cast<int>(listener), reinterpret_cast<sockaddr*>(&address), &length) != 0) return "?";
    return name_of(reinterpret_cast<sockaddr*>(&address), length);
}

Handle net_accept(Handle listener, std::string& peer) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    const int connection = accept4(static_cast<int>(listener), reinterpret_cast<sockaddr*>(&address), &length,
                                   SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (connection < 0) return NO_HANDLE;
    const int on = 1;
    // A reply goes out as the simulator writes it, paced byte by byte too.
    setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    peer = name_of(reinterpret_cast<sockaddr*>(&address), length);
    return connection;
}

Handle net_connect(const Endpoint& where, int wait_ms, std::string& error) {
    addrinfo* found = resolve(where, false, error);
    if (!found) return NO_HANDLE;
    int connection = -1;
    for (addrinfo* a = found; a && connection < 0; a = a->ai_next) {
        connection = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (connection < 0) continue;
        int status = connect(connection, a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
        if (status == EINPROGRESS) {
            pollfd p{connection, POLLOUT, 0};
            socklen_t length = sizeof status;
            if (poll(&p, 1, wait_ms) <= 0)
                status = ETIMEDOUT;
            else
                getsockopt(connection, SOL_SOCKET, SO_ERROR, &status, &length);
        }
        if (status != 0) {
            error = "connect to " + name_of(a->ai_addr, a->ai_addrlen) + ": " + std::strerror(status);
            ::close(connection);
            connection = -1;
        }
    }
    freeaddrinfo(found);
    return connection;
}

long net_receive(Handle connection, void* into, size_t room) {
    const ssize_t n = recv(static_cast<int>(connection), into, room, 0);
    if (n >= 0) return static_cast<long>(n);
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? NET_NOTHING_YET : NET_FAILED;
}

long net_send(Handle connection, const void* bytes, size_t count) {
    const ssize_t n = send(static_cast<int>(connection), bytes, count, MSG_NOSIGNAL);
    if (n >= 0) return static_cast<long>(n);
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? NET_NOTHING_YET : NET_FAILED;
}

void net_close(Handle handle) {
    if (handle != NO_HANDLE) ::close(static_cast<int>(handle));
}

bool wait_ready(std::vector<Watch>& watches, std::optional<Micros> timeout) {
    std::vector<pollfd> fds;
    for (const Watch& w : watches)
        fds.push_back({static_cast<int>(w.handle), static_cast<short>(POLLIN | (w.want_write ? POLLOUT : 0)), 0});
    timespec left{};
    if (timeout) left = {static_cast<time_t>(*timeout / 1000000), static_cast<long>(*timeout % 1000000) * 1000};
    // The stop signals are blocked outside this wait (main), so that none
    // slips in between the loop's check and the wait.
    sigset_t unblocked;
    sigemptyset(&unblocked);
    if (ppoll(fds.data(), fds.size(), timeout ? &left : nullptr, &unblocked) < 0 && errno != EINTR) return false;
    for (size_t i = 0; i < watches.size(); ++i) {
        watches[i].readable = (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
        watches[i].writable = (fds[i].revents & POLLOUT) != 0;
    }
    return true;
}

}  // namespace tavrix::sim
