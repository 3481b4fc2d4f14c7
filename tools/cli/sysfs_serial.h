// The serial devices of a Linux machine, from the device folder and sysfs:
// the /dev/serial/by-id links with their targets, then ttyUSB* and ttyACM*
// with the USB vendor:product and product name of the adapter. The roots
// are parameters so that a test lists a folder of its own making.
#ifndef TAVRIX_CLI_SYSFS_SERIAL_H
#define TAVRIX_CLI_SYSFS_SERIAL_H

#include <string>
#include <vector>

#include "device_report.h"

namespace tavrix::cli {

// dev_root is /dev, sys_root /sys on a real machine.
std::vector<SerialDevice> list_serial_devices(const std::string& dev_root, const std::string& sys_root);

}  // namespace tavrix::cli

#endif
