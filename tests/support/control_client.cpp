/*
 * Sends one command line and gathers reply lines until one closes the answer. Bytes come in pieces
 * of any size, so read_line() collects them in pending_ and cuts off one line at a time; what
 * follows the newline stays there for the next call.
 */
#include "control_client.h"

#include <chrono>

namespace control {

Client::~Client() { close_line(line_); }

bool Client::open(const std::string& device) {
    close_line(line_);
    device_ = device;
    // Bytes left from the previous device must not pass for the new one's answer.
    pending_.clear();
    line_ = open_line(device);
    return line_ != nullptr;
}

bool Client::read_line(std::string& line, int deadline_ms) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadline_ms);
    for (;;) {
        const size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            give_up - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        char chunk[4096];
        // Each wait is at most 100 ms and never longer than the time left.
        const size_t got = read_line_bytes(line_, chunk, sizeof chunk, static_cast<int>(left < 100 ? left : 100));
        pending_.append(chunk, got);
    }
}

Answer Client::command(const std::string& line, int deadline_ms) {
    Answer answer;
    if (line_ == nullptr) {
        answer.error = device_ + " is not open";
        return answer;
    }
    if (!write_line(line_, line + "\n")) {
        answer.error = "cannot write to " + device_;
        return answer;
    }
    std::string reply;
    // The deadline starts anew for each line, not for the answer as a whole.
    while (read_line(reply, deadline_ms)) {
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
    answer.error = "no answer to '" + line + "' on " + device_;
    return answer;
}

}  // namespace control
