#include "secret_input.h"

#include <cstdio>
#include <iostream>

#include "results.h"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace tavrix::cli {

namespace {

bool input_is_terminal() {
#if defined(_WIN32)
    return _isatty(_fileno(stdin)) != 0;
#else
    return isatty(STDIN_FILENO) != 0;
#endif
}

// Turns echo off for as long as it lives, on a terminal only.
class EchoOff {
public:
    EchoOff() {
#if defined(_WIN32)
        console_ = GetStdHandle(STD_INPUT_HANDLE);
        active_ = GetConsoleMode(console_, &mode_) &&
                  SetConsoleMode(console_, mode_ & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
#else
        active_ = tcgetattr(STDIN_FILENO, &saved_) == 0;
        if (active_) {
            termios quiet = saved_;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            active_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
        }
#endif
    }
    ~EchoOff() {
        if (!active_) return;
#if defined(_WIN32)
        SetConsoleMode(console_, mode_);
#else
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
#endif
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    bool active_ = false;
#if defined(_WIN32)
    HANDLE console_ = nullptr;
    DWORD mode_ = 0;
#else
    termios saved_{};
#endif
};

std::string read_line(const std::string& name) {
    const bool terminal = input_is_terminal();
    std::string line;
    bool got = false;
    if (terminal) {
        std::fprintf(stderr, "%s: ", name.c_str());
        std::fflush(stderr);
        EchoOff quiet;
        got = static_cast<bool>(std::getline(std::cin, line));
        std::fputc('\n', stderr);
    } else {
        got = static_cast<bool>(std::getline(std::cin, line));
    }
    if (!got) bad_input(name + ": standard input ended before it was given");
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace

void read_secrets_from_input(const std::vector<std::pair<std::string*, std::string>>& secrets) {
    for (const auto& [value, name] : secrets) {
        if (*value == "-") *value = read_line(name);
    }
}

}  // namespace tavrix::cli
