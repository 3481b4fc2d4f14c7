// The console's system needs on Linux.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "system.h"

namespace tavrix::console {

void random_bytes(uint8_t* bytes, size_t count) {
    size_t done = 0;
    while (done < count) {
        // getrandom may give less than asked, so the loop goes on behind what it has: with 256 of
        // 300 bytes done, the next call asks for 44 at offset 256.
        const ssize_t got = getrandom(bytes + done, count - done, 0);
        if (got < 0) {
            // A signal came before any byte was given; the call is simply repeated.
            if (errno == EINTR) continue;
            throw std::runtime_error("the system's random source gives nothing");
        }
        done += static_cast<size_t>(got);
    }
}

void set_environment(const std::string& name, const std::string& value) { setenv(name.c_str(), value.c_str(), 1); }

void unset_environment(const std::string& name) { unsetenv(name.c_str()); }

std::string environment(const std::string& name) {
    const char* value = getenv(name.c_str());
    // A null pointer must not reach std::string, so an unset variable reads like an empty one.
    return value ? value : "";
}

std::string make_private_folder() {
    const char* base = getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp overwrites the six X in place, so the text must end
    // with them and be writable.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tavrix-console-XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr)
        throw std::runtime_error("cannot make a private folder for the frame log in " + pattern);
    return pattern;  // mkdtemp makes it 0700
}

void remove_private_file(const std::string& folder, const std::string& file) {
    // The file goes first, because rmdir removes only an empty folder.
    unlink((folder + "/" + file).c_str());
    rmdir(folder.c_str());
}

char path_separator() { return '/'; }

namespace {
sigset_t stop_signals;
}

void prepare_stop_request() {
    sigemptyset(&stop_signals);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stop_signals, signal_number);
    // A blocked signal stays pending, so one that arrives before the wait begins is still taken by
    // sigwait.
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    signal(SIGPIPE, SIG_IGN);  // a browser that goes away mid-reply
}

void wait_for_stop_request(const std::function<void()>& stop) {
    int received = 0;
    while (sigwait(&stop_signals, &received) != 0) {
    }
    // Runs as ordinary code on this thread, not in a signal handler, so it may lock and allocate.
    stop();
}

int wait_for_socket(SocketHandle socket, bool for_writing, int timeout_ms) {
    pollfd one{static_cast<int>(socket), static_cast<short>(for_writing ? POLLOUT : POLLIN), 0};
    int ready = 0;
    while ((ready = poll(&one, 1, timeout_ms)) < 0 && errno == EINTR) {
    }
    return ready < 0 ? -1 : ready > 0 ? 1 : 0;
}

long receive_from_socket(SocketHandle socket, char* bytes, size_t size) {
    ssize_t got = 0;
    while ((got = recv(static_cast<int>(socket), bytes, size, 0)) < 0 && errno == EINTR) {
    }
    return static_cast<long>(got);
}

long send_to_socket(SocketHandle socket, const char* bytes, size_t size) {
    ssize_t sent = 0;
    while ((sent = send(static_cast<int>(socket), bytes, size, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
    }
    return static_cast<long>(sent);
}

void cut_socket(SocketHandle socket) { shutdown(static_cast<int>(socket), SHUT_RDWR); }

void close_socket(SocketHandle socket) { close(static_cast<int>(socket)); }

// Linux takes a second listen() as the new length.
void lengthen_listen_queue(SocketHandle socket) { listen(static_cast<int>(socket), SOMAXCONN); }

}  // namespace tavrix::console
