// tavrix.exe check, ports, power and --version, and how it fails on a port
// without a reader that answers.
#include <fstream>

#include "harness/tool_messages.h"
#include "tavrix_protocol.h"
#include "wine_tool.h"

using namespace e2e;

namespace {

// The command byte of a request frame as the control channel lists it.
unsigned command_of(const std::string& frame) { return std::stoul(frame.substr(3, 2), nullptr, 16); }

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

class ToolReader : public WineToolTest {};

TEST_F(ToolReader, CheckTalksToTheReader) {
    const Finished run = tool({"check"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, reader_answers("COM1"));
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> frames = reader().requests();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(command_of(frames[0]), tavrix::CMD_HANDSHAKE) << frames[0];
}

TEST_F(ToolReader, PortsTellsWhichPortsOpen) {
    // COM1 and COM2 lead to readers, COM3 to a held port, COM4 to COM8 nowhere.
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

TEST_F(ToolReader, PowerSwitchesTheCard) {
    Finished run = tool({"power", "on"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "card power on\n");
    EXPECT_NE(reader().control_line("card state").find("power=on"), std::string::npos);
    run = tool({"power", "off"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "card power off\n");
    EXPECT_NE(reader().control_line("card state").find("power=off"), std::string::npos);
}

TEST_F(ToolReader, VersionNamesTheProjectVersionAndTheBuild) {
    // TAVRIX_EXPECTED_VERSION: the project version, from CMake.
    const Finished run = tool_as_is({"--version"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "tavrix " TAVRIX_EXPECTED_VERSION " (" + windows_build_of(wine_tool_setup().tool) + ")\n");
    EXPECT_TRUE(reader().requests().empty());
}

TEST_F(ToolReader, FailuresGiveTheirMessageAndExitStatus) {
    const struct {
        const char* setup;  // control command for reader A first
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {"fault silent", {"--port", "1", "check"}, 2, "tavrix: handshake: " + NO_ANSWER + "\n"},
        {"", {"--port", "3", "check"}, 2, cannot_open("COM3")},  // held by another program
        {"", {"--port", "4", "check"}, 2, cannot_open("COM4")},  // nothing there
        {"card remove", {"--port", "1", "power", "on"}, 1, "tavrix: card power on: " + refused(0x50) + "\n"},
        {"", {"--port", "9", "check"}, 3, ""},
    };
    for (const auto& c : cases) {
        if (*c.setup) reader().control(c.setup);
        const Finished run = tool_as_is(c.args);
        const std::string shown = c.args[1] + " " + c.args[2];
        EXPECT_EQ(run.status, c.status) << shown;
        EXPECT_EQ(run.out, "") << shown;
        if (c.status == 3)
            EXPECT_NE(run.err.find(USAGE_HINT), std::string::npos) << shown << run.err;
        else
            EXPECT_EQ(run.err, c.err) << shown;
        reader().control("fault none");
    }
}
