// The tool's system seam on Windows.
#include <windows.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>

#include "system.h"

namespace tavrix::cli {

// getenv returns null for an unset name, and a std::string must not be built from null, hence the
// test.
std::string environment(const std::string& name) {
    const char* value = getenv(name.c_str());
    return value == nullptr ? "" : value;
}

void set_environment(const std::string& name, const std::string& value) {
    // The C runtime's copy, which getenv reads, and the process's own, which
    // the library reads through the system.
    _putenv_s(name.c_str(), value.c_str());
    SetEnvironmentVariableA(name.c_str(), value.c_str());
}

bool stdin_is_terminal() { return _isatty(_fileno(stdin)) != 0; }
bool stderr_is_terminal() { return _isatty(_fileno(stderr)) != 0; }

namespace {
// The console mode found by the EchoOff constructor and put back by its destructor. There is one
// slot for the whole process, so two EchoOff objects must not overlap: the second would save a
// mode that already lacks echo.
DWORD saved_mode = 0;
}  // namespace

EchoOff::EchoOff() {
    const HANDLE console = GetStdHandle(STD_INPUT_HANDLE);
    // GetConsoleMode fails when standard input is a file or pipe; the && then skips the change and
    // active_ stays false. Just the echo bit is cleared, so line editing and the other input modes
    // go on as before.
    active_ = GetConsoleMode(console, &saved_mode) &&
              SetConsoleMode(console, saved_mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
}

EchoOff::~EchoOff() {
    // Without a successful change in the constructor, saved_mode may not describe this console, so
    // nothing is restored.
    if (active_) SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), saved_mode);
}

std::string example_device() { return "COM12"; }

std::string device_value(const std::string& given) { return given; }

namespace {

// Accepts COM in either letter case and a decimal number without a leading zero: "com3" and
// "COM12" pass, "COM0" and "COM1x" do not. The size test comes first so that the index 3 below is
// in range.
bool is_com_name(const std::string& value) {
    if (value.size() < 4 || toupper(value[0]) != 'C' || toupper(value[1]) != 'O' || toupper(value[2]) != 'M')
        return false;
    if (value[3] < '1' || value[3] > '9') return false;
    return std::all_of(value.begin() + 3, value.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Four characters once the escapes are resolved. Windows needs this prefix to open COM10 and
// above, and it works for the lower ports too.
constexpr char DEVICE_PREFIX[] = "\\\\.\\";

std::string system_message(DWORD error) {
    char text[256] = "";
    // System messages may hold placeholders such as %1; with no arguments to fill them, they must
    // be left as they are. On failure the length is 0, which leads to the "error" text with the
    // number below.
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        error, 0, text, sizeof text, nullptr);
    std::string message(text, length);
    // Windows ends these messages with a line break, which would split the line they are printed
    // in.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return message.empty() ? "error " + std::to_string(error) : message;
}

}  // namespace

// "COM12" gains the device prefix, and a name that already has it passes unchanged if at least one
// character follows. An empty result means the value names no device.
std::string device_for_value(const std::string& value) {
    if (is_com_name(value)) return DEVICE_PREFIX + value;
    if (value.size() > 4 && value.compare(0, 4, DEVICE_PREFIX) == 0) return value;
    return "";
}

std::string naming_rule() { return "COMn (COM10 and above too) or a name starting \\\\.\\"; }

DeviceProbe probe_device(const std::string& name) {
    DeviceProbe probe;
    // The library's open: no sharing.
    const HANDLE port = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (port == INVALID_HANDLE_VALUE) {
        // Read before any other call, since a later one may overwrite the thread's last error.
        const DWORD error = GetLastError();
        probe.system_text = system_message(error);
        switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_BAD_UNIT:
            probe.problem = OpenProblem::no_such_device;
            break;
        case ERROR_ACCESS_DENIED:  // what Windows answers for a port that is open elsewhere
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:  // Wine, for a device another program holds exclusively
            probe.problem = OpenProblem::in_use;
            break;
        default:
            probe.problem = OpenProblem::other;
        }
        return probe;
    }
    DCB settings;
    ZeroMemory(&settings, sizeof settings);
    // GetCommState expects the structure's length to be filled in by the caller.
    settings.DCBlength = sizeof settings;
    // Files and other devices can be opened by name as well; reading serial settings succeeds just
    // for a communications port. The error is turned into text before CloseHandle can replace it.
    if (!GetCommState(port, &settings)) {
        probe.problem = OpenProblem::not_serial;
        probe.system_text = system_message(GetLastError());
    }
    CloseHandle(port);
    return probe;
}

std::vector<SerialDevice> serial_devices() {
    std::vector<SerialDevice> devices;
    HKEY key;
    // A key that cannot be opened yields an empty list, not an error.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return devices;
    for (DWORD index = 0;; ++index) {
        char name[256];
        // RegEnumValueA replaces both sizes with the lengths it found, so they are set afresh in
        // each round.
        DWORD name_size = sizeof name;
        BYTE data[256];
        // One byte is held back for the terminator written below, because registry strings need
        // not be stored with one.
        DWORD data_size = sizeof data - 1;
        DWORD type = 0;
        if (RegEnumValueA(key, index, name, &name_size, nullptr, &type, data, &data_size) != ERROR_SUCCESS) break;
        if (type != REG_SZ) continue;
        data[data_size] = 0;
        SerialDevice device;
        device.path = reinterpret_cast<const char*>(data);
        device.kernel_name = std::string(name, name_size);
        devices.push_back(device);
    }
    RegCloseKey(key);
    // COM2 before COM10.
    std::sort(devices.begin(), devices.end(), [](const SerialDevice& a, const SerialDevice& b) {
        // Length decides first: "COM2" has 4 characters and "COM10" has 5. Plain text order would
        // put "COM10" first, as '1' sorts before '2'.
        return a.path.size() != b.path.size() ? a.path.size() < b.path.size() : a.path < b.path;
    });
    return devices;
}

std::string serial_device_sources() { return "HKLM\\HARDWARE\\DEVICEMAP\\SERIALCOMM"; }

}  // namespace tavrix::cli
