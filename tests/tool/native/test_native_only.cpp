// The scenarios that only the native side has: the library of this very
// process holding a port, every port taken at once, and a terminal on
// stderr for the progress bar.
#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include "native_runner.h"
#include "tavrix.h"
#include "tool_messages.h"

using namespace e2e;

namespace {

std::string ports_line(const Finished& run, const std::string& label) {
    for (const std::string& line : lines_of(run.out))
        if (line.rfind(label + " ", 0) == 0) return line;
    return "";
}

// The locks of every port but one, so that no test running beside this one
// opens a port while `ports` probes all eight. Taken all at once or not at
// all, never waiting while holding one, so that it cannot deadlock with a
// test that takes several ports in turn.
class OtherPortsHeld {
public:
    explicit OtherPortsHeld(int own_index) {
        for (;;) {
            if (take_all_but(own_index)) return;
            release();
            const timespec pause = {0, 20 * 1000000L};
            nanosleep(&pause, nullptr);
        }
    }
    ~OtherPortsHeld() { release(); }

private:
    bool take_all_but(int own_index) {
        for (int i = 0; i < 8; ++i) {
            if (i == own_index) continue;
            const std::string path = port_folder() + "/slot" + std::to_string(i) + ".lock";
            const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
            if (fd < 0) return false;
            locks_.push_back(fd);
            if (flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
        }
        return true;
    }
    void release() {
        for (int fd : locks_) close(fd);
        locks_.clear();
    }
    std::vector<int> locks_;
};

}  // namespace

TEST_F(ToolReader, PortsTellsWhichPortsOpen) {
    start_reader();
    const OtherPortsHeld quiet(native(runner()).slot().index());
    Finished run = tool_as_is({"ports"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(lines_of(run.out).size(), 8u) << run.out;
    EXPECT_NE(ports_line(run, label()).find(CAN_BE_OPENED), std::string::npos) << run.out;

    // While a host holds the port, no one else can open it.
    ASSERT_EQ(init_com(native(runner()).slot().index()), RC_OK);
    run = tool_as_is({"ports"});
    EXPECT_NE(ports_line(run, label()).find(CANNOT_BE_OPENED), std::string::npos) << run.out;
    EXPECT_EQ(close_com(), RC_OK);
}

TEST_F(ToolReader, PortsFailsWhenNoPortOpens) {
    std::vector<std::unique_ptr<PortSlot>> all;  // every port, and no reader on any
    for (int i = 0; i < 8; ++i) all.push_back(std::make_unique<PortSlot>(i));
    const Finished run = tool_as_is({"ports"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "tavrix: none of COM1 to COM8 can be opened\n");
}

TEST_F(ToolReader, CheckFailsOnAPortThatCannotBeOpened) {
    const std::string refused = cannot_open(label());
    // No reader at all.
    Finished run = tool({"check"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, refused);
    // A reader whose port another host holds.
    start_reader();
    ASSERT_EQ(init_com(native(runner()).slot().index()), RC_OK);
    run = tool({"check"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, refused);
    EXPECT_EQ(close_com(), RC_OK);
    EXPECT_EQ(tool({"check"}).status, 0);
}

TEST_F(ToolMemory, LongTransfersShowProgressOnlyOnATerminal) {
    // At the line's own pace a 2 KiB card takes a few seconds.
    SimOptions paced;
    paced.card = "24c16";
    paced.extra = {"--pace"};
    native(runner()).start_reader(paced);
    RunOptions on_terminal;
    on_terminal.stderr_is_tty = true;
    Finished run = tool({"--card", "24c16", "dump", "-o", scratch("a.bin")}, on_terminal);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("reading ["), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("] 2048/2048 bytes 100%"), std::string::npos) << run.err;

    run = tool({"--card", "24c16", "dump", "-o", scratch("b.bin")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // A short transfer shows nothing even on a terminal.
    run = tool({"--card", "24c16", "read", "0", "16"}, on_terminal);
    EXPECT_EQ(run.err, "");
}

TEST_F(ToolReader, VersionNamesTheProjectVersion) {
    // TAVRIX_EXPECTED_VERSION: the project version, from CMake.
    const Finished run = tool_as_is({"--version"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "tavrix " TAVRIX_EXPECTED_VERSION "\n");
    EXPECT_EQ(run.err, "");
}
