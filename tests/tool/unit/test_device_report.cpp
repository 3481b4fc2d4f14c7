// Why a device did not open, in the tool's words, from what the system said.
#include <gtest/gtest.h>

#include "device_report.h"

using namespace tavrix::cli;

namespace {

DeviceProbe probe(OpenProblem problem, const std::string& system = "") {
    DeviceProbe p;
    p.problem = problem;
    p.system_text = system;
    return p;
}

DeviceProbe denied(const std::string& group, bool listed, bool login_has) {
    DeviceProbe p = probe(OpenProblem::permission_denied, "Permission denied");
    p.group = group;
    p.listed_in_group = listed;
    p.login_has_group = login_has;
    return p;
}

}  // namespace

TEST(OpenFailure, EachProblemHasItsReasonAndFix) {
    DeviceProbe held = probe(OpenProblem::in_use);
    held.holders = {"4242 minicom", "4250 screen"};
    const std::string device = "/dev/ttyUSB0";
    const struct {
        const char* name;
        DeviceProbe probe;
        std::string text;
    } cases[] = {
        {"absent", probe(OpenProblem::no_such_device, "No such file or directory"),
         "no such device: /dev/ttyUSB0 does not exist"},
        {"not in the group", denied("dialout", false, false),
         "permission denied (system: Permission denied): /dev/ttyUSB0 belongs to group dialout, and this user "
         "is not in it: run 'sudo usermod -aG dialout $USER', then log out and in again (a new login takes the "
         "group)"},
        {"joined since this login", denied("dialout", true, false),
         "permission denied (system: Permission denied): /dev/ttyUSB0 belongs to group dialout, which this user "
         "joined after this login began: log out and in again (a new login takes the group), or run 'newgrp "
         "dialout'"},
        {"in the group, denied all the same", denied("dialout", true, true),
         "permission denied (system: Permission denied): this user may not open /dev/ttyUSB0; ask whoever runs "
         "this machine"},
        {"no group to join", denied("", false, false),
         "permission denied (system: Permission denied): this user may not open /dev/ttyUSB0; ask whoever runs "
         "this machine"},
        {"held by programs seen", held,
         "in use by another program (4242 minicom, 4250 screen): close it, or choose another port"},
        {"held, the system's words", probe(OpenProblem::in_use, "Access is denied."),
         "in use by another program (system: Access is denied.): close it, or choose another port"},
        {"no serial line", probe(OpenProblem::not_serial, "Inappropriate ioctl for device"),
         "/dev/ttyUSB0 opens, but takes no serial line settings (system: Inappropriate ioctl for device): no "
         "serial device is behind it, or another kind of device"},
        {"anything else", probe(OpenProblem::other, "Input/output error"),
         "the device refused to open (system: Input/output error)"},
        {"opens now", probe(OpenProblem::none),
         "it opened when tried again: another program may have held it for a moment"},
    };
    for (const auto& c : cases) EXPECT_EQ(explain_open_failure(device, c.probe), c.text) << c.name;
}

TEST(SerialDevices, EachIsOneLine) {
    SerialDevice adapter;
    adapter.path = "/dev/ttyUSB0";
    adapter.usb_id = "0403:6001";
    adapter.product = "FT232R USB UART";
    EXPECT_EQ(describe_serial_device(adapter), "/dev/ttyUSB0  USB 0403:6001 FT232R USB UART");

    SerialDevice link;
    link.path = "/dev/serial/by-id/usb-FTDI-if00-port0";
    link.target = "/dev/ttyUSB0";
    EXPECT_EQ(describe_serial_device(link), "/dev/serial/by-id/usb-FTDI-if00-port0 -> /dev/ttyUSB0");

    SerialDevice windows;
    windows.path = "COM3";
    windows.kernel_name = "\\Device\\Serial2";
    EXPECT_EQ(describe_serial_device(windows), "COM3 (\\Device\\Serial2)");

    EXPECT_EQ(device_usage_hint("COM12"),
              "To use one as COM1: tavrix --port 1 --device COM12 check\n(any host of the library: set "
              "TAVRIX_COM1=COM12)");
}
