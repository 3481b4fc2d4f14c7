// Windows has no pseudo-terminals: the simulator serves TCP only there.
#include "served_line.h"

namespace tavrix::sim {

std::unique_ptr<ServedLine> open_pty_line(const std::string& link, bool, std::string& error) {
    error = "--link " + link + ": no pseudo-terminals here; serve the reader with --listen ADDR:PORT";
    return nullptr;
}

}  // namespace tavrix::sim
