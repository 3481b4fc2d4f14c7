// The lines a test reaches its reader by, and ser2net in front of a device.
#include "reader_lines.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace e2e {

namespace {

// Waits until something listens on the loopback port, as /proc/net/tcp
// shows it (a probe connection would open ser2net's device).
bool listening(int port, int timeout_ms) {
    char wanted[32];
    snprintf(wanted, sizeof wanted, "0100007F:%04X 00000000:0000 0A", port);
    for (int waited = 0; waited < timeout_ms; waited += 20) {
        std::ifstream table("/proc/net/tcp");
        for (std::string row; std::getline(table, row);) {
            if (row.find(wanted) != std::string::npos) return true;
        }
        usleep(20000);
    }
    return false;
}

}  // namespace

std::string ser2net_program() { return TAVRIX_SER2NET_PROGRAM; }

std::vector<Line> network_lines() {
    std::vector<Line> lines = {Line::tcp};
    if (ser2net_program().empty()) return lines;
    lines.push_back(Line::ser2net_raw);
    lines.push_back(Line::ser2net_rfc2217);
    return lines;
}

std::vector<Line> every_line() {
    std::vector<Line> lines = network_lines();
    lines.insert(lines.begin(), Line::pty);
    return lines;
}

std::string line_name(Line line) {
    switch (line) {
        case Line::pty: return "pty";
        case Line::tcp: return "tcp";
        case Line::ser2net_raw: return "ser2net_raw";
        case Line::ser2net_rfc2217: return "ser2net_rfc2217";
    }
    return "unknown";
}

int free_loopback_port() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        close(fd);
        throw std::runtime_error("no free loopback port");
    }
    close(fd);
    return ntohs(address.sin_port);
}

Ser2net::Ser2net(const std::string& device, const std::string& folder)
    : raw_port_(free_loopback_port()), rfc2217_port_(free_loopback_port()) {
    std::error_code error;
    device_ = std::filesystem::canonical(device, error).string();
    // ser2net 4's YAML: both accepters on the one pty, 9600 8N1, modem
    // lines ignored (local), each byte passed on as it comes (no chardelay).
    const std::string config = folder + "/ser2net.yaml";
    std::ofstream(config) << "connection: &raw\n"
                          << "  accepter: tcp,127.0.0.1," << raw_port_ << "\n"
                          << "  connector: serialdev," << device << ",9600n81,local\n"
                          << "  options:\n    chardelay: false\n"
                          << "connection: &rfc2217\n"
                          << "  accepter: telnet(rfc2217),tcp,127.0.0.1," << rfc2217_port_ << "\n"
                          << "  connector: serialdev," << device << ",9600n81,local\n"
                          << "  options:\n    chardelay: false\n";
    // -n: in the foreground; -u: no UUCP lock files (the pty is ours).
    process_ = std::make_unique<Background>(
        ser2net_program(), std::vector<std::string>{"-n", "-u", "-c", config, "-P", folder + "/ser2net.pid"},
        folder + "/ser2net.err");
    if (!listening(raw_port_, 5000) || !listening(rfc2217_port_, 5000))
        throw std::runtime_error("ser2net did not listen (see " + folder + "/ser2net.err)");
}

Ser2net::~Ser2net() { stop(); }

bool Ser2net::wait_until_device_free(int timeout_ms) const {
    if (!process_) return true;
    namespace fs = std::filesystem;
    const std::string descriptors = "/proc/" + std::to_string(process_->pid()) + "/fd";
    for (int waited = 0; waited < timeout_ms; waited += 10) {
        bool held = false;
        std::error_code error;
        for (const fs::directory_entry& fd : fs::directory_iterator(descriptors, error))
            held = held || fs::read_symlink(fd.path(), error) == device_;
        if (!held) return true;
        usleep(10000);
    }
    return false;
}

void Ser2net::stop() {
    if (process_) process_->stop();
    process_.reset();
}

}  // namespace e2e
