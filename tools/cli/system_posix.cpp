// The tool's system seam on Linux and other POSIX systems.
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "sysfs_serial.h"
#include "system.h"

namespace tavrix::cli {

namespace fs = std::filesystem;

std::string environment(const std::string& name) {
    const char* value = getenv(name.c_str());
    // getenv returns null for an unset name, from which no string may be built. Unset and empty
    // therefore look the same to callers.
    return value == nullptr ? "" : value;
}

void set_environment(const std::string& name, const std::string& value) {
    // The 1 replaces an existing value, so a device given as an option wins over the inherited
    // variable.
    setenv(name.c_str(), value.c_str(), 1);
}

bool stdin_is_terminal() { return isatty(STDIN_FILENO) != 0; }
bool stderr_is_terminal() { return isatty(STDERR_FILENO) != 0; }

namespace {
// One copy for the whole process, so only one EchoOff may live at a time: a second would save the
// settings with echo already off.
termios saved_terminal{};
}  // namespace

EchoOff::EchoOff() {
    active_ = tcgetattr(STDIN_FILENO, &saved_terminal) == 0;
    if (!active_) return;
    termios quiet = saved_terminal;
    // Only echo is cleared. Line editing stays on, so Backspace still works while a secret is
    // typed.
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // TCSAFLUSH drops input typed but not yet read. active_ stays true only if the change
    // succeeded, so the destructor restores nothing that was not changed.
    active_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
}

EchoOff::~EchoOff() {
    if (active_) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_terminal);
}

std::string example_device() { return "/dev/ttyUSB0"; }

std::string device_value(const std::string& given) {
    if (given.empty() || given[0] == '/') return given;
    std::error_code error;
    // In /dev, "./ttyUSB0" becomes "/dev/ttyUSB0". Normalizing works on the text alone and follows
    // no links. If no absolute path can be made, the text stays relative and device_for_value
    // turns it into "".
    const fs::path absolute = fs::absolute(given, error);
    return error ? given : absolute.lexically_normal().string();
}

std::string device_for_value(const std::string& value) { return !value.empty() && value[0] == '/' ? value : ""; }

std::string naming_rule() { return "an absolute path such as /dev/ttyUSB0"; }

namespace {

// The programs other than this one with the device open: "4242 minicom".
// Only those whose descriptors this user may see.
std::vector<std::string> programs_holding(const std::string& name) {
    std::vector<std::pair<long, std::string>> found;
    struct stat device;
    // stat follows links, so a by-id link and its ttyUSB node give the same device number, which
    // is what the search below compares.
    if (stat(name.c_str(), &device) != 0 || !S_ISCHR(device.st_mode)) return {};
    std::error_code error;
    for (const fs::directory_entry& process : fs::directory_iterator("/proc", error)) {
        const std::string pid = process.path().filename().string();
        // Entries of /proc that are not all digits are not processes. This process is left out
        // because probe_device may still have the device open during the search.
        if (pid.find_first_not_of("0123456789") != std::string::npos || pid == std::to_string(getpid()))
            continue;
        std::error_code fd_error;
        // A descriptor folder this user may not read gives an empty range, and the search goes on
        // with the next process.
        for (const fs::directory_entry& fd : fs::directory_iterator(process.path() / "fd", fd_error)) {
            struct stat held;
            if (stat(fd.path().c_str(), &held) != 0 || !S_ISCHR(held.st_mode) || held.st_rdev != device.st_rdev)
                continue;
            std::string command;
            // The process may have ended by now; the name is then empty and the number is listed
            // alone.
            std::getline(std::ifstream(process.path() / "comm"), command);
            found.emplace_back(std::stol(pid), pid + (command.empty() ? "" : " " + command));
            // One match is enough: a program with several descriptors on the device is listed
            // once.
            break;
        }
    }
    // The pairs sort by the number, not its text, so process 999 comes before 4242.
    std::sort(found.begin(), found.end());
    std::vector<std::string> holders;
    for (const auto& holder : found) holders.push_back(holder.second);
    return holders;
}

// Collects two separate facts: whether the user database puts the user in the device's group, and
// whether this process has that group. They differ when the user was added to the group after
// logging in, since running sessions keep their old groups.
void add_group_facts(const std::string& name, DeviceProbe& probe) {
    struct stat device;
    if (stat(name.c_str(), &device) != 0) return;
    const struct group* owner = getgrgid(device.st_gid);
    if (owner == nullptr || device.st_gid == 0) return;  // root's group: no group to join
    probe.group = owner->gr_name;
    const struct passwd* user = getpwuid(getuid());
    for (char** member = owner->gr_mem; user != nullptr && *member != nullptr; ++member)
        if (strcmp(*member, user->pw_name) == 0) probe.listed_in_group = true;
    // A user's primary group is set in the password entry and need not appear in the group's
    // member list.
    if (user != nullptr && user->pw_gid == device.st_gid) probe.listed_in_group = true;
    gid_t groups[256];
    const int count = getgroups(256, groups);
    // On failure getgroups returns -1 and the loop does not run.
    for (int i = 0; i < count; ++i)
        if (groups[i] == device.st_gid) probe.login_has_group = true;
    // POSIX leaves open whether getgroups includes the effective group, so it is tested on its
    // own.
    if (getegid() == device.st_gid) probe.login_has_group = true;
}

DeviceProbe failed_with(int error) {
    DeviceProbe probe;
    probe.system_text = strerror(error);
    probe.problem = OpenProblem::other;
    return probe;
}

}  // namespace

DeviceProbe probe_device(const std::string& name) {
    // The library's open: no controlling terminal, no wait for carrier.
    const int fd = open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Copied at once, because the calls that follow may change errno.
        const int error = errno;
        DeviceProbe probe = failed_with(error);
        // Besides a missing path this covers a node with no device behind it and a path that runs
        // through something other than a folder.
        if (error == ENOENT || error == ENODEV || error == ENXIO || error == ENOTDIR)
            probe.problem = OpenProblem::no_such_device;
        if (error == EACCES || error == EPERM) {
            probe.problem = OpenProblem::permission_denied;
            add_group_facts(name, probe);
        }
        if (error == EBUSY) {
            // The system's words differ by privilege (busy, or a lock): say only who holds it.
            probe.problem = OpenProblem::in_use;
            probe.system_text.clear();
            probe.holders = programs_holding(name);
        }
        return probe;
    }
    DeviceProbe probe;
    // The library's lock: another program that holds it has the device.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        probe.problem = OpenProblem::in_use;
        probe.holders = programs_holding(name);
    } else {
        termios settings;
        // tcgetattr fails on anything that is not a terminal device, such as an ordinary file. The
        // system's text is kept, and only the problem is changed from other to not_serial.
        if (tcgetattr(fd, &settings) != 0) {
            probe = failed_with(errno);
            probe.problem = OpenProblem::not_serial;
        }
    }
    // Closing also releases the lock, so the probe does not keep the device from a later open.
    close(fd);
    return probe;
}

std::vector<SerialDevice> serial_devices() { return list_serial_devices("/dev", "/sys"); }

std::string serial_device_sources() { return "/dev/serial/by-id, /dev/ttyUSB*, /dev/ttyACM*"; }

}  // namespace tavrix::cli
