#include "sim_control.h"

namespace e2e {

namespace {
constexpr DWORD ANSWER_DEADLINE_MS = 3000;
}

SimControl::~SimControl() {
    if (port_ != INVALID_HANDLE_VALUE) CloseHandle(port_);
}

bool SimControl::open() {
    std::string device = "\\\\.\\" + port_name_;
    port_ = CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                        nullptr);
    if (port_ == INVALID_HANDLE_VALUE) return false;
    DCB settings;
    ZeroMemory(&settings, sizeof settings);
    settings.DCBlength = sizeof settings;
    if (!GetCommState(port_, &settings)) return false;
    settings.BaudRate = CBR_9600;
    settings.ByteSize = 8;
    settings.Parity = NOPARITY;
    settings.StopBits = ONESTOPBIT;
    if (!SetCommState(port_, &settings)) return false;
    // Reads return at once; read_line polls against its own deadline.
    COMMTIMEOUTS timeouts;
    ZeroMemory(&timeouts, sizeof timeouts);
    timeouts.ReadIntervalTimeout = MAXDWORD;
    return SetCommTimeouts(port_, &timeouts) != 0;
}

bool SimControl::read_line(std::string& line, DWORD deadline_ms) {
    DWORD start = GetTickCount();
    for (;;) {
        size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return true;
        }
        char chunk[256];
        DWORD count = 0;
        if (ReadFile(port_, chunk, sizeof chunk, &count, nullptr) && count > 0) {
            pending_.append(chunk, count);
            continue;
        }
        if (GetTickCount() - start > deadline_ms) return false;
        Sleep(1);
    }
}

ControlAnswer SimControl::command(const std::string& line) {
    ControlAnswer answer;
    if (port_ == INVALID_HANDLE_VALUE) {
        answer.error = port_name_ + " is not open";
        return answer;
    }
    std::string text = line + "\n";
    DWORD written = 0;
    if (!WriteFile(port_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written != text.size()) {
        answer.error = "cannot write to " + port_name_;
        return answer;
    }
    std::string reply;
    while (read_line(reply, ANSWER_DEADLINE_MS)) {
        if (reply == "ok") {
            answer.ok = true;
            return answer;
        }
        if (reply.compare(0, 3, "err") == 0) {
            answer.error = reply;
            return answer;
        }
        answer.lines.push_back(reply);
    }
    answer.error = "no answer to '" + line + "' on " + port_name_;
    return answer;
}

std::vector<Frame> SimControl::frames(bool* ok) {
    ControlAnswer answer = command("frames");
    std::vector<Frame> result;
    bool parsed = answer.ok;
    for (const std::string& text : answer.lines) {
        Frame frame;
        if (parse_frame_line(text, frame))
            result.push_back(frame);
        else
            parsed = false;
    }
    if (ok != nullptr) *ok = parsed;
    return result;
}

}  // namespace e2e
