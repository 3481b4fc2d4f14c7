// The network seam on Windows: Winsock, loaded by the first net_start. The
// wait wakes at least every STOP_CHECK_MS, so that a console stop request
// (which sets g_stop from another thread) ends the loop soon.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <string>

#include "line_io.h"
#include "net.h"

namespace tavrix::sim {

namespace {

constexpr int STOP_CHECK_MS = 100;

std::string system_message(int code) {
    char text[256] = {};
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                   static_cast<DWORD>(code), 0, text, sizeof text, nullptr);
    std::string message(text, n);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
        message.pop_back();
    return message.empty() ? "Winsock error " + std::to_string(code) : message;
}

std::string name_of(const sockaddr* address, int length) {
    char host[NI_MAXHOST] = {}, port[NI_MAXSERV] = {};
    if (getnameinfo(address, length, host, sizeof host, port, sizeof port, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return "?";
    return address->sa_family == AF_INET6 ? "[" + std::string(host) + "]:" + port : std::string(host) + ":" + port;
}

bool set_non_blocking(SOCKET s) {
    u_long on = 1;
    return ioctlsocket(s, FIONBIO, &on) == 0;
}

addrinfo* resolve(const Endpoint& where, bool passive, std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = passive ? AI_PASSIVE : 0;
    addrinfo* found = nullptr;
    const int status = getaddrinfo(where.host.c_str(), where.port.c_str(), &hints, &found);
    if (status != 0) {
        error = where.host + ": " + system_message(status);
        return nullptr;
    }
    return found;
}

long would_block_or_failed() {
    const int code = WSAGetLastError();
    return code == WSAEWOULDBLOCK || code == WSAEINTR ? NET_NOTHING_YET : NET_FAILED;
}

}  // namespace

bool net_start(std::string& error) {
    static bool started = false;
    WSADATA data;
    if (!started && WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        error = "Winsock does not start";
        return false;
    }
    started = true;
    return true;
}

Handle net_listen(const Endpoint& where, std::string& error) {
    addrinfo* found = resolve(where, true, error);
    if (!found) return NO_HANDLE;
    SOCKET listener = INVALID_SOCKET;
    for (addrinfo* a = found; a && listener == INVALID_SOCKET; a = a->ai_next) {
        listener = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (listener == INVALID_SOCKET) continue;
        // No other program may take the port while the simulator has it.
        BOOL on = TRUE;
        setsockopt(listener, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
        if (bind(listener, a->ai_addr, static_cast<int>(a->ai_addrlen)) != 0 || listen(listener, 4) != 0 ||
            !set_non_blocking(listener)) {
            error = "listen on " + name_of(a->ai_addr, static_cast<int>(a->ai_addrlen)) + ": " +
                    system_message(WSAGetLastError());
            closesocket(listener);
            listener = INVALID_SOCKET;
        }
    }
    freeaddrinfo(found);
    return listener == INVALID_SOCKET ? NO_HANDLE : static_cast<Handle>(listener);
}

std::string net_local_name(Handle listener) {
    sockaddr_storage address{};
    int length = sizeof address;
    if (getsockname(static_cast<SOCKET>(listener), reinterpret_cast<sockaddr*>(&address), &length) != 0) return "?";
    return name_of(reinterpret_cast<sockaddr*>(&address), length);
}

Handle net_accept(Handle listener, std::string& peer) {
    sockaddr_storage address{};
    int length = sizeof address;
    const SOCKET connection = accept(static_cast<SOCKET>(listener), reinterpret_cast<sockaddr*>(&address), &length);
    if (connection == INVALID_SOCKET) return NO_HANDLE;
    set_non_blocking(connection);
    BOOL on = TRUE;
    // A reply goes out as the simulator writes it, paced byte by byte too.
    setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    peer = name_of(reinterpret_cast<sockaddr*>(&address), length);
    return static_cast<Handle>(connection);
}

Handle net_connect(const Endpoint& where, int wait_ms, std::string& error) {
    addrinfo* found = resolve(where, false, error);
    if (!found) return NO_HANDLE;
    SOCKET connection = INVALID_SOCKET;
    for (addrinfo* a = found; a && connection == INVALID_SOCKET; a = a->ai_next) {
        connection = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (connection == INVALID_SOCKET) continue;
        set_non_blocking(connection);
        int status = 0;
        if (connect(connection, a->ai_addr, static_cast<int>(a->ai_addrlen)) != 0) {
            status = WSAGetLastError();
            if (status == WSAEWOULDBLOCK) {
                // select, not WSAPoll: older Windows' WSAPoll misses a refused connect.
                fd_set done, failed;
                FD_ZERO(&done);
                FD_ZERO(&failed);
                FD_SET(connection, &done);
                FD_SET(connection, &failed);
                timeval left{wait_ms / 1000, (wait_ms % 1000) * 1000};
                int length = sizeof status;
                if (select(0, nullptr, &done, &failed, &left) <= 0) status = WSAETIMEDOUT;
                else if (FD_ISSET(connection, &failed))
                    getsockopt(connection, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&status), &length);
                else status = 0;
            }
        }
        if (status != 0) {
            error = "connect to " + name_of(a->ai_addr, static_cast<int>(a->ai_addrlen)) + ": " + system_message(status);
            closesocket(connection);
            connection = INVALID_SOCKET;
        }
    }
    freeaddrinfo(found);
    return connection == INVALID_SOCKET ? NO_HANDLE : static_cast<Handle>(connection);
}

long net_receive(Handle connection, void* into, size_t room) {
    const int n = recv(static_cast<SOCKET>(connection), static_cast<char*>(into), static_cast<int>(room), 0);
    return n >= 0 ? n : would_block_or_failed();
}

long net_send(Handle connection, const void* bytes, size_t count) {
    const int n = send(static_cast<SOCKET>(connection), static_cast<const char*>(bytes), static_cast<int>(count), 0);
    return n >= 0 ? n : would_block_or_failed();
}

void net_close(Handle handle) {
    if (handle != NO_HANDLE) closesocket(static_cast<SOCKET>(handle));
}

bool wait_ready(std::vector<Watch>& watches, std::optional<Micros> timeout) {
    std::vector<WSAPOLLFD> fds;
    std::vector<size_t> which;
    for (size_t i = 0; i < watches.size(); ++i) {
        watches[i].readable = watches[i].writable = false;
        if (watches[i].handle == NO_HANDLE) continue;
        fds.push_back({static_cast<SOCKET>(watches[i].handle),
                       static_cast<SHORT>(POLLRDNORM | (watches[i].want_write ? POLLWRNORM : 0)), 0});
        which.push_back(i);
    }
    int wait_ms = STOP_CHECK_MS;
    if (timeout && *timeout / 1000 < static_cast<Micros>(wait_ms)) wait_ms = static_cast<int>((*timeout + 999) / 1000);
    if (fds.empty()) {
        Sleep(static_cast<DWORD>(wait_ms));
        return true;
    }
    if (WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), wait_ms) == SOCKET_ERROR) return false;
    for (size_t k = 0; k < fds.size(); ++k) {
        Watch& w = watches[which[k]];
        w.readable = (fds[k].revents & (POLLRDNORM | POLLHUP | POLLERR)) != 0;
        w.writable = (fds[k].revents & POLLWRNORM) != 0;
    }
    return true;
}

}  // namespace tavrix::sim
