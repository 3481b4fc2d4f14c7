// A pseudo-terminal that plays a serial port: the simulator keeps the master
// and its own slave descriptor, and a symlink names the slave.
#ifndef TAVRIX_SIM_PTY_H
#define TAVRIX_SIM_PTY_H

#include <string>

namespace tavrix::sim {

class Pty {
public:
    Pty() = default;
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    ~Pty();

    // Opens the pair, sets the slave raw at 9600 baud and links link_path to
    // it (replacing a symlink there, never another file). exclusive sets
    // TIOCEXCL so that further opens of the slave fail.
    bool open(const std::string& link_path, bool exclusive, std::string& error);

    int master() const { return master_; }
    const std::string& slave_path() const { return slave_path_; }
    // Removes the symlink if it still points at this pty.
    void unlink();

private:
    int master_ = -1;
    // Held open so that the master never sees a hang-up when the host closes.
    int slave_ = -1;
    std::string slave_path_;
    std::string link_path_;
};

}  // namespace tavrix::sim

#endif
