// A line the simulator serves, the reader's or the control channel's: a
// pseudo-terminal (--link, --control) or a TCP listener that serves one
// host at a time (--listen, --control-listen).
#ifndef TAVRIX_SIM_SERVED_LINE_H
#define TAVRIX_SIM_SERVED_LINE_H

#include <memory>
#include <string>
#include <vector>

#include "endpoint.h"
#include "net.h"

namespace tavrix::sim {

// What serving a line brought besides bytes.
struct LineNews {
    std::vector<std::string> notes;  // for the trace: a host came, went, was refused
    bool host_gone = false;          // what was pending for it is dropped
};

class ServedLine {
public:
    virtual ~ServedLine() = default;
    // The handles to wait on, appended to watches; output_waiting asks for
    // room to write as well.
    virtual void watch(std::vector<Watch>& watches, bool output_waiting) const = 0;
    // After the wait, with the watches this line added (from first on):
    // the bytes that came are appended to input.
    virtual LineNews serve(const Watch* mine, std::string& input) = 0;
    // Writes what the line takes now; the rest stays for the next round.
    // With no host to write to, the output is dropped.
    virtual void flush(std::string& output) = 0;
    // What the ready line shows: the pty's slave, or the listener's address.
    virtual std::string name() const = 0;
    // What the trace's start note says about the line.
    virtual std::string description() const = 0;
};

// A pseudo-terminal named by a symlink at link; exclusive sets TIOCEXCL.
// Linux only: elsewhere it fails with error.
std::unique_ptr<ServedLine> open_pty_line(const std::string& link, bool exclusive, std::string& error);

// A TCP listener on where; one host at a time, a second is refused.
std::unique_ptr<ServedLine> open_tcp_line(const Endpoint& where, std::string& error);

}  // namespace tavrix::sim

#endif
