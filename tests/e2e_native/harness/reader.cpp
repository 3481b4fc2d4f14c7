#include "reader.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace e2e {

namespace {

constexpr int READY_TIMEOUT_MS = 10000;
constexpr int CONTROL_TIMEOUT_MS = 10000;

std::string slot_lock_path(int index) { return port_folder() + "/slot" + std::to_string(index) + ".lock"; }

}  // namespace

std::string port_folder() {
    const std::string stem = TAVRIX_E2E_PORT_STEM;
    return stem.substr(0, stem.rfind('/'));
}

std::string port_path(int index) { return TAVRIX_E2E_PORT_STEM + std::to_string(index); }

PortSlot::PortSlot() {
    mkdir(port_folder().c_str(), 0755);
    for (;;) {
        for (int i = 0; i < 8; ++i)
            if (take(i, false)) return;
        const timespec pause = {0, 20 * 1000000L};
        nanosleep(&pause, nullptr);
    }
}

PortSlot::PortSlot(int index) {
    mkdir(port_folder().c_str(), 0755);
    if (!take(index, true)) throw std::runtime_error("cannot lock port slot " + std::to_string(index));
}

bool PortSlot::take(int index, bool wait) {
    const int fd = open(slot_lock_path(index).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    if (flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
        close(fd);
        return false;
    }
    index_ = index;
    lock_ = fd;
    // A link left by a simulator that died would point at someone else's pty.
    unlink(port_path(index).c_str());
    return true;
}

PortSlot::~PortSlot() {
    if (lock_ >= 0) close(lock_);
}

SimulatedReader::SimulatedReader(const PortSlot& slot, const SimOptions& options)
    : control_path_(port_folder() + "/ctl" + std::to_string(slot.index())) {
    std::vector<std::string> args = {"--link", port_path(slot.index()), "--control", control_path_,
                                     "--card", options.card};
    if (!options.image.empty()) {
        args.push_back("--image");
        args.push_back(options.image);
    }
    args.insert(args.end(), options.extra.begin(), options.extra.end());
    const std::string log = port_folder() + "/sim" + std::to_string(slot.index()) + ".err";
    process_ = std::make_unique<Background>(TAVRIX_SIM_PROGRAM, args, log);
    const std::string ready = process_->read_line(READY_TIMEOUT_MS);
    if (ready.rfind("ready ", 0) != 0)
        throw std::runtime_error("the simulator did not start (see " + log + "): " + ready);
    control_fd_ = open(control_path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (control_fd_ < 0) throw std::runtime_error("cannot open " + control_path_);
    termios raw{};
    tcgetattr(control_fd_, &raw);
    cfmakeraw(&raw);
    tcsetattr(control_fd_, TCSANOW, &raw);
}

SimulatedReader::~SimulatedReader() { stop(); }

int SimulatedReader::stop() {
    if (control_fd_ >= 0) {
        close(control_fd_);
        control_fd_ = -1;
    }
    return process_ ? process_->stop() : -1;
}

std::vector<std::string> SimulatedReader::control(const std::string& command) {
    const std::string line = command + "\n";
    if (write(control_fd_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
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
        pollfd watched{control_fd_, POLLIN, 0};
        if (poll(&watched, 1, 100) <= 0) continue;
        char chunk[4096];
        const ssize_t n = read(control_fd_, chunk, sizeof chunk);
        if (n > 0) pending_.append(chunk, static_cast<size_t>(n));
    }
}

std::string SimulatedReader::control_line(const std::string& command) {
    const std::vector<std::string> lines = control(command);
    return lines.empty() ? "" : lines.front();
}

std::vector<std::string> SimulatedReader::requests() {
    std::vector<std::string> frames;
    for (const std::string& line : control("frames"))
        if (line.rfind("H ", 0) == 0) frames.push_back(line.substr(2));
    return frames;
}

}  // namespace e2e
