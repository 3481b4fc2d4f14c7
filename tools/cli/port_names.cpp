// Port labels; built into each tool binary with the port names of the
// library build it links (TAVRIX_PORT_STEM).
#include "session.h"

namespace tavrix::cli {

std::string port_label(int number) {
    const std::string com = "COM" + std::to_string(number);
#if defined(TAVRIX_PORT_STEM)
    return com + " (" TAVRIX_PORT_STEM + std::to_string(number - 1) + ")";
#else
    return com;
#endif
}

}  // namespace tavrix::cli
