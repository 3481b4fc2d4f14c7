/*
 * Creates a raw pseudo-terminal and publishes its slave under a chosen symlink. open works in
 * steps and stops at the first failure with a reason in error; descriptors opened so far stay in
 * the object until the destructor closes them. The link is recorded last, so cleanup touches only
 * a link that open itself made.
 */
#include "pty.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tavrix::sim {

namespace {
std::string failure(const std::string& what) { return what + ": " + std::strerror(errno); }
}  // namespace

Pty::~Pty() {
    // The link goes first, while the open master still keeps the slave's name from being given to
    // another pty.
    unlink();
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
}

bool Pty::open(const std::string& link_path, bool exclusive, std::string& error) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        error = failure("posix_openpt");
        return false;
    }
    const char* name = ptsname(master_);
    if (!name) {
        error = failure("ptsname");
        return false;
    }
    slave_path_ = name;
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (slave_ < 0) {
        error = failure("open " + slave_path_);
        return false;
    }
    termios tio{};
    if (tcgetattr(slave_, &tio) != 0) {
        error = failure("tcgetattr");
        return false;
    }
    cfmakeraw(&tio);
    cfsetispeed(&tio, B9600);
    cfsetospeed(&tio, B9600);
    if (tcsetattr(slave_, TCSANOW, &tio) != 0) {
        error = failure("tcsetattr");
        return false;
    }
    if (exclusive && ioctl(slave_, TIOCEXCL) != 0) {
        error = failure("TIOCEXCL");
        return false;
    }
    struct stat st{};
    // lstat looks at the link itself, so a dangling one left by an earlier run is found and
    // replaced.
    if (lstat(link_path.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            error = link_path + " exists and is not a symlink";
            return false;
        }
        ::unlink(link_path.c_str());
    }
    if (symlink(slave_path_.c_str(), link_path.c_str()) != 0) {
        error = failure("symlink " + link_path);
        return false;
    }
    link_path_ = link_path;
    return true;
}

void Pty::unlink() {
    if (link_path_.empty()) return;
    char target[256] = {};
    const ssize_t n = readlink(link_path_.c_str(), target, sizeof target - 1);
    // Another process may have pointed the link at its own pty since; then it is left alone.
    if (n > 0 && slave_path_ == std::string(target, static_cast<size_t>(n)))
        ::unlink(link_path_.c_str());
    link_path_.clear();
}

}  // namespace tavrix::sim
