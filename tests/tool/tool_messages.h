// What the tavrix tool says, as its tests expect it: one copy for the
// tests of the Linux build and of the Windows build under Wine.
#ifndef TAVRIX_E2E_NATIVE_TOOL_MESSAGES_H
#define TAVRIX_E2E_NATIVE_TOOL_MESSAGES_H

#include <cstdio>
#include <string>

namespace e2e {

inline const std::string NO_ANSWER =
    "no answer from the reader within 1 s, or a reply that broke off or was malformed (code 4)";
inline const std::string BAD_CHECK =
    "a reply failed its check byte, or what came back differs from what was sent (code 10)";
// The hint after a 4442 write refused for want of the code.
inline const std::string LOCKED_HINT = " (a 4442 card takes writes only after its code: give --code)";
inline const std::string CODE_REFUSED =
    "tavrix: presenting the code: the reader refused the command: result byte 0x57";
inline const std::string USAGE_HINT = "Run 'tavrix --help' for the commands and options.";
inline const std::string HIDDEN_CODE = "code: ****** (hidden; --show-secrets shows it)\n";
inline const std::string GUEST_WRITTEN = "the guest card was written and its record read back\n";

// How `ports` shows a port after its label.
inline const std::string CAN_BE_OPENED = "can be opened";
inline const std::string CANNOT_BE_OPENED = "cannot be opened (absent or in use)";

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

inline std::string cannot_open(const std::string& label) {
    return "tavrix: cannot open " + label + ": it is absent, or in use by another program\n";
}

}  // namespace e2e

#endif
