// What the tool learns about serial devices from the system (system.h), and
// how it says it: plain data and plain functions, the same on every
// platform, so that the words are tested without the devices.
#ifndef TAVRIX_CLI_DEVICE_REPORT_H
#define TAVRIX_CLI_DEVICE_REPORT_H

#include <string>
#include <vector>

namespace tavrix::cli {

// Why a device did not open, as the device itself answered a second try.
enum class OpenProblem {
    none,               // it opened this time
    no_such_device,
    permission_denied,
    in_use,             // held by another program
    not_serial,         // it opened, but takes no serial line settings
    other,
};

struct DeviceProbe {
    OpenProblem problem = OpenProblem::none;
    std::string system_text;  // the system's words for the error, if any
    // Permission denied on Linux: the group that owns the device, whether
    // the group database lists this user in it, and whether this process
    // (this login) has it.
    std::string group;
    bool listed_in_group = false;
    bool login_has_group = false;
    // In use: the programs seen holding it ("4242 minicom").
    std::vector<std::string> holders;
};

// "permission denied: /dev/ttyUSB0 belongs to group dialout ..." : the
// reason and the fix, after "cannot open COM1 (/dev/ttyUSB0): ".
std::string explain_open_failure(const std::string& device, const DeviceProbe& probe);

// A serial device of this machine.
struct SerialDevice {
    std::string path;      // /dev/ttyUSB0, /dev/serial/by-id/..., or COM3
    std::string target;    // a by-id link: the device it names
    std::string usb_id;    // "0403:6001" for a USB adapter
    std::string product;   // the adapter's product name
    std::string kernel_name;  // Windows: \Device\Serial0
};

// One line for the device: "/dev/ttyUSB0  USB 0403:6001 FT232R USB UART".
std::string describe_serial_device(const SerialDevice& device);

// How to use a listed device: --device, and the variable for other hosts.
std::string device_usage_hint(const std::string& example_path);

}  // namespace tavrix::cli

#endif
