// The built-in port names of a Linux build: the stem of the library build
// that this tool binary links (TAVRIX_PORT_STEM), and the digit 0 to 7.
#include "system.h"

#ifndef TAVRIX_PORT_STEM
#error "TAVRIX_PORT_STEM names the ports of the library this tool links (tools/cli/CMakeLists.txt)"
#endif

namespace tavrix::cli {

std::string built_in_device(int number) { return TAVRIX_PORT_STEM + std::to_string(number - 1); }

}  // namespace tavrix::cli
