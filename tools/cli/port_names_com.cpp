// The built-in port names of a Windows build: COM1 to COM8.
#include "system.h"
#include "tavrix_protocol.h"

namespace tavrix::cli {

std::string built_in_device(int number) { return COM_PORT_NAMES[number - 1]; }

}  // namespace tavrix::cli
