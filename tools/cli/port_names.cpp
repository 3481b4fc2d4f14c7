// Port labels; built into each tool binary with the port names of the
// library build it links (TAVRIX_PORT_STEM).
#include "session.h"
#include "tavrix_protocol.h"

namespace tavrix::cli {

std::string port_label(int number) {
    const std::string com = COM_PORT_NAMES[number - 1];
#if defined(TAVRIX_PORT_STEM)
    return com + " (" TAVRIX_PORT_STEM + std::to_string(number - 1) + ")";
#else
    return com;
#endif
}

}  // namespace tavrix::cli
