#include "control_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace e2e {

namespace {

constexpr int CONTROL_TIMEOUT_MS = 10000;

}  // namespace

ControlChannel::ControlChannel(const std::string& path) : path_(path) {
    fd_ = open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error("cannot open " + path_);
    termios raw{};
    tcgetattr(fd_, &raw);
    cfmakeraw(&raw);
    tcsetattr(fd_, TCSANOW, &raw);
}

ControlChannel::~ControlChannel() {
    if (fd_ >= 0) close(fd_);
}

std::vector<std::string> ControlChannel::control(const std::string& command) {
    const std::string line = command + "\n";
    if (write(fd_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        throw std::runtime_error("control write failed");
    std::vector<std::string> output;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(CONTROL_TIMEOUT_MS);
    for (;;) {
        const size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            std::string reply = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            if (!reply.empty() && reply.back() == '\r') reply.pop_back();
            if (reply == "ok") return output;
            if (reply.rfind("err", 0) == 0) throw std::runtime_error(command + ": " + reply);
            output.push_back(reply);
            continue;
        }
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error(command + ": no answer from the control channel");
        pollfd watched{fd_, POLLIN, 0};
        if (poll(&watched, 1, 100) <= 0) continue;
        char chunk[4096];
        const ssize_t n = read(fd_, chunk, sizeof chunk);
        if (n > 0) pending_.append(chunk, static_cast<size_t>(n));
    }
}

std::string ControlChannel::control_line(const std::string& command) {
    const std::vector<std::string> lines = control(command);
    return lines.empty() ? "" : lines.front();
}

std::vector<std::string> ControlChannel::requests() {
    std::vector<std::string> frames;
    for (const std::string& line : control("frames"))
        if (line.rfind("H ", 0) == 0) frames.push_back(line.substr(2));
    return frames;
}

}  // namespace e2e
