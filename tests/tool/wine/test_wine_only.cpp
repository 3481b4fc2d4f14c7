// The scenarios that only the Wine side has: Windows port names on the port
// map that run_wine.sh writes (COM1 and COM2 readers, COM3 a port held by
// another program, COM4 to COM8 nothing), and the build that --version names.
#include <cstdint>
#include <fstream>

#include "tool_messages.h"
#include "wine_runner.h"

using namespace e2e;

namespace {

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Which Windows a program is built for, from the machine field of its PE
// header: what its --version must name.
std::string windows_build_of(const std::string& program) {
    std::ifstream file(program, std::ios::binary);
    unsigned char header[0x40] = {};
    file.read(reinterpret_cast<char*>(header), sizeof header);
    const uint32_t pe = header[0x3C] | header[0x3D] << 8 | header[0x3E] << 16 | uint32_t{header[0x3F]} << 24;
    unsigned char machine[2] = {};
    file.seekg(pe + 4);
    file.read(reinterpret_cast<char*>(machine), sizeof machine);
    const unsigned code = machine[0] | machine[1] << 8;
    return code == 0x8664 ? "64-bit Windows" : code == 0x014C ? "32-bit Windows" : "unknown machine";
}

}  // namespace

TEST_F(ToolReader, VersionNamesTheProjectVersionAndTheBuild) {
    // TAVRIX_EXPECTED_VERSION: the project version, from CMake.
    start_reader();
    const Finished run = tool_as_is({"--version"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "tavrix " TAVRIX_EXPECTED_VERSION " (" + windows_build_of(wine_setup().tool) + ")\n");
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(reader().requests().empty());
}

TEST_F(ToolReader, PortsTellsWhichComPortsOpen) {
    const Finished run = tool_as_is({"ports"});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = lines_of(run.out);
    ASSERT_GE(lines.size(), 11u) << run.out;
    for (int number = 1; number <= 8; ++number) {
        const std::string& line = lines[number];
        EXPECT_EQ(line.rfind("COM" + std::to_string(number) + " ", 0), 0u) << line;
        if (number <= 2) EXPECT_TRUE(ends_with(line, " " + CAN_BE_OPENED)) << line;
        else EXPECT_NE(line.find(" " + CANNOT_BE_OPENED), std::string::npos) << line;
    }
    // Wine lists the ports it maps (COM1 to COM10 here) under SERIALCOMM.
    EXPECT_EQ(lines[10], "Serial devices on this machine (HKLM\\HARDWARE\\DEVICEMAP\\SERIALCOMM):");
    EXPECT_NE(run.out.find("\n  COM10 (\\Device\\Serial"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("To use one as COM1: tavrix --port 1 --device COM2 check\n"), std::string::npos) << run.out;
}

// (Here and not in the shared scenarios: ports opens every port, which the
// native tests running side by side must not meet.)
TEST_F(ToolReader, PortsShowsThePortThatDeviceNames) {
    const Finished run = tool_as_is({"--port", "5", "--device", "COM2", "ports"});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = lines_of(run.out);
    ASSERT_GE(lines.size(), 6u) << run.out;
    EXPECT_EQ(lines[5].rfind("COM5 (COM2) from TAVRIX_COM5 ", 0), 0u) << lines[5];
    EXPECT_TRUE(ends_with(lines[5], " " + CAN_BE_OPENED)) << lines[5];
}

TEST_F(ToolReader, CheckSaysWhyAComPortDoesNotOpen) {
    const struct {
        const char* port;
        std::string reason;
    } cases[] = {
        // Held by another program, which Wine reports as a lock.
        {"3", in_use("", "Lock violation.")},
        // Mapped to a path where nothing is: Wine opens the name, but no line is behind it.
        {"4", not_serial("COM4", "Invalid function.")},
    };
    for (const auto& c : cases) {
        const std::string label = std::string("COM") + c.port;
        const Finished run = tool_as_is({"--port", c.port, "check"});
        EXPECT_EQ(run.status, 2) << label;
        EXPECT_EQ(run.out, "") << label;
        EXPECT_EQ(run.err, cannot_open(label, c.reason)) << label;
    }
}
