// --send over the control channel's pseudo-terminal: answers that nobody
// read earlier are dropped first, so that only this command's is printed.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "line_io.h"
#include "send_control.h"

namespace tavrix::sim {

bool send_over_device(const std::string& path, const std::string& line, AnswerCollector& answer,
                      std::string& error) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    termios raw{};
    if (tcgetattr(fd, &raw) == 0) {
        cfmakeraw(&raw);
        tcsetattr(fd, TCSANOW, &raw);
    }
    tcflush(fd, TCIFLUSH);
    const std::string bytes = line + "\n";
    const bool sent = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    const Micros give_up = now_us() + SEND_WAIT_MS * MICROS_PER_MS;
    while (sent && !answer.complete() && !g_stop) {
        const Micros now = now_us();
        if (now >= give_up) break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>((give_up - now + 999) / 1000)) <= 0) continue;
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) answer.feed(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    if (!sent) error = "cannot write to " + path;
    else if (!answer.complete()) error = "no whole answer within " + std::to_string(SEND_WAIT_MS) + " ms";
    return answer.complete();
}

}  // namespace tavrix::sim
