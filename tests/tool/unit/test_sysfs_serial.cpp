// The serial devices of a Linux machine, listed from a /dev and a /sys that
// the test lays out as the kernel does for a USB serial adapter (ttyUSB,
// two levels below the USB device) and a modem (ttyACM, one level below).
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "sysfs_serial.h"

using namespace tavrix::cli;
namespace fs = std::filesystem;

namespace {

class FakeMachine : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("tavrix-sysfs-" + std::to_string(getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(dev() / "serial" / "by-id");
        fs::create_directories(sys() / "class" / "tty");
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path dev() const { return root_ / "dev"; }
    fs::path sys() const { return root_ / "sys"; }

    static void write(const fs::path& file, const std::string& text) { std::ofstream(file) << text << "\n"; }

    // A tty whose device folder lies depth levels below a USB device.
    void add_tty(const std::string& name, int depth, const std::string& vendor, const std::string& product,
                 const std::string& product_name) {
        std::ofstream(dev() / name).put('\0');
        fs::path usb = sys() / "devices" / "pci0000:00" / ("usb-" + name);
        fs::path at = usb;
        for (int level = 0; level < depth; ++level) at /= "level" + std::to_string(level);
        fs::create_directories(at / "tty" / name);
        if (!vendor.empty()) {
            write(usb / "idVendor", vendor);
            write(usb / "idProduct", product);
            write(usb / "product", product_name);
        }
        fs::create_directories(sys() / "class" / "tty" / name);
        fs::create_directory_symlink(at, sys() / "class" / "tty" / name / "device");
    }

    fs::path root_;
};

}  // namespace

TEST_F(FakeMachine, LinksFirstThenAdaptersWithTheirUsbFacts) {
    add_tty("ttyUSB0", 2, "0403", "6001", "FT232R USB UART");
    add_tty("ttyACM0", 1, "2341", "0043", "Arduino Uno");
    add_tty("ttyUSB10", 2, "067b", "2303", "USB-Serial Controller");
    add_tty("ttyUSB2", 2, "", "", "");  // no USB facts to be found
    std::ofstream(dev() / "ttyS0").put('\0');  // not a USB device: not listed
    fs::create_symlink("../../ttyUSB0", dev() / "serial" / "by-id" / "usb-FTDI_FT232R_A50285BI-if00-port0");
    fs::create_symlink("../../ttyGONE", dev() / "serial" / "by-id" / "usb-Gone-if00");

    const std::vector<SerialDevice> devices = list_serial_devices(dev().string(), sys().string());
    std::vector<std::string> lines;
    for (const SerialDevice& device : devices) lines.push_back(describe_serial_device(device));
    const std::string d = dev().string();
    const std::vector<std::string> expected = {
        d + "/serial/by-id/usb-FTDI_FT232R_A50285BI-if00-port0 -> " + fs::canonical(dev() / "ttyUSB0").string(),
        d + "/serial/by-id/usb-Gone-if00 -> (a broken link)",
        d + "/ttyACM0  USB 2341:0043 Arduino Uno",
        d + "/ttyUSB0  USB 0403:6001 FT232R USB UART",
        d + "/ttyUSB2",
        d + "/ttyUSB10  USB 067b:2303 USB-Serial Controller",
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(FakeMachine, AMachineWithoutSerialDevicesListsNone) {
    EXPECT_TRUE(list_serial_devices(dev().string(), sys().string()).empty());
    fs::remove_all(dev() / "serial");  // no by-id folder at all
    EXPECT_TRUE(list_serial_devices(dev().string(), sys().string()).empty());
}
