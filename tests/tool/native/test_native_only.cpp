// The scenarios that only the native side has: the library of this very
// process holding a port, every port taken at once, a port on a device of
// the test's choosing or one this user may not open, and a terminal on
// stderr for the progress bar.
#include <fcntl.h>
#include <grp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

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

// Puts the port's link on a device of the test's choosing.
void point_port_at(int index, const std::string& device) {
    unlink(port_path(index).c_str());
    ASSERT_EQ(symlink(device.c_str(), port_path(index).c_str()), 0) << port_path(index);
}

// A folder in /tmp that every user may enter, holding the tool and the
// library it loads: a program run as another user must not depend on the
// folders of the checkout, which may be its owner's alone.
class FolderForAnotherUser {
public:
    FolderForAnotherUser() {
        char name[] = "/tmp/tavrix-other-user-XXXXXX";
        if (mkdtemp(name) == nullptr) return;
        path_ = name;
        namespace fs = std::filesystem;
        fs::permissions(path_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
        fs::copy_file(TAVRIX_TOOL_PROGRAM, tool());
        fs::copy_file(TAVRIX_TOOL_LIBRARY, path_ + "/" + TAVRIX_TOOL_LIBRARY_SONAME);
    }
    ~FolderForAnotherUser() {
        if (!path_.empty()) std::filesystem::remove_all(path_);
    }
    bool made() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    std::string tool() const { return path_ + "/tavrix"; }

private:
    std::string path_;
};

}  // namespace

TEST_F(ToolReader, PortsTellsWhichPortsOpen) {
    start_reader();
    const OtherPortsElsewhere quiet(native(runner()).slot().index(), scratch("absent"));
    Finished run = tool_as_is({"ports"});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = lines_of(run.out);
    ASSERT_GE(lines.size(), 11u) << run.out;
    for (int number = 1; number <= 8; ++number)
        EXPECT_EQ(lines[number].rfind("COM" + std::to_string(number) + " (", 0), 0u) << lines[number];
    EXPECT_NE(ports_line(run, label()).find(CAN_BE_OPENED), std::string::npos) << run.out;
    EXPECT_EQ(lines[10].rfind("Serial devices on this machine (/dev/serial/by-id, /dev/ttyUSB*, /dev/ttyACM*):", 0), 0u)
        << run.out;

    // While a host holds the port, no one else can open it, and the tool says who holds it.
    ASSERT_EQ(init_com(native(runner()).slot().index()), RC_OK);
    run = tool_as_is({"ports"});
    const std::string holders = programs({getpid(), native(runner()).simulator().pid()});
    EXPECT_NE(ports_line(run, label()).find(CANNOT_BE_OPENED + in_use(holders)), std::string::npos) << run.out;
    EXPECT_EQ(close_com(), RC_OK);
}

TEST_F(ToolReader, PortsFailsWhenNoPortOpens) {
    const auto all = take_every_port_slot();  // every port, and no reader on any
    const Finished run = tool_as_is({"ports"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "tavrix: none of COM1 to COM8 can be opened\n");
    EXPECT_NE(run.out.find("COM1 (" + port_path(0) + ")"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(CANNOT_BE_OPENED + no_such_device(port_path(0)) + "\n"), std::string::npos) << run.out;
}

TEST_F(ToolReader, AnOpenThatFailsIsExplainedFromTheDevice) {
    const int index = native(runner()).slot().index();
    const std::string path = port_path(index);
    // No reader at all: no device behind the port's name.
    Finished run = tool({"check"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, cannot_open(label(), no_such_device(path) + PORTS_HINT));

    // A reader whose port another host holds.
    start_reader();
    ASSERT_EQ(init_com(index), RC_OK);
    run = tool({"check"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, cannot_open(label(), in_use(programs({getpid(), native(runner()).simulator().pid()}))));
    EXPECT_EQ(close_com(), RC_OK);
    EXPECT_EQ(tool({"check"}).status, 0);

    // A device that is not a serial port.
    point_port_at(index, "/dev/null");
    run = tool({"check"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, cannot_open(label(), not_serial(path, "Inappropriate ioctl for device")));
    unlink(path.c_str());
}

TEST_F(ToolReader, APortThisUserMayNotOpenNamesTheGroupToJoin) {
    // A terminal of group dialout, mode 0660, and the tool run as nobody with
    // no groups, from a folder of its own, on a port link in that folder.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the tool as another user";
    const group* dialout = getgrnam("dialout");
    if (dialout == nullptr) GTEST_SKIP() << "no dialout group on this machine";
    const FolderForAnotherUser folder;
    ASSERT_TRUE(folder.made()) << "no folder in /tmp for the other user";
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string terminal = ptsname(master);
    ASSERT_EQ(chown(terminal.c_str(), 0, dialout->gr_gid), 0);
    ASSERT_EQ(chmod(terminal.c_str(), 0660), 0);
    const std::string link = folder.path() + "/port";
    ASSERT_EQ(symlink(terminal.c_str(), link.c_str()), 0) << link;
    const int number = native(runner()).slot().number();

    std::vector<std::string> as_nobody = {"--reuid=65534", "--regid=65534", "--clear-groups", "--", "/usr/bin/env",
                                          "LD_LIBRARY_PATH=" + folder.path(),
                                          "TAVRIX_COM" + std::to_string(number) + "=" + link};
    for (const std::string& word : program_command(folder.tool(), {"--port", std::to_string(number), "check"}))
        as_nobody.push_back(word);
    const Finished run = run_program("/usr/bin/setpriv", as_nobody);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.err, cannot_open("COM" + std::to_string(number) + " (" + link + ")",
                                   "permission denied (system: Permission denied): " + link +
                                       " belongs to group dialout, and this user is not in it: run "
                                       "'sudo usermod -aG dialout $USER', then log out and in again "
                                       "(a new login takes the group)"));
    close(master);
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
    EXPECT_NE(run.err.find("] 2048/2048 bytes 100%  "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(" B/s, 0 s left"), std::string::npos) << run.err;  // the rate, and nothing left

    run = tool({"--card", "24c16", "dump", "-o", scratch("b.bin")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // A short transfer shows nothing even on a terminal.
    run = tool({"--card", "24c16", "read", "0", "16"}, on_terminal);
    EXPECT_EQ(run.err, "");
}

TEST_F(ToolMemory, AnEndlessFileIsReadOnlyAsFarAsItsUse) {
    // /dev/zero never ends: each command reads one byte past what it takes
    // and refuses it, instead of holding it all.
    start_reader();
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"restore", "/dev/zero", "--code", "FFFFFF"}, "/dev/zero holds more than 256 bytes; a 4442 card holds 256"},
        {{"write", "0", "--file", "/dev/zero", "--code", "FFFFFF"},
         "/dev/zero holds more than 256 bytes; a 4442 card holds 256"},
        {{"guest", "write", "/dev/zero", "--code", "000000"},
         "/dev/zero holds more than 16384 bytes; a guest card takes 192 hex digits"},
    };
    for (const auto& c : cases) {
        const Finished run = tool(c.args);
        EXPECT_EQ(run.status, 4) << c.args[0];
        EXPECT_EQ(run.err, "tavrix: " + c.err + "\n");
    }
    EXPECT_TRUE(reader().requests().empty());
}

TEST_F(ToolReader, VersionNamesTheProjectVersion) {
    // TAVRIX_EXPECTED_VERSION: the project version, from CMake.
    const Finished run = tool_as_is({"--version"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "tavrix " TAVRIX_EXPECTED_VERSION "\n");
    EXPECT_EQ(run.err, "");
}
