// Windows has no control pseudo-terminal: --send takes HOST:PORT there.
#include "send_control.h"

namespace tavrix::sim {

bool send_over_device(const std::string& path, const std::string&, AnswerCollector&, std::string& error) {
    error = "'" + path + "' is no HOST:PORT (a control path is a Linux pseudo-terminal)";
    return false;
}

}  // namespace tavrix::sim
