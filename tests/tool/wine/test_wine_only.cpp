// The scenarios that only the Wine side has: Windows port names on the port
// map that run_wine.sh writes (COM1 and COM2 readers, COM3 a port held by
// another program, COM4 to COM8 nothing).
#include "tool_messages.h"
#include "wine_runner.h"

using namespace e2e;

namespace {

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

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
