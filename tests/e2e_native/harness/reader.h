// A simulated reader on one of the library's ports, with its control
// channel, for the duration of a test.
#ifndef TAVRIX_E2E_NATIVE_READER_H
#define TAVRIX_E2E_NATIVE_READER_H

#include <memory>
#include <string>
#include <vector>

#include "control_channel.h"
#include "processes.h"

namespace e2e {

// The folder of the e2e ports: COMn is <folder>/ttyTVX<n-1>, a symlink that
// the simulator makes. Slot locks and simulator logs live there too.
std::string port_folder();
std::string port_path(int index);
// The built tavrix-sim, for tests that start it in another role (a relay).
std::string simulator_program();

// One of the eight ports, held for this test alone (an advisory lock on a
// file beside it), so that tests running in parallel never share a port.
class PortSlot {
public:
    PortSlot();  // waits for a free port
    explicit PortSlot(int index);  // waits for this port
    PortSlot(int index, bool wait);  // without wait: held() says whether it was free
    ~PortSlot();
    PortSlot(const PortSlot&) = delete;
    PortSlot& operator=(const PortSlot&) = delete;

    bool held() const { return lock_ >= 0; }
    int index() const { return index_; }       // 0 to 7
    int number() const { return index_ + 1; }  // COM1 to COM8

private:
    bool take(int index, bool wait);
    int index_ = -1;
    int lock_ = -1;
};

// Every port, taken together or not at all: a test never holds some of them
// while it waits for the rest, which another test that holds one of those
// and waits for one of these would wait for in turn.
std::vector<std::unique_ptr<PortSlot>> take_every_port_slot();

struct SimOptions {
    std::string card = "4442";
    std::string image;                // --image FILE
    std::vector<std::string> extra;   // further simulator options
    bool listen = false;              // the reader on TCP (--listen listen_on), not on the slot's port
    std::string listen_on = "127.0.0.1:0";
};

// tavrix-sim on the slot's port; stopped by its process id at the end.
class SimulatedReader {
public:
    SimulatedReader(const PortSlot& slot, const SimOptions& options = {});
    ~SimulatedReader();
    SimulatedReader(const SimulatedReader&) = delete;
    SimulatedReader& operator=(const SimulatedReader&) = delete;

    // The control channel's commands (control_channel.h).
    std::vector<std::string> control(const std::string& command) { return channel_->control(command); }
    std::string control_line(const std::string& command) { return channel_->control_line(command); }
    std::vector<std::string> requests() { return channel_->requests(); }
    ControlChannel& channel() { return *channel_; }
    // Stops the simulator (it saves its image); its exit status.
    int stop();
    pid_t pid() const { return process_->pid(); }
    // With SimOptions::listen: the address the reader listens on, HOST:PORT.
    const std::string& listen_address() const { return listen_address_; }

private:
    std::string control_path_;
    std::string listen_address_;
    std::unique_ptr<Background> process_;
    std::unique_ptr<ControlChannel> channel_;
};

}  // namespace e2e

#endif
