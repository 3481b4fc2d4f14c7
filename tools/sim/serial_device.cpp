/*
 * Opens a serial port and sets its line parameters, giving back an open descriptor or a message
 * and -1.
 */
#include "serial_device.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tavrix::sim {

int open_serial_device(const std::string& path, std::string& error) {
    // O_NOCTTY keeps the port from becoming the process's controlling terminal.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = "open " + path + ": " + std::strerror(errno);
        return -1;
    }
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) {
        // The message is built before close, which may overwrite errno.
        error = path + " is not a serial device: " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    cfmakeraw(&tio);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | CRTSCTS | PARENB);
    // CLOCAL ignores the modem control lines, so a missing carrier does not count as a hang-up;
    // CREAD turns the receiver on.
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    cfsetispeed(&tio, B9600);
    cfsetospeed(&tio, B9600);
    if (tcsetattr(fd, TCSANOW, &tio) != 0) {
        error = "set " + path + " to 9600 8N1: " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace tavrix::sim
