// What the tavrix tool says, as its tests expect it: one copy for the
// tests of the Linux build and of the Windows build under Wine.
#ifndef TAVRIX_E2E_NATIVE_TOOL_MESSAGES_H
#define TAVRIX_E2E_NATIVE_TOOL_MESSAGES_H

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace e2e {

// The meaning of codes 4 and 10, said where the library gave no cause.
inline const std::string LINK_FAILURE =
    "link failure: no port open, no answer in time, or a reply that broke off or was malformed "
    "(tavrix_last_error says which); the reader's own result 0x04 reads the same";
inline const std::string BAD_CHECK =
    "verification failure: a reply with a wrong check byte, an echo that differed, or an argument or hex "
    "text the library refused; the reader's own result 0x0A reads the same";

// The next step after each kind of cause, and its line on the standard error.
inline const std::string CHECK_THE_LINE =
    "check the cable, the reader's power, and that this port is the reader's ('tavrix ports' shows the "
    "device of each port)";
inline const std::string CHECK_SPEED_AND_SHARING =
    "check that the reader runs at 9600 baud, and that no second program uses the port";
inline const std::string PLUG_IT_IN_AGAIN =
    "the device went away (a USB adapter unplugged?): plug it in again and run the command again";
// ... and for a port whose variable names a network endpoint.
inline const std::string CHECK_THE_SERVERS_LINE =
    "check that the server's line to the reader is 9600 8N1 without flow control, and the reader's power and "
    "cable ('tavrix ports' shows whether the endpoint connects)";
inline const std::string CHECK_THE_RAW_SERVER =
    "check that the server's line to the reader is 9600 8N1, that no second host uses the reader, and that the "
    "server does not speak telnet (if it does, name it rfc2217://)";
inline const std::string CHECK_THE_TELNET_SERVER =
    "check that the server's line to the reader is 9600 8N1, that no second host uses the reader, and that the "
    "server speaks telnet (if not, name it tcp://)";
inline const std::string CONNECT_AGAIN =
    "the far end closed the connection (the server stopped, timed out, or took another host): run the command "
    "again ('tavrix ports' shows whether the endpoint connects)";
inline std::string next_line(const std::string& step) { return "tavrix: next: " + step + "\n"; }

// The library's causes that the simulator's faults give, after the call and stage.
inline const std::string NO_REPLY = "no reply within 1000 ms";
inline const std::string WRONG_CHECK_BYTE =
    "the reply came whole, but its check byte is wrong: noise on the line, or the wrong speed";

// The hint after a 4442 write refused for want of the code.
inline const std::string LOCKED_HINT = " (a 4442 card takes writes only after its code: give --code)";
inline const std::string CODE_REFUSED =
    "tavrix: presenting the code: the reader refused the command: result byte 0x57";
inline const std::string USAGE_HINT = "Run 'tavrix --help' for the commands and options.";
inline const std::string HIDDEN_CODE = "code: ****** (hidden; --show-secrets shows it)\n";
inline const std::string GUEST_WRITTEN = "the guest card was written and its record read back\n";

// The stop before a card's last attempt, and a blocked card, before any code went to it.
inline const std::string LAST_ATTEMPT_HINT = " (give --last-attempt to present it)";
inline const std::string LAST_ATTEMPT_STOP =
    "not presenting the code: 1 attempt left, and a wrong code would block the card for good";
inline const std::string BLOCKED_STOP = "not presenting the code: no attempt left: the card is blocked for good";

// What follows a refusal in which the card code used an attempt.
inline std::string attempt_used(const std::string& left) { return "; the code was wrong and used an attempt: " + left; }

// How `ports` shows a port after its label.
inline const std::string CAN_BE_OPENED = "can be opened";
inline const std::string CANNOT_BE_OPENED = "cannot be opened: ";
// ... and a port whose variable names a network endpoint.
inline const std::string CONNECTS = "connects";
inline const std::string DOES_NOT_CONNECT = "does not connect: ";

// Why a port did not open, after "cannot open LABEL: ".
inline std::string no_such_device(const std::string& device) {
    return "no such device: " + device + " does not exist";
}
inline const std::string PORTS_HINT = " ('tavrix ports' lists the serial devices of this machine)";
// holders: "4242 name" of each program seen holding it; system: its words, or "".
inline std::string in_use(const std::string& holders, const std::string& system = "") {
    return "in use by another program" + (holders.empty() ? "" : " (" + holders + ")") +
           (system.empty() ? "" : " (system: " + system + ")") + ": close it, or choose another port";
}
// "4242 name, 4250 name" for these programs, as the tool names those holding
// a port: by process id.
inline std::string programs(std::vector<pid_t> pids) {
    std::sort(pids.begin(), pids.end());
    std::string text;
    for (const pid_t pid : pids) {
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::string name;
        std::getline(comm, name);
        text += (text.empty() ? "" : ", ") + std::to_string(pid) + " " + name;
    }
    return text;
}
inline std::string not_serial(const std::string& device, const std::string& system) {
    return device + " opens, but takes no serial line settings (system: " + system +
           "): no serial device is behind it, or another kind of device";
}

// "the reader refused the command: result byte 0x50"
inline std::string refused(unsigned result_byte) {
    char text[64];
    std::snprintf(text, sizeof text, "the reader refused the command: result byte 0x%02X", result_byte);
    return text;
}

// `check` on a port that answers; label as the tool shows the port.
inline std::string reader_answers(const std::string& label) {
    return label + ": the reader answers (handshake and inquire)\n";
}

inline std::string cannot_open(const std::string& label, const std::string& reason) {
    return "tavrix: cannot open " + label + ": " + reason + "\n";
}

}  // namespace e2e

#endif
