#include "reader.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <stdexcept>

namespace e2e {

namespace {

constexpr int READY_TIMEOUT_MS = 10000;

std::string slot_lock_path(int index) { return port_folder() + "/slot" + std::to_string(index) + ".lock"; }

}  // namespace

std::string port_folder() {
    const std::string stem = TAVRIX_E2E_PORT_STEM;
    return stem.substr(0, stem.rfind('/'));
}

std::string simulator_program() { return TAVRIX_SIM_PROGRAM; }

std::string port_path(int index) { return TAVRIX_E2E_PORT_STEM + std::to_string(index); }

PortSlot::PortSlot() {
    mkdir(port_folder().c_str(), 0755);
    for (;;) {
        // Tries the ports without blocking and rests 20 ms after a full round, for as long as it
        // takes.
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

PortSlot::PortSlot(int index, bool wait) {
    mkdir(port_folder().c_str(), 0755);
    take(index, wait);
}

std::vector<std::unique_ptr<PortSlot>> take_every_port_slot() {
    for (;;) {
        std::vector<std::unique_ptr<PortSlot>> all;
        for (int i = 0; i < 8; ++i) {
            all.push_back(std::make_unique<PortSlot>(i, false));
            if (!all.back()->held()) break;
        }
        if (all.size() == 8 && all.back()->held()) return all;
        all.clear();  // let go of them all before trying again
        const timespec pause = {0, 20 * 1000000L};
        nanosleep(&pause, nullptr);
    }
}

bool PortSlot::take(int index, bool wait) {
    // Close-on-exec matters: a started program that inherited this descriptor would keep the port
    // locked after the slot is gone.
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
    // Closing the descriptor drops the lock; the lock file itself stays for the next holder.
    if (lock_ >= 0) close(lock_);
}

SimulatedReader::SimulatedReader(const PortSlot& slot, const SimOptions& options)
    : control_path_(port_folder() + "/ctl" + std::to_string(slot.index())) {
    std::vector<std::string> args = {"--control", control_path_, "--card", options.card};
    if (options.listen) {
        args.insert(args.begin(), {"--listen", options.listen_on});
    } else {
        args.insert(args.begin(), {"--link", port_path(slot.index())});
    }
    if (!options.image.empty()) {
        args.push_back("--image");
        args.push_back(options.image);
    }
    args.insert(args.end(), options.extra.begin(), options.extra.end());
    const std::string log = port_folder() + "/sim" + std::to_string(slot.index()) + ".err";
    std::string ready;
    process_ = start_simulator(TAVRIX_SIM_PROGRAM, args, log, READY_TIMEOUT_MS, &ready);
    // "ready 127.0.0.1:41234" on TCP.
    if (options.listen) listen_address_ = ready.substr(ready.find(' ') + 1);
    channel_ = std::make_unique<ControlChannel>(control_path_);
}

SimulatedReader::~SimulatedReader() { stop(); }

int SimulatedReader::stop() {
    // The channel goes before the process it talks to. The result is -1 when no process was
    // started.
    channel_.reset();
    return process_ ? process_->stop() : -1;
}

}  // namespace e2e
