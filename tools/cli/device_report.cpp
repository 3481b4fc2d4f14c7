/*
 * Turns what a probe found into sentences for the user and asks the system nothing itself. The
 * kind of problem picks the sentence, and small helpers add the system's own words, the advice
 * about groups and the programs that hold the device. Details whose fields are empty are left out
 * with their brackets, so a sparse probe still gives a whole sentence.
 */
#include "device_report.h"

namespace tavrix::cli {

namespace {

std::string system_says(const DeviceProbe& probe) {
    return probe.system_text.empty() ? "" : " (system: " + probe.system_text + ")";
}

std::string permission_text(const std::string& device, const DeviceProbe& probe) {
    std::string text = "permission denied" + system_says(probe) + ": ";
    // Group advice helps only when the group is known and this login lacks it; otherwise joining
    // it would change nothing.
    if (probe.group.empty() || probe.login_has_group)
        return text + "this user may not open " + device + "; ask whoever runs this machine";
    text += device + " belongs to group " + probe.group;
    // A process has the groups of its login, not those of the database. A user listed in dialout
    // whose login lacks it needs no usermod, only a new login.
    if (probe.listed_in_group)
        return text + ", which this user joined after this login began: log out and in again "
                      "(a new login takes the group), or run 'newgrp " + probe.group + "'";
    return text + ", and this user is not in it: run 'sudo usermod -aG " + probe.group +
           " $USER', then log out and in again (a new login takes the group)";
}

std::string joined(const std::vector<std::string>& items) {
    std::string text;
    // The comma goes before an item once there is text: "4242 minicom" and "4300 cat" give "4242
    // minicom, 4300 cat".
    for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
    return text;
}

}  // namespace

std::string explain_open_failure(const std::string& device, const DeviceProbe& probe) {
    // There is no default label, so a compiler can warn when a new problem has no sentence.
    switch (probe.problem) {
    case OpenProblem::no_such_device:
        return "no such device: " + device + " does not exist";
    case OpenProblem::permission_denied:
        return permission_text(device, probe);
    case OpenProblem::in_use:
        return "in use by another program" +
               (probe.holders.empty() ? "" : " (" + joined(probe.holders) + ")") + system_says(probe) +
               ": close it, or choose another port";
    case OpenProblem::not_serial:
        return device + " opens, but takes no serial line settings" + system_says(probe) +
               ": no serial device is behind it, or another kind of device";
    case OpenProblem::other:
        return "the device refused to open" + system_says(probe);
    case OpenProblem::none:
        break;
    }
    return "it opened when tried again: another program may have held it for a moment";
}

std::string describe_serial_device(const SerialDevice& device) {
    std::string line = device.path;
    if (!device.target.empty()) line += " -> " + device.target;
    if (!device.kernel_name.empty()) line += " (" + device.kernel_name + ")";
    if (!device.usb_id.empty()) line += "  USB " + device.usb_id;
    // Two blanks set off the adapter's part, whichever field begins it; behind a USB id one is
    // enough.
    if (!device.product.empty()) line += (device.usb_id.empty() ? "  " : " ") + device.product;
    return line;
}

std::string device_usage_hint(const std::string& example_path) {
    return "To use one as COM1: tavrix --port 1 --device " + example_path +
           " check\n(any host of the library: set TAVRIX_COM1=" + example_path + ")";
}

}  // namespace tavrix::cli
