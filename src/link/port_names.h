// Which device each port index opens: the built-in name, or the one a port
// variable (TAVRIX_COM1 to TAVRIX_COM8) gives at the time of the open.
#ifndef TAVRIX_LINK_PORT_NAMES_H
#define TAVRIX_LINK_PORT_NAMES_H

#include <stdint.h>

#include "platform/platform.h"

// Longest value of a port variable, terminator included; a longer one is
// refused.
constexpr uint32_t PORT_VALUE_SIZE = 1024;

// Turns a port variable's value into the name the system opens, by the
// rules of the naming: Windows takes COMn (n of 1 or more, no leading zero,
// "COM" in either case) as \\.\COMn, so that COM10 and above open too, and a
// value starting \\.\ as it is; POSIX takes an absolute path as it is.
// On both, a well-formed tcp:// or rfc2217:// endpoint is taken as it is
// (src/platform/network_endpoint.h).
// False, with nothing written, for any other value or one that does not fit.
bool device_name_from_value(port_naming naming, const char* value, char* name, uint32_t size);

enum port_choice {
    PORT_BUILT_IN = 0,    // the variable is unset or empty
    PORT_FROM_VALUE = 1,  // the variable names the device
    PORT_REFUSED = 2      // the variable holds a value no device is opened for
};

struct port_device {
    port_choice choice;
    const char* name;      // what to open; null when refused
    const char* variable;  // "TAVRIX_COM1" ...
    const char* value;     // the variable's value (empty when unset or too long)
};

// The device that port index 0 to 7 opens now. The texts live in the
// module's own buffers until the next call.
port_device choose_port_device(int32_t index);

#endif
