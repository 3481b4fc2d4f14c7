// The control line under Windows: a COM port that Wine maps to the
// channel's pseudo-terminal, at 9600 8N1, read without blocking.
#include "control_line.h"

#include <windows.h>

namespace control {

struct Line {
    HANDLE port;
};

Line* open_line(const std::string& device) {
    const std::string path = "\\\\.\\" + device;
    HANDLE port = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (port == INVALID_HANDLE_VALUE) return nullptr;
    DCB settings;
    ZeroMemory(&settings, sizeof settings);
    settings.DCBlength = sizeof settings;
    COMMTIMEOUTS timeouts;
    ZeroMemory(&timeouts, sizeof timeouts);
    // Reads return at once with what has come; the client keeps the deadline.
    timeouts.ReadIntervalTimeout = MAXDWORD;
    bool ready = GetCommState(port, &settings) != 0;
    if (ready) {
        settings.BaudRate = CBR_9600;
        settings.ByteSize = 8;
        settings.Parity = NOPARITY;
        settings.StopBits = ONESTOPBIT;
        ready = SetCommState(port, &settings) && SetCommTimeouts(port, &timeouts);
    }
    if (!ready) {
        CloseHandle(port);
        return nullptr;
    }
    return new Line{port};
}

void close_line(Line* line) {
    if (line == nullptr) return;
    CloseHandle(line->port);
    delete line;
}

bool write_line(Line* line, const std::string& bytes) {
    DWORD written = 0;
    return WriteFile(line->port, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

size_t read_line_bytes(Line* line, char* into, size_t room, int wait_ms) {
    const DWORD start = GetTickCount();
    for (;;) {
        DWORD count = 0;
        if (ReadFile(line->port, into, static_cast<DWORD>(room), &count, nullptr) && count > 0) return count;
        if (static_cast<int>(GetTickCount() - start) >= wait_ms) return 0;
        Sleep(1);
    }
}

}  // namespace control
