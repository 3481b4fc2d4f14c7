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
    ASSERT_EQ(lines.size(), 8u) << run.out;
    for (int number = 1; number <= 8; ++number) {
        const std::string& line = lines[number - 1];
        const std::string shown = number <= 2 ? CAN_BE_OPENED : CANNOT_BE_OPENED;
        EXPECT_EQ(line.rfind("COM" + std::to_string(number) + " ", 0), 0u) << line;
        EXPECT_TRUE(ends_with(line, " " + shown)) << line;
    }
}

TEST_F(ToolReader, CheckFailsOnAHeldOrAbsentComPort) {
    const struct {
        const char* port;
        const char* label;
    } cases[] = {
        {"3", "COM3"},  // held by another program
        {"4", "COM4"},  // nothing there
    };
    for (const auto& c : cases) {
        const Finished run = tool_as_is({"--port", c.port, "check"});
        EXPECT_EQ(run.status, 2) << c.label;
        EXPECT_EQ(run.out, "") << c.label;
        EXPECT_EQ(run.err, cannot_open(c.label)) << c.label;
    }
}
