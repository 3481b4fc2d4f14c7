// The control line on Linux: the channel's pseudo-terminal, set raw.
#include "control_line.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace control {

struct Line {
    int fd;
};

Line* open_line(const std::string& device) {
    // O_NOCTTY keeps the terminal from becoming the process's controlling terminal.
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    termios raw{};
    if (tcgetattr(fd, &raw) != 0) {
        ::close(fd);
        return nullptr;
    }
    // Raw mode turns off echo, line editing and newline translation, so bytes pass unchanged and a
    // read need not wait for a whole line.
    cfmakeraw(&raw);
    if (tcsetattr(fd, TCSANOW, &raw) != 0) {
        ::close(fd);
        return nullptr;
    }
    return new Line{fd};
}

void close_line(Line* line) {
    if (line == nullptr) return;
    ::close(line->fd);
    delete line;
}

bool write_line(Line* line, const std::string& bytes) {
    // A partial write counts as a failure; the rest is not sent.
    return ::write(line->fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

size_t read_line_bytes(Line* line, char* into, size_t room, int wait_ms) {
    pollfd watched{line->fd, POLLIN, 0};
    // A timeout and a poll error both give 0, as do a failed read and end of file below.
    if (poll(&watched, 1, wait_ms) <= 0) return 0;
    const ssize_t got = ::read(line->fd, into, room);
    return got > 0 ? static_cast<size_t>(got) : 0;
}

}  // namespace control
