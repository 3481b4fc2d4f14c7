// The console's system needs on Windows.
#include <winsock2.h>  // before windows.h, which would bring the old winsock.h
#include <windows.h>
#include <bcrypt.h>
#include <stdlib.h>

#include <climits>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "system.h"

namespace tavrix::console {

void random_bytes(uint8_t* bytes, size_t count) {
    // A null algorithm handle is allowed only together with the flag for the system's preferred
    // generator.
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, bytes, static_cast<ULONG>(count), BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
        throw std::runtime_error("the system's random source gives nothing");
}

// Both the C runtime's copy, which getenv reads, and the process's, which
// GetEnvironmentVariable reads.
void set_environment(const std::string& name, const std::string& value) {
    _putenv_s(name.c_str(), value.c_str());
    SetEnvironmentVariableA(name.c_str(), value.c_str());
}

void unset_environment(const std::string& name) {
    // For the C runtime an empty value removes the variable; the process's copy needs a null
    // pointer for that.
    _putenv_s(name.c_str(), "");
    SetEnvironmentVariableA(name.c_str(), nullptr);
}

std::string environment(const std::string& name) {
    char value[1024];
    const DWORD length = GetEnvironmentVariableA(name.c_str(), value, sizeof value);
    // When the value does not fit, the call returns the size it needs, which is not below 1024,
    // and the buffer is not used. So up to 1023 characters come back; a longer value reads as
    // empty, like an unset one.
    return length > 0 && length < sizeof value ? std::string(value, length) : "";
}

std::string make_private_folder() {
    char base[MAX_PATH + 1];
    const DWORD length = GetTempPathA(sizeof base, base);
    // A length above MAX_PATH means that the path did not fit in the buffer.
    if (length == 0 || length > MAX_PATH) throw std::runtime_error("no temporary folder for the frame log");
    for (int attempt = 0; attempt < 16; ++attempt) {
        uint8_t name[8];
        random_bytes(name, sizeof name);
        // GetTempPath ends its path with a backslash, so none is added.
        std::string folder = std::string(base) + "tavrix-console-";
        // High half first: byte 0xA7 adds "a7", and eight bytes make 16 digits.
        for (uint8_t byte : name) folder += "0123456789abcdef"[byte >> 4], folder += "0123456789abcdef"[byte & 15];
        // The user's temporary folder is the user's own; the new folder
        // inherits that.
        if (CreateDirectoryA(folder.c_str(), nullptr)) return folder;
    }
    throw std::runtime_error(std::string("cannot make a private folder for the frame log in ") + base);
}

void remove_private_file(const std::string& folder, const std::string& file) {
    DeleteFileA((folder + "\\" + file).c_str());
    RemoveDirectoryA(folder.c_str());
}

char path_separator() { return '\\'; }

namespace {

std::mutex stop_mutex;
std::condition_variable stop_asked;
bool stop_requested = false;

// Windows calls this on a thread of its own, hence the mutex. TRUE tells it that the event is
// handled, so Ctrl-C does not end the process at once.
BOOL WINAPI on_console_event(DWORD) {
    {
        std::lock_guard<std::mutex> lock(stop_mutex);
        stop_requested = true;
    }
    stop_asked.notify_all();
    return TRUE;
}

}  // namespace

void prepare_stop_request() { SetConsoleCtrlHandler(on_console_event, TRUE); }

void wait_for_stop_request(const std::function<void()>& stop) {
    std::unique_lock<std::mutex> lock(stop_mutex);
    // The flag keeps an event that came before the wait, and a wake-up without one goes back to
    // waiting.
    stop_asked.wait(lock, [] { return stop_requested; });
    // Released first, so that a further event's handler need not wait until stop() returns.
    lock.unlock();
    stop();
}

int wait_for_socket(SocketHandle socket, bool for_writing, int timeout_ms) {
    WSAPOLLFD one{static_cast<SOCKET>(socket), static_cast<SHORT>(for_writing ? POLLOUT : POLLIN), 0};
    const int ready = WSAPoll(&one, 1, timeout_ms);
    return ready == SOCKET_ERROR ? -1 : ready > 0 ? 1 : 0;
}

long receive_from_socket(SocketHandle socket, char* bytes, size_t size) {
    const int got = recv(static_cast<SOCKET>(socket), bytes, static_cast<int>(size < INT_MAX ? size : INT_MAX), 0);
    return got == SOCKET_ERROR ? -1 : got;
}

long send_to_socket(SocketHandle socket, const char* bytes, size_t size) {
    const int sent = send(static_cast<SOCKET>(socket), bytes, static_cast<int>(size < INT_MAX ? size : INT_MAX), 0);
    return sent == SOCKET_ERROR ? -1 : sent;
}

void cut_socket(SocketHandle socket) { shutdown(static_cast<SOCKET>(socket), SD_BOTH); }

void close_socket(SocketHandle socket) { closesocket(static_cast<SOCKET>(socket)); }

// Winsock keeps the first length of a listening socket's queue.
void lengthen_listen_queue(SocketHandle) {}

}  // namespace tavrix::console
