// Sockets on POSIX systems for the network ports: a non-blocking connect
// bounded in time, reads that take what is waiting, writes that never
// raise SIGPIPE.
#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include "platform/net_socket.h"
#include "platform/platform.h"
#include "platform/posix_wait.h"

namespace {

network_failure failure_of(int error) {
    switch (error) {
        case ECONNREFUSED: return NETWORK_REFUSED;
        case ETIMEDOUT: return NETWORK_NO_ANSWER;
        default: return NETWORK_UNREACHABLE;  // ENETUNREACH, EHOSTUNREACH, ENETDOWN ...
    }
}

// One address: the socket, or -1 with the reason.
int connect_one(const struct addrinfo& address, uint32_t start, uint32_t bound_ms, network_failure* failure) {
    const int fd = socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol);
    if (fd < 0) {
        *failure = NETWORK_SOCKET_REFUSED;
        return -1;
    }
    int error = 0;
    if (connect(fd, address.ai_addr, address.ai_addrlen) != 0) error = errno;
    if (error == EINPROGRESS || error == EINTR) {
        const uint32_t spent = platform_ticks() - start;
        const int left = spent >= bound_ms ? 0 : static_cast<int>(bound_ms - spent);
        if (posix_wait_ready(fd, POLLOUT, left) == 0) {
            close(fd);
            *failure = NETWORK_NO_ANSWER;
            return -1;
        }
        socklen_t size = sizeof error;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
    }
    if (error != 0) {
        close(fd);
        *failure = failure_of(error);
        return -1;
    }
    // Each frame goes out at once, not held back to be joined with the next.
    const int on = 1;
    if (setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) {
        close(fd);
        *failure = NETWORK_SOCKET_REFUSED;
        return -1;
    }
    return fd;
}

}  // namespace

net_socket net_connect(const network_endpoint& endpoint, uint32_t bound_ms, network_failure* failure) {
    const uint32_t start = platform_ticks();
    struct addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    struct addrinfo* addresses = nullptr;
    if (getaddrinfo(endpoint.host, endpoint.service, &hints, &addresses) != 0 || addresses == nullptr) {
        *failure = NETWORK_NAME_UNRESOLVED;
        return NET_NO_SOCKET;
    }
    int fd = -1;
    *failure = NETWORK_UNREACHABLE;
    for (const struct addrinfo* address = addresses; address != nullptr && fd < 0; address = address->ai_next) {
        if (platform_ticks() - start >= bound_ms) break;
        fd = connect_one(*address, start, bound_ms, failure);
    }
    freeaddrinfo(addresses);
    return fd < 0 ? NET_NO_SOCKET : static_cast<net_socket>(fd);
}

net_receive_outcome net_receive(net_socket socket, uint8_t* into, uint32_t room, int wait_ms, uint32_t* got) {
    const int fd = static_cast<int>(socket);
    if (wait_ms > 0 && posix_wait_ready(fd, POLLIN, wait_ms) == 0) return NET_RECEIVED_NOTHING;
    ssize_t count;
    do {
        count = recv(fd, into, room, MSG_DONTWAIT);
    } while (count < 0 && errno == EINTR);
    if (count > 0) {
        // Acknowledged at once, not after the delayed-acknowledgement timer:
        // a far end that holds small sends until they are acknowledged
        // (ser2net does) would wait it out in every reply. Linux drops the
        // setting after a while, so it is set again at each receive.
#ifdef TCP_QUICKACK
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
#endif
        *got = static_cast<uint32_t>(count);
        return NET_RECEIVED_BYTES;
    }
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return NET_RECEIVED_NOTHING;
    return NET_RECEIVE_ENDED;  // 0: the far end closed; below 0: the connection failed
}

net_send_outcome net_send(net_socket socket, const uint8_t* bytes, uint32_t count) {
    const int fd = static_cast<int>(socket);
    uint32_t done = 0;
    while (done < count) {
        const ssize_t sent = send(fd, bytes + done, count - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            done += static_cast<uint32_t>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return NET_SEND_FAILED;
        const short events = posix_wait_ready(fd, POLLOUT, NET_SEND_STALL_LIMIT_MS);
        if (events == 0) return NET_SEND_STALLED;
        if (events & (POLLHUP | POLLERR | POLLNVAL)) return NET_SEND_CLOSED;
    }
    return NET_SENT;
}

bool net_close(net_socket socket) { return close(static_cast<int>(socket)) == 0; }

void net_pause(int ms) {
    struct timespec pause = {0, ms * 1000000L};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}
