// Sockets on Windows for the network ports, through Winsock loaded from the
// system folder at the first network open: the DLL's import table does not
// name ws2_32.dll, so a host that opens only serial ports never loads it.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <mstcpip.h>
#include <windows.h>

#include "platform/net_socket.h"
#include "platform/platform.h"

namespace {

// The Winsock entries the network ports call, found once.
bool winsock_tried = false;
bool winsock_ready = false;
decltype(&::WSAStartup) start_winsock;
decltype(&::WSAGetLastError) last_socket_error;
decltype(&::getaddrinfo) resolve;
decltype(&::freeaddrinfo) free_addresses;
decltype(&::socket) open_socket;
decltype(&::ioctlsocket) socket_control;
decltype(&::connect) connect_socket;
decltype(&::select) wait_sockets;
decltype(&::getsockopt) socket_option;
decltype(&::setsockopt) set_socket_option;
decltype(&::recv) receive_from;
decltype(&::send) send_to;
decltype(&::closesocket) close_socket;
decltype(&::WSAIoctl) socket_io_control;

template <typename Entry>
bool find(HMODULE module, const char* name, Entry* entry) {
    *entry = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return *entry != nullptr;
}

// ws2_32.dll by its full path in the system folder, never by a search.
bool load_winsock() {
    if (winsock_tried) return winsock_ready;
    winsock_tried = true;
    char path[MAX_PATH];
    const char name[] = "\\ws2_32.dll";
    const UINT length = GetSystemDirectoryA(path, MAX_PATH);
    if (length == 0 || length + sizeof name > MAX_PATH) return false;
    for (UINT i = 0; i < sizeof name; ++i) path[length + i] = name[i];
    HMODULE module = LoadLibraryExA(path, nullptr, 0);
    if (module == nullptr) return false;
    const bool found = find(module, "WSAStartup", &start_winsock) &&
                       find(module, "WSAGetLastError", &last_socket_error) &&
                       find(module, "getaddrinfo", &resolve) && find(module, "freeaddrinfo", &free_addresses) &&
                       find(module, "socket", &open_socket) && find(module, "ioctlsocket", &socket_control) &&
                       find(module, "connect", &connect_socket) && find(module, "select", &wait_sockets) &&
                       find(module, "getsockopt", &socket_option) &&
                       find(module, "setsockopt", &set_socket_option) && find(module, "recv", &receive_from) &&
                       find(module, "send", &send_to) && find(module, "closesocket", &close_socket) &&
                       find(module, "WSAIoctl", &socket_io_control);
    WSADATA data;
    winsock_ready = found && start_winsock(MAKEWORD(2, 2), &data) == 0;
    return winsock_ready;
}

// Waits until the socket can be read (or written), at most timeout_ms;
// false when the time ran out. A failed connect shows in the except set.
bool wait_ready(SOCKET socket, bool for_write, int timeout_ms) {
    fd_set ready;
    fd_set failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(socket, &ready);
    FD_SET(socket, &failed);
    timeval timeout = {timeout_ms / 1000, (timeout_ms % 1000) * 1000};
    return wait_sockets(0, for_write ? nullptr : &ready, for_write ? &ready : nullptr, &failed, &timeout) > 0;
}

network_failure failure_of(int error) {
    switch (error) {
        case WSAECONNREFUSED: return NETWORK_REFUSED;
        case WSAETIMEDOUT: return NETWORK_NO_ANSWER;
        default: return NETWORK_UNREACHABLE;
    }
}

SOCKET connect_one(const addrinfo& address, uint32_t start, uint32_t bound_ms, network_failure* failure) {
    const SOCKET socket = open_socket(address.ai_family, address.ai_socktype, address.ai_protocol);
    u_long non_blocking = 1;
    if (socket == INVALID_SOCKET || socket_control(socket, FIONBIO, &non_blocking) != 0) {
        if (socket != INVALID_SOCKET) close_socket(socket);
        *failure = NETWORK_SOCKET_REFUSED;
        return INVALID_SOCKET;
    }
    int error = 0;
    if (connect_socket(socket, address.ai_addr, static_cast<int>(address.ai_addrlen)) != 0) error = last_socket_error();
    if (error == WSAEWOULDBLOCK) {
        const uint32_t spent = platform_ticks() - start;
        const int left = spent >= bound_ms ? 0 : static_cast<int>(bound_ms - spent);
        if (!wait_ready(socket, true, left)) {
            close_socket(socket);
            *failure = NETWORK_NO_ANSWER;
            return INVALID_SOCKET;
        }
        int size = sizeof error;
        if (socket_option(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0) {
            error = last_socket_error();
        }
    }
    if (error != 0) {
        close_socket(socket);
        *failure = failure_of(error);
        return INVALID_SOCKET;
    }
    // Each frame goes out at once, not held back to be joined with the next.
    const BOOL on = TRUE;
    if (set_socket_option(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on) != 0) {
        close_socket(socket);
        *failure = NETWORK_SOCKET_REFUSED;
        return INVALID_SOCKET;
    }
    // Each reply acknowledged at once: a far end that holds small sends
    // until they are acknowledged (ser2net does) would otherwise wait out
    // the delayed acknowledgement in every reply. Windows 8 and later take
    // it; older systems and Wine ignore it, and their acknowledgements stay
    // delayed.
    DWORD every_segment = 1, returned = 0;
    socket_io_control(socket, SIO_TCP_SET_ACK_FREQUENCY, &every_segment, sizeof every_segment, nullptr, 0, &returned,
                      nullptr, nullptr);
    return socket;
}

SOCKET socket_of(net_socket socket) { return static_cast<SOCKET>(socket); }

}  // namespace

net_socket net_connect(const network_endpoint& endpoint, uint32_t bound_ms, network_failure* failure) {
    if (!load_winsock()) {
        *failure = NETWORK_NO_SOCKETS;
        return NET_NO_SOCKET;
    }
    const uint32_t start = platform_ticks();
    addrinfo hints;
    ZeroMemory(&hints, sizeof hints);
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* addresses = nullptr;
    if (resolve(endpoint.host, endpoint.service, &hints, &addresses) != 0 || addresses == nullptr) {
        *failure = NETWORK_NAME_UNRESOLVED;
        return NET_NO_SOCKET;
    }
    SOCKET socket = INVALID_SOCKET;
    *failure = NETWORK_UNREACHABLE;
    for (const addrinfo* address = addresses; address != nullptr && socket == INVALID_SOCKET;
         address = address->ai_next) {
        if (platform_ticks() - start >= bound_ms) break;
        socket = connect_one(*address, start, bound_ms, failure);
    }
    free_addresses(addresses);
    return socket == INVALID_SOCKET ? NET_NO_SOCKET : static_cast<net_socket>(socket);
}

net_receive_outcome net_receive(net_socket socket, uint8_t* into, uint32_t room, int wait_ms, uint32_t* got) {
    if (wait_ms > 0 && !wait_ready(socket_of(socket), false, wait_ms)) return NET_RECEIVED_NOTHING;
    const int count = receive_from(socket_of(socket), reinterpret_cast<char*>(into), static_cast<int>(room), 0);
    if (count > 0) {
        *got = static_cast<uint32_t>(count);
        return NET_RECEIVED_BYTES;
    }
    if (count == SOCKET_ERROR && last_socket_error() == WSAEWOULDBLOCK) return NET_RECEIVED_NOTHING;
    return NET_RECEIVE_ENDED;  // 0: the far end closed; an error: the connection failed
}

net_send_outcome net_send(net_socket socket, const uint8_t* bytes, uint32_t count) {
    uint32_t done = 0;
    while (done < count) {
        const int sent = send_to(socket_of(socket), reinterpret_cast<const char*>(bytes + done),
                                 static_cast<int>(count - done), 0);
        if (sent > 0) {
            done += static_cast<uint32_t>(sent);
            continue;
        }
        if (sent == SOCKET_ERROR && last_socket_error() != WSAEWOULDBLOCK) return NET_SEND_FAILED;
        if (!wait_ready(socket_of(socket), true, NET_SEND_STALL_LIMIT_MS)) return NET_SEND_STALLED;
    }
    return NET_SENT;
}

bool net_close(net_socket socket) { return close_socket(socket_of(socket)) == 0; }

void net_pause(int ms) { Sleep(static_cast<DWORD>(ms)); }
