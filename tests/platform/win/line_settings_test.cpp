// The DLL's line setup (platform_configure_line, compiled from its own
// source) on settings a driver hands it: whatever parity, character size,
// stop bits and speed the driver had, the library writes 9600 baud, 8 data
// bits, no parity and one stop bit, and every other field as it read them.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "tavrix_protocol.h"

namespace {
int passed = 0, failed = 0;
void check(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    (ok ? passed : failed)++;
}

DCB driver;    // what the driver holds
DCB written;   // what the library set
int set_calls = 0;
}  // namespace

BOOL recorded_get_comm_state(HANDLE, LPDCB settings) {
    *settings = driver;
    return TRUE;
}

BOOL recorded_set_comm_state(HANDLE, LPDCB settings) {
    written = *settings;
    ++set_calls;
    return TRUE;
}

int main() {
    const struct {
        const char* name;
        BYTE parity;
        BYTE byte_size;
        BYTE stop_bits;
        DWORD baud;
    } drivers[] = {
        {"even parity, 7 bits, 2 stop bits, 1200 baud", EVENPARITY, 7, TWOSTOPBITS, 1200},
        {"odd parity, 8 bits, 1.5 stop bits, 115200 baud", ODDPARITY, 8, ONE5STOPBITS, 115200},
        {"mark parity, 5 bits", MARKPARITY, 5, ONESTOPBIT, 9600},
        {"space parity, 6 bits", SPACEPARITY, 6, ONESTOPBIT, 19200},
        {"already 8N1 at 9600", NOPARITY, 8, ONESTOPBIT, 9600},
    };
    for (const auto& d : drivers) {
        // Every other field set to something of its own, which must survive.
        std::memset(&driver, 0x5A, sizeof driver);
        driver.DCBlength = sizeof driver;
        driver.Parity = d.parity;
        driver.ByteSize = d.byte_size;
        driver.StopBits = d.stop_bits;
        driver.BaudRate = d.baud;
        set_calls = 0;
        const std::string with = std::string(" (the driver had ") + d.name + ")";
        check(platform_configure_line(reinterpret_cast<port_handle>(0x1234)), "the line is set up" + with);
        check(set_calls == 1, "the settings are written once" + with);
        check(written.Parity == NOPARITY, "no parity" + with);
        check(written.ByteSize == 8, "8 data bits" + with);
        check(written.StopBits == ONESTOPBIT, "one stop bit" + with);
        check(written.BaudRate == tavrix::LINE_BAUD, "9600 baud" + with);
        DCB expected = driver;
        expected.Parity = NOPARITY;
        expected.ByteSize = 8;
        expected.StopBits = ONESTOPBIT;
        expected.BaudRate = tavrix::LINE_BAUD;
        check(std::memcmp(&written, &expected, sizeof written) == 0, "every other field as the driver had it" + with);
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
