// Which device a port index opens: the port variables' rules on each
// system, and how an open follows them on the fake port.
#include <string>

#include "link/port_names.h"
#include "link_fixture.h"

using namespace tavrix;

namespace {

// "" where the value is refused.
std::string device_for(port_naming naming, const std::string& value, uint32_t size = 64) {
    // The prefilled text makes a write during a refusal visible. The real buffer has 64 bytes
    // whatever size is passed on, so a size argument may be smaller to test the limit but must not
    // be larger.
    char name[64] = "untouched";
    if (!device_name_from_value(naming, value.c_str(), name, size)) {
        EXPECT_STREQ(name, "untouched") << "a refusal writes nothing";
        return "";
    }
    return name;
}

TEST(PortVariableRules, WindowsTakesComNamesAndDeviceNamesAsGiven) {
    const struct {
        const char* value;
        const char* device;
    } cases[] = {
        {"COM1", "\\\\.\\COM1"},
        {"COM12", "\\\\.\\COM12"},
        {"COM256", "\\\\.\\COM256"},
        {"com3", "\\\\.\\com3"},
        {"\\\\.\\COM12", "\\\\.\\COM12"},
        {"\\\\.\\GLOBALROOT\\Device\\Serial0", "\\\\.\\GLOBALROOT\\Device\\Serial0"},
        {"COM0", ""},
        {"COM01", ""},
        {"COM", ""},
        {"COM1 ", ""},
        {"COM1x", ""},
        {"COMX", ""},
        {"XOM3", ""},
        {"CAM3", ""},
        {"COX3", ""},
        {"xom3", ""},
        {"LPT1", ""},
        {"\\\\.\\", ""},
        {"\\\\?\\COM1", ""},
        {"C:\\ports\\COM1", ""},
        {"/dev/ttyUSB0", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(device_for(PORT_NAMING_WINDOWS, c.value), c.device) << c.value;
}

// The one thing asked of a value here is that it starts with a slash. Relative paths and a leading
// tilde are refused, not expanded.
TEST(PortVariableRules, PosixTakesAbsolutePathsAsGiven) {
    const struct {
        const char* value;
        const char* device;
    } cases[] = {
        {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"/dev/serial/by-id/usb-FTDI_FT232R-if00-port0", "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0"},
        {"/dev/pts/7", "/dev/pts/7"},
        {"ttyUSB0", ""},
        {"./ttyUSB0", ""},
        {"~/ttyUSB0", ""},
        {"COM1", ""},
        {"\\\\.\\COM1", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(device_for(PORT_NAMING_POSIX, c.value), c.device) << c.value;
}

// The size includes the terminating zero. "/dev/ttyUSB0" has 12 characters and needs 13 bytes;
// COM12 grows to 9 characters with its prefix and needs 10, so the limit applies to the finished
// device name and not to the value.
TEST(PortVariableRules, ANameThatDoesNotFitIsRefused) {
    EXPECT_EQ(device_for(PORT_NAMING_POSIX, "/dev/ttyUSB0", 13), "/dev/ttyUSB0");
    EXPECT_EQ(device_for(PORT_NAMING_POSIX, "/dev/ttyUSB0", 12), "");
    EXPECT_EQ(device_for(PORT_NAMING_WINDOWS, "COM12", 10), "\\\\.\\COM12");
    EXPECT_EQ(device_for(PORT_NAMING_WINDOWS, "COM12", 9), "");
}

class PortVariableTest : public LinkTest {
protected:
    // The number in the variable's name is one more than the port index: init_com(2) looks up
    // TAVRIX_COM3.
    void set(int number, const std::string& value) { port().settings["TAVRIX_COM" + std::to_string(number)] = value; }
};

TEST_F(PortVariableTest, EachVariableNamesItsOwnPortAtTheTimeOfTheOpen) {
    port().naming = PORT_NAMING_POSIX;
    set(3, "/dev/ttyUSB0");
    set(8, "/dev/serial/by-id/reader");
    EXPECT_EQ(init_com(2), RC_OK);
    EXPECT_EQ(ic_init(7, 0), RC_DEVICE_OPEN);
    // The built-in name does not pass through the value rules. COM1 opens here although the same
    // text given as a value would be refused under POSIX naming.
    EXPECT_EQ(auto_init(0, 0), RC_DEVICE_OPEN);  // TAVRIX_COM1 unset: the built-in name
    set(2, "");                                  // empty: the built-in name too
    EXPECT_EQ(init_com(1), RC_OK);
    set(3, "/dev/ttyACM0");  // read again at the next open
    EXPECT_EQ(init_com(2), RC_OK);
    EXPECT_EQ(port().opened_names,
              (std::vector<std::string>{"/dev/ttyUSB0", "/dev/serial/by-id/reader", "COM1", "COM2", "/dev/ttyACM0"}));
}

// The naming is left as the fake sets it, which follows the Windows rules. The second open needs
// no close before it, because it names a different device.
TEST_F(PortVariableTest, AComNameOpensItsDeviceNameOnWindows) {
    set(1, "COM12");
    EXPECT_EQ(init_com(0), RC_OK);
    set(1, "\\\\.\\COM3");
    EXPECT_EQ(init_com(0), RC_OK);
    EXPECT_EQ(port().opened_names, (std::vector<std::string>{"\\\\.\\COM12", "\\\\.\\COM3"}));
}

// Refused like an index out of range: no system call, g_hCom as it was,
// and the port opened before still works.
TEST_F(PortVariableTest, ARefusedValueFailsTheOpenAndTouchesNothing) {
    ASSERT_EQ(init_com(1), RC_OK);
    void* const open_handle = g_hCom;
    port().system_calls = 0;
    const std::string refused[] = {"ttyS0", "/dev/ttyS0", "COM0", "XOM3", "CAM3", "COX3",
                                   std::string(PORT_VALUE_SIZE, 'C')};
    for (const std::string& value : refused) {
        SCOPED_TRACE(value.substr(0, 20));
        set(1, value);
        EXPECT_EQ(init_com(0), RC_LINK);
        EXPECT_EQ(ic_init(0, 0), RC_LINK);
        EXPECT_EQ(auto_init(0, 0), RC_LINK);
        EXPECT_EQ(g_hCom, open_handle);
    }
    EXPECT_EQ(port().opened_names, std::vector<std::string>{"COM2"});
    EXPECT_EQ(port().system_calls, 0);
    port().answer(fake::result_reply(0));
    EXPECT_EQ(power_on(), RC_OK);
    EXPECT_EQ(close_com(), RC_OK);
}

// The longest value a port variable may hold opens whole, by either
// system's rules; one byte more is refused before any system call.
TEST_F(PortVariableTest, AValueOfTheLongestLengthOpensWholeAndOneByteMoreIsRefused) {
    const uint32_t longest = PORT_VALUE_SIZE - 1;
    const std::string com_digits = "COM1" + std::string(longest - 4, '0');
    const struct {
        const char* what;
        port_naming naming;
        std::string value;
        std::string device;  // "" when refused
    } cases[] = {
        {"POSIX path, longest", PORT_NAMING_POSIX, "/" + std::string(longest - 1, 'd'), "/" + std::string(longest - 1, 'd')},
        {"POSIX path, one more", PORT_NAMING_POSIX, "/" + std::string(longest, 'd'), ""},
        {"COMn, longest", PORT_NAMING_WINDOWS, com_digits, "\\\\.\\" + com_digits},
        {"COMn, one more", PORT_NAMING_WINDOWS, com_digits + "0", ""},
        {"device name, longest", PORT_NAMING_WINDOWS, "\\\\.\\" + std::string(longest - 4, 'D'),
         "\\\\.\\" + std::string(longest - 4, 'D')},
        {"device name, one more", PORT_NAMING_WINDOWS, "\\\\.\\" + std::string(longest - 3, 'D'), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fake::reset();
        port().naming = c.naming;
        set(1, c.value);
        if (c.device.empty()) {
            EXPECT_EQ(init_com(0), RC_LINK);
            EXPECT_TRUE(port().opened_names.empty());
            EXPECT_EQ(port().system_calls, 0);
        } else {
            EXPECT_EQ(init_com(0), RC_OK);
            EXPECT_EQ(port().opened_names, std::vector<std::string>{c.device});
        }
    }
}

TEST_F(PortVariableTest, TheLogSaysWhichDeviceEachOpenChose) {
    port().settings[LOG_VARIABLE] = "ports.log";
    port().naming = PORT_NAMING_POSIX;
    EXPECT_EQ(init_com(0), RC_OK);
    set(2, "/dev/ttyUSB0");
    EXPECT_EQ(init_com(1), RC_OK);
    set(3, "ttyUSB1");
    EXPECT_EQ(init_com(2), RC_LINK);
    set(4, std::string(PORT_VALUE_SIZE, '/'));
    // A row of slashes would pass as an absolute path, so its length is the sole reason for this
    // refusal. The log then leaves the value out, while the bad value of COM3 is quoted.
    EXPECT_EQ(init_com(3), RC_LINK);
    std::vector<std::string> notes;
    for (const std::string& line : fake::log_lines("ports.log")) {
        // Takes the text from the marker on, which drops whatever stands before it in the line and
        // skips log lines that are not about choosing a device.
        const size_t note = line.find("-- COM");
        if (note != std::string::npos) notes.push_back(line.substr(note));
    }
    const std::vector<std::string> expected = {
        "-- COM1: COM1 (built in)",
        "-- COM2: /dev/ttyUSB0 (TAVRIX_COM2=/dev/ttyUSB0)",
        "-- COM3: TAVRIX_COM3=\"ttyUSB1\" names no device this system opens: nothing opened",
        "-- COM4: TAVRIX_COM4 is too long: nothing opened",
    };
    EXPECT_EQ(notes, expected);
}

}  // namespace
