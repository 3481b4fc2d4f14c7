// The control channel of a running simulator for GoogleTest programs: the
// control client's answers, with a failure thrown as an exception.
#ifndef TAVRIX_E2E_NATIVE_CONTROL_CHANNEL_H
#define TAVRIX_E2E_NATIVE_CONTROL_CHANNEL_H

#include <string>
#include <vector>

#include "control_client.h"

namespace e2e {

class ControlChannel {
public:
    explicit ControlChannel(const std::string& path);  // the control pty's link
    ControlChannel(const ControlChannel&) = delete;
    ControlChannel& operator=(const ControlChannel&) = delete;

    // One control command; returns the lines it printed before "ok", or
    // throws when the simulator answers "err ...".
    std::vector<std::string> control(const std::string& command);
    // The first line of a control command's output.
    std::string control_line(const std::string& command);
    // The request frames the reader received since the last clear, as hex.
    std::vector<std::string> requests();

private:
    control::Client client_;
};

}  // namespace e2e

#endif
