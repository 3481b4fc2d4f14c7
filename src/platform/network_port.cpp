// Network ports, the same on every system: a fixed set of connections,
// each a socket and, for rfc2217://, the telnet codec's state; what comes
// in is buffered so that the link can read it a byte at a time.
#include "platform/network_port.h"

#include "encoding/telnet_codec.h"
#include "platform/net_socket.h"
#include "platform/network.h"
#include "tavrix_protocol.h"

namespace {

// As many as the link keeps open ports (HELD_PORT_LIMIT).
constexpr uint32_t NETWORK_PORT_LIMIT = 32;
// Bytes taken from the socket at a time; a whole reply fits.
constexpr uint32_t RECEIVE_ROOM = 64;
// As the serial port: a read with nothing waiting may sleep this long.
constexpr int IDLE_READ_SLEEP_MS = 1;

struct NetworkPort {
    bool in_use;
    bool telnet;
    bool ended;  // the far end closed the connection, or it failed
    net_socket socket;
    uint8_t data[RECEIVE_ROOM];  // received and decoded, not yet read
    uint32_t data_count;
    uint32_t data_next;
    TelnetState telnet_state;
};

NetworkPort network_ports[NETWORK_PORT_LIMIT];
network_failure last_failure = NETWORK_NO_FAILURE;

NetworkPort* port_of(port_handle port) {
    for (uint32_t i = 0; i < NETWORK_PORT_LIMIT; ++i) {
        if (port == static_cast<port_handle>(&network_ports[i])) {
            return network_ports[i].in_use ? &network_ports[i] : nullptr;
        }
    }
    return nullptr;
}

NetworkPort* free_port() {
    for (uint32_t i = 0; i < NETWORK_PORT_LIMIT; ++i) {
        if (!network_ports[i].in_use) return &network_ports[i];
    }
    return nullptr;
}

// Fills the port's buffer from the socket, taking telnet out of it and
// answering the negotiations at once.
void receive(NetworkPort& port, int wait_ms) {
    uint8_t raw[RECEIVE_ROOM];
    uint32_t got = 0;
    const net_receive_outcome outcome = net_receive(port.socket, raw, sizeof raw, wait_ms, &got);
    if (outcome == NET_RECEIVE_ENDED) port.ended = true;
    if (outcome != NET_RECEIVED_BYTES) return;
    port.data_next = 0;
    if (!port.telnet) {
        for (uint32_t i = 0; i < got; ++i) port.data[i] = raw[i];
        port.data_count = got;
        return;
    }
    uint8_t answer[telnet_answer_room(RECEIVE_ROOM)];
    size_t answer_count = 0;
    port.data_count = static_cast<uint32_t>(telnet_decode(port.telnet_state, raw, got, port.data, answer, &answer_count));
    if (answer_count != 0 && net_send(port.socket, answer, static_cast<uint32_t>(answer_count)) != NET_SENT)
        port.ended = true;
}

}  // namespace

port_handle platform_open_network(const network_endpoint* endpoint) {
    NetworkPort* port = free_port();
    if (port == nullptr) {
        last_failure = NETWORK_NO_ROOM;
        return PORT_INVALID_HANDLE;
    }
    network_failure failure = NETWORK_NO_FAILURE;
    const net_socket socket = net_connect(*endpoint, tavrix::NETWORK_CONNECT_BOUND_MS, &failure);
    if (socket == NET_NO_SOCKET) {
        last_failure = failure;
        return PORT_INVALID_HANDLE;
    }
    port->telnet = endpoint->scheme == NETWORK_RFC2217;
    if (port->telnet) {
        telnet_start(port->telnet_state);
        uint8_t opening[TELNET_OPENING_BYTES];
        const size_t length = telnet_client_opening(opening, sizeof opening);
        if (net_send(socket, opening, static_cast<uint32_t>(length)) != NET_SENT) {
            net_close(socket);
            last_failure = NETWORK_OPENING_REFUSED;
            return PORT_INVALID_HANDLE;
        }
    }
    port->in_use = true;
    port->ended = false;
    port->socket = socket;
    port->data_count = 0;
    port->data_next = 0;
    last_failure = NETWORK_NO_FAILURE;
    return static_cast<port_handle>(port);
}

network_failure platform_network_failure(void) { return last_failure; }

bool is_network_port(port_handle port) { return port_of(port) != nullptr; }

port_read_outcome network_read_byte(port_handle handle, uint8_t* destination, bool may_idle) {
    NetworkPort* port = port_of(handle);
    if (port == nullptr) return PORT_READ_FAILED;
    if (port->data_next == port->data_count && !port->ended) receive(*port, 0);
    // Telnet alone came, or nothing: wait briefly for data, as a serial read may.
    if (port->data_next == port->data_count && !port->ended && may_idle) receive(*port, IDLE_READ_SLEEP_MS);
    if (port->data_next < port->data_count) {
        *destination = port->data[port->data_next++];
        return PORT_READ_BYTE;
    }
    if (!port->ended) return PORT_READ_NOTHING;
    // A closed connection answers at once, and the caller tries again at once.
    if (may_idle) net_pause(IDLE_READ_SLEEP_MS);
    return PORT_READ_FAILED;
}

net_send_outcome network_write(port_handle handle, const uint8_t* bytes, uint32_t count) {
    NetworkPort* port = port_of(handle);
    if (port == nullptr || port->ended) return NET_SEND_CLOSED;
    net_send_outcome sent = NET_SENT;
    if (!port->telnet) {
        sent = net_send(port->socket, bytes, count);
    } else {
        // Every 0xFF doubled: twice the largest frame always fits.
        uint8_t escaped[2 * tavrix::FRAME_BUFFER_SIZE];
        size_t done = 0;
        while (sent == NET_SENT && done < count) {
            size_t consumed = 0;
            const size_t length = telnet_escape(bytes + done, count - done, escaped, sizeof escaped, &consumed);
            sent = net_send(port->socket, escaped, static_cast<uint32_t>(length));
            done += consumed;
        }
    }
    if (sent != NET_SENT) port->ended = true;
    return sent;
}

bool network_close(port_handle handle) {
    NetworkPort* port = port_of(handle);
    if (port == nullptr) return false;
    port->in_use = false;
    return net_close(port->socket);
}
