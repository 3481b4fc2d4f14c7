// What the tool asks of the system beyond the library: its own environment,
// terminals, a look at a serial device that would not open, and the serial
// devices the machine has. One file per platform, chosen at link time:
// system_posix.cpp (with sysfs_serial.cpp on Linux) and system_win32.cpp.
#ifndef TAVRIX_CLI_SYSTEM_H
#define TAVRIX_CLI_SYSTEM_H

#include <string>
#include <vector>

#include "device_report.h"

namespace tavrix::cli {

// The tool's own environment, which the library reads at each open.
std::string environment(const std::string& name);  // "" when unset
void set_environment(const std::string& name, const std::string& value);

bool stdin_is_terminal();
bool stderr_is_terminal();

// Turns echo of standard input off for as long as it lives, on a terminal.
class EchoOff {
public:
    EchoOff();
    ~EchoOff();
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    bool active_ = false;
};

// The port name of this build for COMn, as the library opens it when
// TAVRIX_COMn is unset: "/dev/ttyS0" ... on Linux, "COM1" ... on Windows.
std::string built_in_device(int number);

// A device name for examples in the help: "/dev/ttyUSB0", "COM12".
std::string example_device();

// What --device PATH becomes as the value of TAVRIX_COMn: on Linux a
// relative path is made absolute (the library takes absolute paths only).
std::string device_value(const std::string& given);

// The name the library opens for a TAVRIX_COMn value, or "" for a value it
// refuses without touching a device (see naming_rule()).
std::string device_for_value(const std::string& value);
// The rule, in words, for a message: "an absolute path such as /dev/ttyUSB0".
std::string naming_rule();

// Opens the device as the library would, to learn why the library could
// not, and closes it again.
DeviceProbe probe_device(const std::string& name);

// The serial devices of this machine, in a stable order, and where the
// tool looked for them ("/dev/serial/by-id, /dev/ttyUSB*, /dev/ttyACM*").
std::vector<SerialDevice> serial_devices();
std::string serial_device_sources();

}  // namespace tavrix::cli

#endif
