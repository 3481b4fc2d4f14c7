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
